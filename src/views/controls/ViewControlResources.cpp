#include "views/controls/ViewControlResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerViewIcons()
{
    Q_INIT_RESOURCE(view_icons);
}

void initViewControlResources()
{
    static const bool registered = (registerViewIcons(), true);
    Q_UNUSED(registered);
}
