#pragma once
// One entry of the data manager's derived-data registry.
#include <QString>

#include <cstdint>

class WQM_DerivedData;

struct DerivedDataEntry
{
    // Owned by the data manager.
    WQM_DerivedData* data = nullptr;
    // The registry key, a copy of the object's name at registration.
    QString name;
    // The kind code: 1 point selection, 2 cluster set, 4 exploration hierarchy.
    int32_t type = 0;
    // The name the object was asked for when another kind held it and registering gave the object
    // a free name instead; empty otherwise. Lookups with reuse find the object under it.
    QString askedName;
};
