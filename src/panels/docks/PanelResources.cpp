#include "panels/docks/PanelResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPanelResources()
{
    Q_INIT_RESOURCE(panel_icons);
}

void initPanelResources()
{
    static const bool registered = (registerPanelResources(), true);
    (void)registered;
}
