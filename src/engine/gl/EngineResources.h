#pragma once
// The engine's compiled-in resources (its GLSL sources under ":/shaders/").
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

class ShaderProgram;

// Registers the resources of this static library; call once before the first GPU computation.
void initEngineResources();

// The text of ":/shaders/" + fileName; throws ErrorMessageException when there is none.
std::string engineShaderSource(const char* fileName);

// Creates, attaches (in order) and links one program from the engine's sources; throws the shader
// exceptions on failure.
void buildEngineProgram(ShaderProgram& program,
                        std::initializer_list<std::pair<int32_t, const char*>> stages);
