/*
 * Compiles, links and uses the map's shader programs in a real GL context. A program goes through
 * a fixed order: create compiles and attaches the stages, link makes the locations available, bind
 * precedes setting uniforms, and release gives the GL names back. Failures are reported as printed
 * text, so the tests capture the output of a step and compare it, often to the letter. GL's error
 * flags belong to the context and stay set until read, so a test that leaves one behind would
 * disturb later checks.
 */
#include "RendererGLFixture.h"
#include "views/renderer/GlErrorReport.h"
#include "views/renderer/WQM_GLSLProgram.h"

#include <gtest/gtest.h>

using GLSLProgramGLTest = RendererGLTest;

// The seven programs of the map, both point fragment variants included, compile and link.
TEST_F(GLSLProgramGLTest, EveryRendererProgramLinks)
{
    struct Sources
    {
        // An empty geometry name means that the program has no geometry stage; its shader name
        // then stays 0.
        const char *vertex, *geometry, *fragment;
    };
    const std::vector<Sources> programs = {
        {"glslProgramSimplePoints_vertex", "glslProgramSimplePoints_geometry",
         "glslProgramSimplePointsMarkers_fragment"},
        {"glslProgramSimplePoints_vertex", "glslProgramSimplePoints_geometry",
         "glslProgramSimplePointsMarkers_fragment_hideSelection"},
        {"glslProgramBasicGL_vertex", "", "glslProgramBasicGL_fragment"},
        {"glslProgramBasicGL_vertex", "glslProgramBasicGL_geometry",
         "glslProgramSimplePoints_fragment"},
        {"glslProgramBasicGL_vertex", "", "glslProgramSimplePointsDensity_fragment"},
        {"glslProgramSimplePointsDensityOffscreen_vertex",
         "glslProgramSimplePointsDensityOffscreen_geometry",
         "glslProgramSimplePointsDensityOffscreen_fragment"},
        {"glslProgramBasicGL_vertex", "", "glslProgramGradientOffscreen_fragment"},
        {"glslProgramBasicGL_vertex", "", "glslProgramMeanShiftOffscreen_fragment"},
    };
    for (const Sources& s : programs) {
        SCOPED_TRACE(s.fragment);
        WQM_GLSLProgram program;
        std::string printed;
        printed = printedBy([&] {
            // A failing ASSERT leaves only the lambda, so link is skipped and the loop goes on;
            // the check of linked below then fails and shows the captured text.
            ASSERT_TRUE(program.create(s.vertex, s.geometry, s.fragment, "test"));
            program.link();
        });
        EXPECT_TRUE(program.linked) << printed;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(program.geometryShader != 0, std::string(s.geometry) != "");
        program.release();
        EXPECT_EQ(program.program, 0u);
        EXPECT_FALSE(program.created);
    }
    // One read after the loop is enough, because an error flag raised by any of the programs stays
    // set until it is fetched.
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLSLProgramGLTest, CreateTwiceChangesNothing)
{
    WQM_GLSLProgram program;
    ASSERT_TRUE(program.create("glslProgramBasicGL_vertex", "", "glslProgramBasicGL_fragment",
                               "glslProgramSingleColor"));
    const unsigned int name = program.program, vertex = program.vertexShader;
    // These sources all compile in the test above, so the refusal comes from the program already
    // existing. The geometry stage asked for here would show as a nonzero shader name if anything
    // had been built.
    EXPECT_FALSE(program.create("glslProgramSimplePoints_vertex", "glslProgramBasicGL_geometry",
                                "glslProgramBasicGL_fragment", "other"));
    EXPECT_EQ(program.program, name);
    EXPECT_EQ(program.vertexShader, vertex);
    EXPECT_EQ(program.geometryShader, 0u);
    EXPECT_EQ(program.programName, "glslProgramSingleColor");

    // Attach order: vertex, fragment.
    GLuint attached[3] = {0, 0, 0};
    // The array has room for three names, so a stray geometry shader would raise the count instead
    // of being cut off.
    GLsizei count = 0;
    gl->glGetAttachedShaders(program.program, 3, &count, attached);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(attached[0], program.vertexShader);
    EXPECT_EQ(attached[1], program.fragmentShader);
    program.release();
}

// A missing source compiles as empty text and fails with the driver's log; the program stays
// unlinked and its lookups answer -1 with a message, and setting at -1 is silent.
TEST_F(GLSLProgramGLTest, ABrokenSourceLeavesTheProgramUnlinked)
{
    WQM_GLSLProgram program;
    const std::string printed = printedBy([&] {
        program.create("noSuchStage_vertex", "", "glslProgramBasicGL_fragment", "brokenProgram");
        // Linking is tried even though a stage failed, to show that linked stays false.
        program.link();
    });
    EXPECT_FALSE(program.linked);
    EXPECT_EQ(program.vertexShader, 0u);
    EXPECT_NE(printed.find("Error reading file :/shaders/noSuchStage_vertex.glsl"),
              std::string::npos)
        << printed;
    const std::string failure =
        "Failed to initialize OpenGL. Vertex shader compilation failed for brokenProgram.\n";
    // This has to stop the test: with find returning npos, the sum below would wrap round to a
    // small number and the comparison could pass without any log.
    ASSERT_NE(printed.find(failure), std::string::npos) << printed;
    // The driver's log follows.
    EXPECT_GT(printed.size(), printed.find(failure) + failure.size() + 1);

    // Starts at 0, a valid location, so the -1 below can only come from the lookup.
    int location = 0;
    EXPECT_EQ(printedBy([&] { location = program.uniformLocation("color"); }),
              "Failed to initialize OpenGL. Could not find uniform color in program "
              "brokenProgram.\n");
    EXPECT_EQ(location, -1);
    EXPECT_EQ(printedBy([&] {
                  program.setUniform(-1, 1);
                  program.setUniform(-1, 1.0f);
                  program.setUniform(-1, std::array<float, 4>{{1, 2, 3, 4}});
              }),
              "");
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    program.release();
}

TEST_F(GLSLProgramGLTest, LocationsAndUniforms)
{
    WQM_GLSLProgram program;
    program.create("glslProgramBasicGL_vertex", "", "glslProgramBasicGL_fragment", "single");
    program.link();
    ASSERT_TRUE(program.linked);
    EXPECT_GE(program.attribLocation("position"), 0);
    const int color = program.uniformLocation("color");
    ASSERT_GE(color, 0);
    // Attribute, sampler and uniform lookups fail alike with -1, but each message names its own
    // kind.
    EXPECT_EQ(printedBy([&] { EXPECT_EQ(program.attribLocation("markerBuffer"), -1); }),
              "Failed to initialize OpenGL. Could not find attribute markerBuffer in program "
              "single.\n");
    EXPECT_EQ(printedBy([&] { EXPECT_EQ(program.samplerLocation("pdfSampler"), -1); }),
              "Failed to initialize OpenGL. Could not find sampler pdfSampler in program "
              "single.\n");
    // glUniform calls write to the current program, so it must be bound first; glGetUniformfv
    // takes the program by name.
    program.bind();
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    program.setUniform(color, values);
    float read[4] = {0, 0, 0, 0};
    gl->glGetUniformfv(program.program, color, read);
    EXPECT_EQ(std::vector<float>(read, read + 4), std::vector<float>(values, values + 4));
    // Red changes from 0.25 to 1, so reading 1 proves that the array overload wrote its value too.
    program.setUniform(color, std::array<float, 4>{{1, 0, 0, 1}});
    gl->glGetUniformfv(program.program, color, read);
    EXPECT_EQ(read[0], 1.0f);
    // GL only marks a program for deletion while it is current, so it is unbound before release.
    program.unbind();
    GLint current = -1;
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    program.release();
}

// One block per pending error of the four named codes; the framebuffer report names the state.
TEST_F(GLSLProgramGLTest, ErrorReportsNameCodesAndFramebufferStates)
{
    gl->glEnable(0x1234); // GL_INVALID_ENUM
    EXPECT_EQ(printedBy([] { reportGlErrors("WQM_PointRenderer", 42); }),
              "GL_INVALID_ENUM\nWQM_PointRenderer\n42\n");
    // The report above fetched the flag, so a second one finds nothing and prints nothing.
    EXPECT_EQ(printedBy([] { reportGlErrors("WQM_PointRenderer", 43); }), "");
    gl->glViewport(0, 0, -1, -1); // GL_INVALID_VALUE
    EXPECT_EQ(printedBy([] { reportGlErrors("WQM_GLSLProgram", 44); }),
              "GL_INVALID_VALUE\nWQM_GLSLProgram\n44\n");
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0xBADBAD); // never generated: GL_INVALID_OPERATION
    EXPECT_EQ(printedBy([] { reportGlErrors("WQM_PointRenderer_Buffers", 45); }),
              "GL_INVALID_OPERATION\nWQM_PointRenderer_Buffers\n45\n");

    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // A newly generated framebuffer has no attachments, which is what makes it incomplete.
    EXPECT_EQ(printedBy([] { reportFramebufferStatus("WQM_PointRenderer_Buffers", 7); }),
              "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT\nWQM_PointRenderer_Buffers\n7\n");
    // The context's own framebuffer need not be number 0, so it is asked for and bound again
    // before the test's one is deleted.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &fbo);
}
