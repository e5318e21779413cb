#pragma once
// The map renderer's compiled-in resources: its GLSL sources under ":/shaders/" (beside the
// engine's) and the colour maps under ":/colormaps/" ("<name>.png", 200 x 1, for the renderer's
// textures; "<name>_vert.png" and "<name>_vert_disc.png", 24 x 168, for the colour-map panel).
#include <QString>

// Registers the resources of the views library; call before the first use of either folder.
// Calling it again does nothing.
void initRendererResources();

// The fifteen colour maps in index order ("Spectral" ... "Q_BlGrRd").
constexpr int colormapCount = 15;
// The base name of colour map `index` (0 to 14), e.g. "Viridis"; empty for any other index.
QString colormapName(int index);
