/*
 * Loads shader sources from the compiled-in resources, builds a GL program from them and passes
 * uniform values to it. The work is split in two: create() makes the objects and attaches the
 * uncompiled shaders, and link() compiles and links them later. The `created` and `linked` flags
 * guard these steps, and name lookups ask GL only once `linked` is set. GL calls go through
 * rendererGL() and are followed by an error report that carries this file's source name.
 */
#include "views/renderer/WQM_GLSLProgram.h"

#include "data/util/TextFile.h"
#include "views/renderer/GlErrorReport.h"
#include "views/renderer/RendererResources.h"

#include <QOpenGLFunctions_3_3_Core>

#include <iostream>
#include <vector>

static const char* const glSourceName = "WQM_GLSLProgram";

namespace {

const char* const failurePrefix = "Failed to initialize OpenGL.";

// Makes the shader object and gives it its source without compiling it. The resources are
// registered first, because the source is read from one of them.
unsigned int createShader(QOpenGLFunctions_3_3_Core* f, GLenum kind, const std::string& stageName)
{
    initRendererResources();
    const QByteArray source =
        readTextFile(QStringLiteral(":/shaders/") + QString::fromStdString(stageName) + ".glsl")
            .toUtf8();
    const GLuint shader = f->glCreateShader(kind);
    VELTRANO_REPORT_GL_ERRORS();
    const char* text = source.constData();
    // The null length means that the text ends at its zero byte, which QByteArray supplies. GL
    // copies the text, so the array may go out of scope afterwards.
    f->glShaderSource(shader, 1, &text, nullptr);
    VELTRANO_REPORT_GL_ERRORS();
    return shader;
}

} // namespace

bool WQM_GLSLProgram::create(const std::string& vertexName, const std::string& geometryName,
                             const std::string& fragmentName, const std::string& name)
{
    // A second create() would overwrite the object names and lose the objects behind them;
    // release() has to come first.
    if (created)
        return false;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f) {
        std::cout << failurePrefix << " No OpenGL 3.3 context for " << name << ".\n";
        return false;
    }
    programName = name;
    vertexShader = createShader(f, GL_VERTEX_SHADER, vertexName);
    // Without a geometry stage geometryShader stays 0, which the attach loop here and link() both
    // take as "no such stage".
    if (!geometryName.empty())
        geometryShader = createShader(f, GL_GEOMETRY_SHADER, geometryName);
    fragmentShader = createShader(f, GL_FRAGMENT_SHADER, fragmentName);
    program = f->glCreateProgram();
    VELTRANO_REPORT_GL_ERRORS();
    for (GLuint shader : {vertexShader, geometryShader, fragmentShader}) {
        if (shader == 0)
            continue;
        // GL allows a shader to be attached before it is compiled; it has to be compiled by the
        // time the program is linked.
        f->glAttachShader(program, shader);
        VELTRANO_REPORT_GL_ERRORS();
    }
    created = true;
    return true;
}

// Takes the member by reference so that a failure can set it to 0. link() has already checked that
// a context is current.
bool WQM_GLSLProgram::compile(unsigned int& shader, const char* stageText)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    f->glCompileShader(shader);
    VELTRANO_REPORT_GL_ERRORS();
    GLint status = GL_FALSE;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    VELTRANO_REPORT_GL_ERRORS();
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    f->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the closing zero byte. At least one byte is reserved, so an
    // absent log still gives a valid empty string to print.
    std::vector<char> log(size_t(std::max(length, 1)), '\0');
    f->glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glDeleteShader(shader);
    VELTRANO_REPORT_GL_ERRORS();
    // With the name forgotten, release() does not delete the shader a second time.
    shader = 0;
    std::cout << failurePrefix << ' ' << stageText << " shader compilation failed for "
              << programName << ".\n"
              << log.data() << "\n";
    return false;
}

// Stops at the first stage that fails, leaving `linked` false. Repeating the call after a success
// does nothing.
void WQM_GLSLProgram::link()
{
    if (linked || !created)
        return;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    if (!compile(vertexShader, "Vertex"))
        return;
    if (geometryShader != 0 && !compile(geometryShader, "Geometry"))
        return;
    if (!compile(fragmentShader, "Fragment"))
        return;
    f->glLinkProgram(program);
    VELTRANO_REPORT_GL_ERRORS();
    GLint status = GL_FALSE;
    f->glGetProgramiv(program, GL_LINK_STATUS, &status);
    VELTRANO_REPORT_GL_ERRORS();
    if (status == GL_TRUE) {
        linked = true;
        return;
    }
    GLint length = 0;
    f->glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(size_t(std::max(length, 1)), '\0');
    f->glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glDeleteProgram(program);
    VELTRANO_REPORT_GL_ERRORS();
    // With 0 here, release() skips the deleted program and bind() selects no program.
    program = 0;
    std::cout << failurePrefix << " Failed to link " << programName << ".\n" << log.data() << "\n";
}

void WQM_GLSLProgram::bind()
{
    if (QOpenGLFunctions_3_3_Core* f = rendererGL()) {
        f->glUseProgram(program);
        VELTRANO_REPORT_GL_ERRORS();
    }
}

void WQM_GLSLProgram::unbind()
{
    if (QOpenGLFunctions_3_3_Core* f = rendererGL()) {
        f->glUseProgram(0);
        VELTRANO_REPORT_GL_ERRORS();
    }
}

// The shared lookup behind the three public ones; `kind` only words the message. A sampler is a
// uniform to GL, so it is looked up as one. GL also answers -1 for a uniform that the shader
// declares but does not use.
int WQM_GLSLProgram::location(const char* name, bool attribute, const char* kind)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    int result = -1;
    // A program that failed to link has no names; asking GL would only add an error report.
    if (f && linked) {
        result = attribute ? f->glGetAttribLocation(program, name)
                           : f->glGetUniformLocation(program, name);
        VELTRANO_REPORT_GL_ERRORS();
    }
    // Also reached without a context or a linked program, so those cases print the same message.
    if (result == -1)
        std::cout << failurePrefix << " Could not find " << kind << ' ' << name << " in program "
                  << programName << ".\n";
    return result;
}

int WQM_GLSLProgram::uniformLocation(const char* name)
{
    return location(name, false, "uniform");
}

int WQM_GLSLProgram::attribLocation(const char* name)
{
    return location(name, true, "attribute");
}

int WQM_GLSLProgram::samplerLocation(const char* name)
{
    return location(name, false, "sampler");
}

// GL sets uniforms on the program in use, so bind() must come before this and the other setters.
// Testing the location first spares the context lookup for an absent uniform.
void WQM_GLSLProgram::setUniform(int location, int value)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    f->glUniform1i(location, value);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_GLSLProgram::setUniform(int location, const std::array<int, 4>& v)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    f->glUniform4i(location, v[0], v[1], v[2], v[3]);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_GLSLProgram::setUniform(int location, float value)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    f->glUniform1f(location, value);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_GLSLProgram::setUniform(int location, const std::array<float, 4>& v)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    f->glUniform4f(location, v[0], v[1], v[2], v[3]);
    VELTRANO_REPORT_GL_ERRORS();
}

// Reads four floats from the pointer, as one vec4; a shorter array would be read past its end.
void WQM_GLSLProgram::setUniform(int location, const float* value)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    f->glUniform4fv(location, 1, value);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_GLSLProgram::setUniformMatrix(int location, const float* matrix)
{
    QOpenGLFunctions_3_3_Core* f = location == -1 ? nullptr : rendererGL();
    if (!f)
        return;
    // GL_FALSE means no transposing: the matrix is taken column by column, as OpenGL stores it.
    f->glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
    VELTRANO_REPORT_GL_ERRORS();
}

// The flags are reset and the names forgotten even without a current context; the GL objects are
// deleted only when there is one.
void WQM_GLSLProgram::release()
{
    created = false;
    linked = false;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (f) {
        // Shaders are kept until now so that a program can be inspected after linking.
        for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader})
            if (*shader != 0) {
                // A shader that is still attached is only marked here; GL frees it once the
                // program below is gone.
                f->glDeleteShader(*shader);
                VELTRANO_REPORT_GL_ERRORS();
            }
        if (program != 0) {
            f->glDeleteProgram(program);
            VELTRANO_REPORT_GL_ERRORS();
        }
    }
    vertexShader = geometryShader = fragmentShader = program = 0;
}
