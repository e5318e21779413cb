/*
 * Builds the engine's GLSL programs by source name on a live OpenGL context. Each table row is one
 * program, either a lone compute shader or a vertex and fragment pair, and goes through create,
 * attachShader and link in that order. A link failure is recorded and the loop moves on, so one
 * run reports each program that does not link.
 */
#include "engine/gl/EngineResources.h"
#include "engine/util/ErrorMessageException.h"
#include "GLContextFixture.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/gl/ShaderProgram.h"

#include <gtest/gtest.h>

#include <vector>

// Every program the GPU descents build compiles and links on a real driver.
TEST(EngineShadersGLTest, EveryProgramLinks)
{
    TestGLContext gl;
    ASSERT_TRUE(gl.create());
    // Declared after gl, so it is destroyed first and gives up the context while that still
    // exists.
    GLContextGuard guard(&gl.context, &gl.surface);
    ASSERT_TRUE(guard.isCurrent());

    struct Stage
    {
        int32_t kind;
        const char* file;
    };
    const std::vector<std::vector<Stage>> programs = {
        {{ShaderProgram::Compute, "tsneBounds_compute.glsl"}},
        {{ShaderProgram::Compute, "tsneField_compute.glsl"}},
        {{ShaderProgram::Compute, "tsneInterpolation_compute.glsl"}},
        {{ShaderProgram::Compute, "tsneForces_compute.glsl"}},
        {{ShaderProgram::Compute, "tsneUpdate_compute.glsl"}},
        {{ShaderProgram::Compute, "tsneCentring_compute.glsl"}},
        {{ShaderProgram::Vertex, "tsneStencil_vertex.glsl"},
         {ShaderProgram::Fragment, "tsneStencil_fragment.glsl"}},
        {{ShaderProgram::Vertex, "tsneSplat_vertex.glsl"},
         {ShaderProgram::Fragment, "tsneSplat_fragment.glsl"}},
        {{ShaderProgram::Vertex, "tsneRasterInterpolation_vertex.glsl"},
         {ShaderProgram::Fragment, "tsneRasterInterpolation_fragment.glsl"}},
    };
    for (const auto& stages : programs) {
        SCOPED_TRACE(stages.front().file);
        ShaderProgram program;
        program.create();
        for (const Stage& stage : stages)
            program.attachShader(stage.kind, engineShaderSource(stage.file));
        // Only link is guarded: an unknown file name throws from engineShaderSource above and ends
        // the whole test.
        try {
            program.link();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_TRUE(program.linked);
    }
    EXPECT_THROW(engineShaderSource("missing_compute.glsl"), ErrorMessageException);
}
