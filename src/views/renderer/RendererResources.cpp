/*
 * Registers the compiled-in shaders and colour maps once and turns a colour map's index into its
 * base name.
 */
#include "views/renderer/RendererResources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerRendererResources()
{
    Q_INIT_RESOURCE(renderer_shaders);
    Q_INIT_RESOURCE(colormaps);
}

void initRendererResources()
{
    // A local static is initialised once, even when several threads arrive together.
    static const bool registered = (registerRendererResources(), true);
    (void)registered;
}

QString colormapName(int index)
{
    // The position is the index, so 6 gives "Viridis"; keep the order.
    static const char* const names[colormapCount] = {
        "Spectral", "RdYlBu", "PiYG", "PuOr",   "Magma", "Plasma",      "Viridis", "RdPu",
        "YlGnBu",   "GnBu",   "BuPu", "YlOrRd", "Reds",  "qualitative", "Q_BlGrRd"};
    if (index < 0 || index >= colormapCount)
        return QString();
    return QString::fromLatin1(names[index]);
}
