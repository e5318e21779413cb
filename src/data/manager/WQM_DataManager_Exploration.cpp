// The data manager's get-or-create and list of exploration hierarchies.
#include "data/manager/WQM_DataManager.h"

#include "data/derived/WQM_DerivedDataExploration.h"

namespace {

// Handed to getOrCreateDerivedData as a function, so the shared lookup needs no knowledge of the
// concrete class.
WQM_DerivedData* createExploration()
{
    return new WQM_DerivedDataExploration();
}

} // namespace

WQM_DerivedDataExploration* WQM_DataManager::getDerivedDataExploration(const QString& name,
                                                                       bool reuse)
{
    return static_cast<WQM_DerivedDataExploration*>(
        getOrCreateDerivedData(WQM_DerivedData::Exploration, name, reuse, &createExploration));
}

// Keeps the order of derivedData. The dynamic_cast drops an entry whose data is null or of another
// class, so the list holds no null pointers.
std::vector<WQM_DerivedDataExploration*> WQM_DataManager::listDerivedDataExplorations() const
{
    std::vector<WQM_DerivedDataExploration*> list;
    for (const DerivedDataEntry& entry : derivedData)
        if (entry.type == WQM_DerivedData::Exploration)
            if (auto* object = dynamic_cast<WQM_DerivedDataExploration*>(entry.data))
                list.push_back(object);
    return list;
}
