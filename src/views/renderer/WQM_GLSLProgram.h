#pragma once
// One GLSL program of the map renderer, built from the sources ":/shaders/<stage name>.glsl":
// create() makes the shader and program objects, link() compiles and links them, and the rest
// binds the program and sets its uniforms. Failures are printed on standard output; a program that
// did not link stays unlinked and the passes that use it draw nothing. Every call needs the
// context that created the program to be current.
#include <array>
#include <string>

class WQM_GLSLProgram
{
public:
    // False, changing nothing, when the program was created already. An empty geometryName
    // builds a program without a geometry stage.
    bool create(const std::string& vertexName, const std::string& geometryName,
                const std::string& fragmentName, const std::string& programName);
    // Compiles every stage and links; the outcome is `linked` and the printed messages.
    void link();
    void bind();
    void unbind();

    // -1, after a message, when the program has no such name.
    int uniformLocation(const char* name);
    int attribLocation(const char* name);
    int samplerLocation(const char* name);

    // Each does nothing at location -1.
    void setUniform(int location, int value);
    void setUniform(int location, const std::array<int, 4>& value);
    void setUniform(int location, float value);
    void setUniform(int location, const std::array<float, 4>& value);
    // Four floats.
    void setUniform(int location, const float* value);
    // Sixteen floats, column-major.
    void setUniformMatrix(int location, const float* matrix);

    // Deletes the program and its shaders; the object can be created again.
    void release();

    bool created = false;
    bool linked = false;
    std::string programName;
    unsigned int vertexShader = 0;
    unsigned int geometryShader = 0;
    unsigned int fragmentShader = 0;
    unsigned int program = 0;

private:
    // False (after the message) when the shader did not compile; the shader is then deleted.
    bool compile(unsigned int& shader, const char* stageText);
    int location(const char* name, bool attribute, const char* kind);
};
