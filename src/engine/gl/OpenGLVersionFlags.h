#pragma once
// Which GPU t-SNE backends this process can use. The map widget's OpenGL loader sets the flags when
// the first map initialises its context; until then both are clear and GPU requests end on the CPU.
#include <string>

bool openGL33Available();
bool openGL43Available();
void setOpenGL33Available(bool available);
void setOpenGL43Available(bool available);

// Whether the OpenGL of the maps is a software rasteriser (Mesa's llvmpipe or softpipe, Google's
// SwiftShader), on which the GPU descents run far slower than the CPU one. Clear until a map has
// named its renderer.
bool softwareOpenGLRenderer();
void setOpenGLRendererName(const std::string& glRenderer);
// True for a GL_RENDERER string of one of those rasterisers, in any letter case.
bool isSoftwareRendererName(const std::string& glRenderer);
