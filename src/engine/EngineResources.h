#pragma once
// The engine's compiled-in resources (its GLSL sources under ":/shaders/").
#include <string>

// Registers the resources of this static library; call once before the first GPU computation.
void initEngineResources();

// The text of ":/shaders/" + fileName; throws ErrorMessageException when there is none.
std::string engineShaderSource(const char* fileName);
