#pragma once
// Thin wrapper around one OpenGL program object of the GPU gradient descents. Every call needs the
// owning context to be current. Destruction issues no OpenGL call: the objects go with the context.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QOpenGLExtraFunctions;

class ShaderProgram
{
public:
    enum ShaderKind : int32_t { Vertex = 0, Geometry = 1, Fragment = 2, Compute = 3 };

    struct Shader
    {
        int32_t kind = Vertex;
        bool created = false;
        bool compiled = false;
        uint32_t name = 0;
    };

    // Deletes a program that exists, then starts a new one without shaders.
    void create();
    // Shaders are compiled only by link(), in attachment order.
    void attachShader(int32_t kind, const std::string& source);
    // Compiles, links and validates; throws ShaderCompilationException or ShaderLinkageException,
    // after which no program is left. Does nothing when no program was created.
    void link();
    void bind();
    void destroy();

    int32_t uniformLocation(const std::string& name);
    // Uniforms of the bound program; callers bind first.
    void setUniform(const std::string& name, float value);
    void setUniform(const std::string& name, int32_t value);
    void setUniform(const std::string& name, uint32_t value);
    void setUniform(const std::string& name, float x, float y);
    void setUniform(const std::string& name, uint32_t x, uint32_t y);
    void setUniform(const std::string& name, float x, float y, float z, float w);
    void setUniform(const std::string& name, const float* columnMajor4x4);

    uint32_t programId = 0;
    bool created = false;
    bool linked = false;
    bool validated = false;
    std::vector<Shader> shaders;
    std::unordered_map<std::string, int32_t> uniformLocations;

private:
    static QOpenGLExtraFunctions* gl();
    void deleteShaders();
};
