/*
 * Exercises the life of a shader program on a real driver: create, attachShader, link, bind, then
 * uniforms. The failure tests check that a throwing link leaves neither a program object nor
 * shader names behind, and the success tests check what remains after linking and what a second
 * create resets. Results are read back through raw OpenGL calls as well as from the wrapper's own
 * fields, so the two cannot drift apart unnoticed.
 */
#include "GLContextFixture.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/gl/ShaderCompilationException.h"
#include "engine/gl/ShaderLinkageException.h"
#include "engine/gl/ShaderProgram.h"

#include <QOpenGLFunctions_4_3_Core>
#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kVertex = R"(#version 330
layout(location = 0) in vec2 point;
void main() { gl_Position = vec4(point, 0.0, 1.0); }
)";

const char* const kFragment = R"(#version 330
out vec4 color;
void main() { color = vec4(1.0); }
)";

// Gives each test its own current context and the raw 4.3 core functions. An ASSERT that fails in
// SetUp makes the test body be skipped, so bodies can use f unchecked.
class ShaderProgramGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.create());
        // Held by pointer because the guard can only be built once the context has been created.
        guard = std::make_unique<GLContextGuard>(&gl.context, &gl.surface);
        ASSERT_TRUE(guard->isCurrent());
        f = gl.context.versionFunctions<QOpenGLFunctions_4_3_Core>();
        ASSERT_NE(f, nullptr);
        f->initializeOpenGLFunctions();
    }
    // Releases the context before gl is destroyed.
    void TearDown() override { guard.reset(); }

    TestGLContext gl;
    std::unique_ptr<GLContextGuard> guard;
    QOpenGLFunctions_4_3_Core* f = nullptr;
};

} // namespace

TEST(ShaderProgramNoContext, LinkWithoutCreateMakesNoOpenGLCall)
{
    // No context is current here: any OpenGL call would fail.
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    // Never created, so programId stays 0 and link has to return quietly instead of throwing.
    ShaderProgram program;
    EXPECT_NO_THROW(program.link());
    EXPECT_EQ(program.programId, 0u);
    EXPECT_FALSE(program.created);
}

TEST_F(ShaderProgramGLTest, CompileFailureCarriesTheStageHeadingAndLeavesNoProgram)
{
    struct Case
    {
        int32_t kind;
        const char* source;
        const char* heading;
    };
    // One error per source: a missing semicolon, an undeclared function, a vec3 assigned to a
    // vec4, and an undeclared variable.
    const Case cases[] = {
        {ShaderProgram::Vertex, "#version 330\nvoid main() { gl_Position = vec4(1.0) }\n",
         "Vertex shader info log:\n"},
        {ShaderProgram::Geometry,
         "#version 330\nlayout(points) in;\nvoid main() { undeclared(); }\n",
         "Geometry shader info log:\n"},
        {ShaderProgram::Fragment, "#version 330\nout vec4 c;\nvoid main() { c = vec3(1.0); }\n",
         "Fragment shader info log:\n"},
        {ShaderProgram::Compute,
         "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { x = 1; }\n",
         "Compute shader info log:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        ShaderProgram program;
        program.create();
        // Kept because the failed link resets programId to 0, while glIsProgram below still needs
        // the old name.
        const uint32_t id = program.programId;
        ASSERT_NE(id, 0u);
        // A valid vertex shader goes first, so the heading has to name the stage that failed and
        // not simply the first one, and the cleanup has to cover a shader that did compile.
        if (c.kind == ShaderProgram::Fragment)
            program.attachShader(ShaderProgram::Vertex, kVertex);
        program.attachShader(c.kind, c.source);
        // Attaching happens outside the try, so compile errors are expected from link and not from
        // attachShader.
        try {
            program.link();
            FAIL() << "no exception";
        } catch (const ShaderCompilationException& e) {
            const std::string text = e.what();
            // Searching backwards from position 0 can match only at the start: the result is 0 for
            // a prefix and npos otherwise.
            EXPECT_EQ(text.rfind(c.heading, 0), 0u) << text;
            EXPECT_GT(text.size(), std::string(c.heading).size()) << "the driver's log is missing";
        }
        EXPECT_EQ(program.programId, 0u);
        EXPECT_FALSE(program.created);
        EXPECT_FALSE(program.linked);
        EXPECT_FALSE(f->glIsProgram(id));
        for (const ShaderProgram::Shader& shader : program.shaders) {
            EXPECT_EQ(shader.name, 0u);
            EXPECT_FALSE(shader.created);
        }
    }
}

TEST_F(ShaderProgramGLTest, LinkFailureThrowsTheProgramLogAndLeavesNoProgram)
{
    // Both stages compile, but the fragment stage calls a function that no stage defines.
    ShaderProgram program;
    program.create();
    program.attachShader(ShaderProgram::Vertex, kVertex);
    // The prototype alone satisfies the compiler; the missing body only matters once the stages
    // are joined.
    program.attachShader(ShaderProgram::Fragment, "#version 330\nvec4 elsewhere();\nout vec4 c;\n"
                                                  "void main() { c = elsewhere(); }\n");
    EXPECT_THROW(program.link(), ShaderLinkageException);
    EXPECT_EQ(program.programId, 0u);
    EXPECT_FALSE(program.created);

    // Caught through the base, as the GPU set-up does.
    ShaderProgram again;
    again.create();
    // Valid as a shader object, but a vertex stage without main cannot be linked.
    again.attachShader(ShaderProgram::Vertex, "#version 330\nvoid notMain() {}\n");
    try {
        again.link();
        FAIL() << "no exception";
    } catch (const ErrorMessageException& e) {
        // Catching by reference keeps the thrown type, so the cast can still find the derived
        // exception.
        EXPECT_NE(dynamic_cast<const ShaderLinkageException*>(&e), nullptr);
        EXPECT_STRNE(e.what(), "");
    }
}

TEST_F(ShaderProgramGLTest, LinkedProgramDropsItsShadersAndCreateReplacesIt)
{
    ShaderProgram program;
    program.create();
    program.attachShader(ShaderProgram::Vertex, kVertex);
    program.attachShader(ShaderProgram::Fragment, kFragment);
    // Saved now because link sets the name in the wrapper to 0.
    const uint32_t vertexName = program.shaders[0].name;
    program.link();
    EXPECT_TRUE(program.linked);
    EXPECT_TRUE(f->glIsProgram(program.programId));
    ASSERT_EQ(program.shaders.size(), 2u);
    for (const ShaderProgram::Shader& shader : program.shaders) {
        EXPECT_EQ(shader.name, 0u);
        EXPECT_FALSE(shader.compiled);
    }
    // Flagged for deletion; it lives on only while attached to the program.
    GLint deleteStatus = GL_FALSE;
    // Had the shader been fully deleted, this query would raise an error and leave deleteStatus at
    // GL_FALSE. GL_TRUE therefore shows both the deletion request and the attachment that keeps
    // the object alive.
    f->glGetShaderiv(vertexName, GL_DELETE_STATUS, &deleteStatus);
    EXPECT_EQ(deleteStatus, GL_TRUE);

    const uint32_t old = program.programId;
    // The program was never bound, so deleting it takes effect at once; a program in use would
    // only be flagged and glIsProgram would still return true.
    program.create();
    EXPECT_FALSE(f->glIsProgram(old));
    EXPECT_TRUE(f->glIsProgram(program.programId));
    EXPECT_TRUE(program.shaders.empty());
    EXPECT_TRUE(program.created);
    EXPECT_FALSE(program.linked);
}

TEST_F(ShaderProgramGLTest, UniformOverloadsReachTheBoundProgram)
{
    ShaderProgram program;
    program.create();
    // Each uniform feeds the output, since a driver may drop an unused one and its location would
    // then be -1.
    program.attachShader(ShaderProgram::Compute, R"(#version 430
layout(local_size_x = 1) in;
uniform float f1; uniform int i1; uniform uint u1; uniform vec2 f2; uniform uvec2 u2;
uniform vec4 f4; uniform mat4 m;
layout(std430, binding = 0) buffer Out { float o[]; };
void main() { o[0] = f1 + float(i1) + float(u1) + f2.x + float(u2.y) + f4.w + m[3][1]; }
)");
    program.link();
    // Plain glUniform calls write to the program in use, so binding comes before the values.
    program.bind();
    program.setUniform("f1", 1.5f);
    // The casts pick the signed or unsigned overload, which must match the type declared in the
    // shader.
    program.setUniform("i1", int32_t(-3));
    program.setUniform("u1", uint32_t(7));
    program.setUniform("f2", 2.f, 3.f);
    program.setUniform("u2", uint32_t(4), uint32_t(9));
    program.setUniform("f4", 1.f, 2.f, 3.f, 4.f);
    // Stored column by column: column 3, row 1 is index 3 * 4 + 1 = 13, the m[3][1] of the shader.
    float matrix[16] = {};
    matrix[13] = 5.f; // column 3, row 1
    program.setUniform("m", matrix);
    // A second write under a known name: the readback must give 2.5 and not 1.5, and the name must
    // not add another cache entry.
    program.setUniform("f1", 2.5f);

    const GLuint id = program.programId;
    GLfloat fv[4] = {};
    GLint iv = 0;
    GLuint uv[2] = {};
    f->glGetUniformfv(id, program.uniformLocation("f1"), fv);
    EXPECT_FLOAT_EQ(fv[0], 2.5f);
    f->glGetUniformiv(id, program.uniformLocation("i1"), &iv);
    EXPECT_EQ(iv, -3);
    f->glGetUniformuiv(id, program.uniformLocation("u1"), uv);
    EXPECT_EQ(uv[0], 7u);
    f->glGetUniformfv(id, program.uniformLocation("f2"), fv);
    // For vectors the last component is checked, which a call passing too few values would miss.
    EXPECT_FLOAT_EQ(fv[1], 3.f);
    f->glGetUniformuiv(id, program.uniformLocation("u2"), uv);
    EXPECT_EQ(uv[1], 9u);
    f->glGetUniformfv(id, program.uniformLocation("f4"), fv);
    EXPECT_FLOAT_EQ(fv[3], 4.f);
    GLfloat mv[16] = {};
    f->glGetUniformfv(id, program.uniformLocation("m"), mv);
    // A transposed upload would have put the 5 at index 1 * 4 + 3 = 7.
    EXPECT_FLOAT_EQ(mv[13], 5.f);

    // Every name is looked up once and cached, an unknown one as -1.
    EXPECT_EQ(program.uniformLocation("nothing"), -1);
    // Seven declared uniforms plus "nothing" make 8.
    EXPECT_EQ(program.uniformLocations.size(), 8u);
    EXPECT_EQ(program.uniformLocations.at("nothing"), -1);
}
