#include "app/shell/AppResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAppResources()
{
    Q_INIT_RESOURCE(app_icons);
    Q_INIT_RESOURCE(about_resources);
}

void initAppResources()
{
    static const bool registered = (registerAppResources(), true);
    (void)registered;
}
