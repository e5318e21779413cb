/*
 * Builds one OpenGL program and sets its uniforms through the functions of the current context.
 * The order is create(), attachShader() for each stage, link(), then bind() before setUniform().
 * attachShader() only hands over the source; link() compiles, links and validates, then deletes
 * the shader objects, which a linked program no longer needs. When compiling or linking fails, the
 * program is destroyed before the exception leaves. Uniform locations are cached by name until the
 * next create().
 */
#include "engine/gl/ShaderProgram.h"

#include "engine/gl/ShaderCompilationException.h"
#include "engine/gl/ShaderLinkageException.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <stdexcept>

namespace {

GLenum shaderType(int32_t kind)
{
    switch (kind) {
    case ShaderProgram::Vertex:
        return GL_VERTEX_SHADER;
    case ShaderProgram::Geometry:
        return GL_GEOMETRY_SHADER;
    case ShaderProgram::Fragment:
        return GL_FRAGMENT_SHADER;
    case ShaderProgram::Compute:
        return GL_COMPUTE_SHADER;
    }
    throw std::logic_error("Unknown shader kind");
}

const char* stageHeading(int32_t kind)
{
    switch (kind) {
    case ShaderProgram::Vertex:
        return "Vertex shader info log:\n";
    case ShaderProgram::Geometry:
        return "Geometry shader info log:\n";
    case ShaderProgram::Fragment:
        return "Fragment shader info log:\n";
    // Only Compute gets here, since shaderType() has already thrown for an unknown kind in
    // attachShader().
    default:
        return "Compute shader info log:\n";
    }
}

std::string shaderLog(QOpenGLExtraFunctions* f, GLuint shader)
{
    GLint length = 0;
    f->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    f->glGetShaderInfoLog(shader, length, &written, &log[0]);
    // The queried length counts the terminating null and written does not, so a log of 12
    // characters is allocated as 13 and cut back to 12.
    log.resize(static_cast<size_t>(std::max(written, 0)));
    return log;
}

std::string programLog(QOpenGLExtraFunctions* f, GLuint program)
{
    GLint length = 0;
    f->glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    f->glGetProgramInfoLog(program, length, &written, &log[0]);
    log.resize(static_cast<size_t>(std::max(written, 0)));
    return log;
}

} // namespace

// Looks the context up on each call, so no function pointer is kept that could outlive it.
QOpenGLExtraFunctions* ShaderProgram::gl()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        throw std::logic_error("ShaderProgram needs a current OpenGL context");
    return context->extraFunctions();
}

void ShaderProgram::create()
{
    if (created || programId != 0)
        destroy();
    programId = gl()->glCreateProgram();
    created = true;
    linked = false;
    validated = false;
    shaders.clear();
    // Locations are valid for one program only; those of the previous one could address the wrong
    // uniforms.
    uniformLocations.clear();
}

void ShaderProgram::attachShader(int32_t kind, const std::string& source)
{
    QOpenGLExtraFunctions* f = gl();
    Shader shader;
    shader.kind = kind;
    shader.name = f->glCreateShader(shaderType(kind));
    const char* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    f->glShaderSource(shader.name, 1, &text, &length);
    f->glAttachShader(programId, shader.name);
    shader.created = true;
    shaders.push_back(shader);
}

void ShaderProgram::deleteShaders()
{
    QOpenGLExtraFunctions* f = gl();
    for (Shader& shader : shaders) {
        if (shader.name != 0)
            f->glDeleteShader(shader.name);
        // A zero name makes a second call skip this shader. The entries themselves stay in the
        // list until create() clears it.
        shader.name = 0;
        shader.created = false;
        shader.compiled = false;
    }
}

void ShaderProgram::link()
{
    if (!created)
        return;
    QOpenGLExtraFunctions* f = gl();
    try {
        for (Shader& shader : shaders) {
            f->glCompileShader(shader.name);
            GLint status = GL_FALSE;
            f->glGetShaderiv(shader.name, GL_COMPILE_STATUS, &status);
            shader.compiled = status == GL_TRUE;
            if (!shader.compiled) {
                std::string message = stageHeading(shader.kind) + shaderLog(f, shader.name);
                f->glDeleteShader(shader.name);
                // Zeroed so that destroy(), reached through the catch below, does not delete the
                // shader a second time. Its log had to be read before the deletion.
                shader.name = 0;
                shader.created = false;
                throw ShaderCompilationException(message);
            }
        }

        f->glLinkProgram(programId);
        GLint status = GL_FALSE;
        f->glGetProgramiv(programId, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
        if (!linked)
            throw ShaderLinkageException(programLog(f, programId));

        // Validation judges the program against the OpenGL state of this moment, so a failure is
        // only recorded in validated and does not throw.
        f->glValidateProgram(programId);
        f->glGetProgramiv(programId, GL_VALIDATE_STATUS, &status);
        validated = status == GL_TRUE;

        // The shaders are still attached, so OpenGL merely flags them here and frees them together
        // with the program.
        deleteShaders();
    } catch (const ErrorMessageException&) {
        // The message already holds a copy of the driver's log, so the objects it came from can
        // go.
        destroy();
        throw;
    }
}

void ShaderProgram::bind()
{
    gl()->glUseProgram(programId);
}

void ShaderProgram::destroy()
{
    // Fetched even when there is nothing to delete, so destroying an empty program also needs a
    // current context.
    QOpenGLExtraFunctions* f = gl();
    deleteShaders();
    if (programId != 0)
        f->glDeleteProgram(programId);
    programId = 0;
    created = false;
    linked = false;
    validated = false;
}

// A name the program does not use yields -1, which is cached like any other location and which the
// glUniform calls silently ignore. Ask only after link(): a -1 obtained earlier would stay in the
// cache.
int32_t ShaderProgram::uniformLocation(const std::string& name)
{
    auto found = uniformLocations.find(name);
    if (found != uniformLocations.end())
        return found->second;
    const int32_t location = gl()->glGetUniformLocation(programId, name.c_str());
    uniformLocations.emplace(name, location);
    return location;
}

void ShaderProgram::setUniform(const std::string& name, float value)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform1f(location, value);
}

// The argument type picks the OpenGL call, which must fit the type declared in the shader: a plain
// int literal lands here, and OpenGL rejects glUniform1i for a float or uint uniform.
void ShaderProgram::setUniform(const std::string& name, int32_t value)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform1i(location, value);
}

void ShaderProgram::setUniform(const std::string& name, uint32_t value)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform1ui(location, value);
}

void ShaderProgram::setUniform(const std::string& name, float x, float y)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform2f(location, x, y);
}

void ShaderProgram::setUniform(const std::string& name, uint32_t x, uint32_t y)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform2ui(location, x, y);
}

void ShaderProgram::setUniform(const std::string& name, float x, float y, float z, float w)
{
    const int32_t location = uniformLocation(name);
    gl()->glUniform4f(location, x, y, z, w);
}

void ShaderProgram::setUniform(const std::string& name, const float* columnMajor4x4)
{
    const int32_t location = uniformLocation(name);
    // Reads 16 floats from the pointer; GL_FALSE means they are taken column by column, without
    // transposing.
    gl()->glUniformMatrix4fv(location, 1, GL_FALSE, columnMajor4x4);
}
