#include "views/web/WebResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerWebResources()
{
    Q_INIT_RESOURCE(jslibs);
    Q_INIT_RESOURCE(web_pages);
}

void initWebResources()
{
    static const bool registered = (registerWebResources(), true);
    (void)registered;
}
