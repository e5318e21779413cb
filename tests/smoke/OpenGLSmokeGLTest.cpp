/*
 * Runs one small compute shader from start to finish on an offscreen OpenGL 4.3 core context.
 * Context, surface and function table must be set up in that order before the shader is built. The
 * shader then fills a storage buffer, and the CPU reads it back and compares each element with
 * twice its index.
 */
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

TEST(OpenGLSmoke, CoreContextCompilesAndRunsAComputeShader)
{
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    // create() may succeed with another version than the one requested, so the version actually
    // obtained is checked: 4.3 becomes 4 * 10 + 3 = 43.
    ASSERT_GE(context.format().majorVersion() * 10 + context.format().minorVersion(), 43);

    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));

    auto* gl = context.versionFunctions<QOpenGLFunctions_4_3_Core>();
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(gl->initializeOpenGLFunctions());

    QOpenGLShaderProgram program;
    ASSERT_TRUE(program.addShaderFromSourceCode(QOpenGLShader::Compute, R"(
        #version 430 core
        layout(local_size_x = 64) in;
        layout(std430, binding = 0) buffer Values { float v[]; };
        void main() { uint i = gl_GlobalInvocationID.x; v[i] = float(i) * 2.0; }
    )")) << program.log().toStdString();
    ASSERT_TRUE(program.link()) << program.log().toStdString();

    const int n = 256;
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl->glBufferData(GL_SHADER_STORAGE_BUFFER, n * sizeof(float), nullptr, GL_DYNAMIC_READ);
    gl->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    program.bind();
    // 256 / 64 gives 4 work groups of 64 invocations, so the global ids run from 0 to 255 and
    // cover the buffer exactly. n must stay a multiple of 64, or the division drops the tail.
    gl->glDispatchCompute(n / 64, 1, 1);
    // Makes the shader's writes visible to the glGetBufferSubData call below.
    gl->glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<float> out(n);
    gl->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, n * sizeof(float), out.data());
    for (int i = 0; i < n; ++i)
        ASSERT_FLOAT_EQ(out[i], 2.f * i);
    gl->glDeleteBuffers(1, &buffer);
    context.doneCurrent();
}
