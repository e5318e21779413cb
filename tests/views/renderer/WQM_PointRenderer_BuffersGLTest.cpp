/*
 * Checks what the renderer puts on the graphics card by reading it back in a real GL context. A
 * helper writes coordinates straight into a renderer's fields and initialises it; the tests then
 * call single refresh and create functions and compare the buffers and textures with the arrays on
 * the CPU side. Object names mean something only in the context that made them, so the fixture's
 * context has to be current for the queries. The last test swaps in another context to show that
 * releasing still reaches the right objects.
 */
#include "RendererGLFixture.h"
#include "views/renderer/WQM_GLSLProgram.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

class PointRendererBuffersGLTest : public RendererGLTest
{
protected:
    // A renderer with these coordinates (x y per point), initialised in the test's context.
    std::unique_ptr<WQM_PointRenderer> rendererWith(const std::vector<float>& positions)
    {
        auto renderer = std::make_unique<WQM_PointRenderer>("map");
        // Two floats make one point, so six floats give three points. Count and coordinates are
        // set before initialize() because the buffers are built from them there.
        renderer->_numPoints = int64_t(positions.size() / 2);
        renderer->_positions = positions;
        renderer->initialize();
        return renderer;
    }

    // `count` is in bytes, not texels: three RGB texels need 9.
    std::vector<unsigned char> textureBytes1D(GLuint texture, size_t count)
    {
        std::vector<unsigned char> bytes(count);
        gl->glBindTexture(GL_TEXTURE_1D, texture);
        // Rows of RGB bytes need not be a multiple of four long. With an alignment of 1 the image
        // takes exactly `count` bytes; the default of 4 would count a 9-byte row as 12.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glGetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
        gl->glBindTexture(GL_TEXTURE_1D, 0);
        return bytes;
    }
};

} // namespace

TEST_F(PointRendererBuffersGLTest, InitializeBuildsEveryProgramAndTarget)
{
    std::unique_ptr<WQM_PointRenderer> renderer;
    // The renderer is made inside the capture so that a message printed during initialisation
    // fails the test.
    const std::string printed = printedBy([&] { renderer = rendererWith({}); });
    EXPECT_EQ(printed, "");
    ASSERT_TRUE(renderer->_programsReady);
    for (WQM_GLSLProgram* program :
         {renderer->_programSimplePointsMarkers, renderer->_programSingleColor,
          renderer->_programSimplePoints, renderer->_programSimplePointsDensity,
          renderer->_programSimplePointsDensityOffscreen, renderer->_programGradientOffscreen,
          renderer->_programMeanShiftOffscreen}) {
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->linked) << program->programName;
    }
    // No points: buffers of zero entries.
    EXPECT_NE(renderer->_vao, 0u);
    EXPECT_EQ(bufferSize(renderer->_positionBuffer), 0);
    // These two shapes do not depend on the points, so their buffers have their full size even for
    // an empty map.
    EXPECT_EQ(bufferSize(renderer->_quadBuffer), 32);
    EXPECT_EQ(bufferSize(renderer->_selectionRectBuffer), 48);
    for (GLuint fbo : {renderer->_pickingFbo, renderer->_densityFbo}) {
        ASSERT_NE(fbo, 0u);
        // The completeness query looks at the framebuffer bound now, so each one is bound in turn.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        EXPECT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The screenshot target exists only while a picture is taken; the picking target has the
    // view's size (the default 100 x 100 before the first resize), not 4096 x 4096.
    EXPECT_EQ(renderer->_screenshotFbo, 0u);
    EXPECT_EQ(renderer->_screenshotTexture, 0u);
    GLint width = 0, height = 0;
    gl->glBindTexture(GL_TEXTURE_2D, renderer->_pickingTexture);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
    GLint blend = 0;
    gl->glGetIntegerv(GL_BLEND, &blend);
    // Initialisation leaves blending switched on, and glGetIntegerv reports an enabled state as 1.
    EXPECT_EQ(blend, 1);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    // A second initialize releases everything first.
    const GLuint oldTexture = renderer->_pickingTexture;
    renderer->initialize();
    EXPECT_TRUE(renderer->_programsReady);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    // GL may hand a freed name out again at once. The old name can only be expected to be dead if
    // the new texture got a different one.
    if (renderer->_pickingTexture != oldTexture) {
        EXPECT_FALSE(gl->glIsTexture(oldTexture));
    }
}

TEST_F(PointRendererBuffersGLTest, HideSelectionChoosesTheOtherPointShader)
{
    WQM_PointRenderer renderer("map");
    // Set before initialize(), where the programs are built, so that the flag can decide which
    // shader goes in.
    renderer._hideSelection = true;
    renderer.initialize();
    ASSERT_NE(renderer._programSimplePointsMarkers, nullptr);
    EXPECT_TRUE(renderer._programSimplePointsMarkers->linked);
    GLuint shaders[3] = {0, 0, 0};
    GLsizei count = 0;
    gl->glGetAttachedShaders(renderer._programSimplePointsMarkers->program, 3, &count, shaders);
    EXPECT_EQ(count, 3);
    renderer.releaseGL();
}

// Both axes share one range mapped to [0.1, 0.9]; degenerate maps stay finite.
TEST_F(PointRendererBuffersGLTest, PositionsShareOneRange)
{
    // `positions` is the input as x y pairs, `expected` the normalised pairs in the same order;
    // `name` only labels a failure.
    struct Case
    {
        const char* name;
        std::vector<float> positions;
        std::vector<float> expected;
    };
    const float nan = std::nanf("");
    // One minimum and one maximum are taken over x and y together, and v becomes 0.1 + 0.8 * (v -
    // min) / (max - min). In the second case min is -1 and max 10, so x = 0 gives 0.1 + 0.8 * 1 /
    // 11 = 0.1727 and y = 5 gives 0.1 + 0.8 * 6 / 11 = 0.5364. A zero range puts the points at
    // 0.5. A value that is not a number also lands on 0.5 and leaves the range to the others.
    const std::vector<Case> cases = {
        {"x 0..10, y 0..5", {0, 0, 10, 5, 5, 2.5f}, {0.1f, 0.1f, 0.9f, 0.5f, 0.5f, 0.3f}},
        {"x 0..10, y -1..5", {0, -1, 10, 5}, {0.1727273f, 0.1f, 0.9f, 0.5363636f}},
        // Coordinates far beyond any fixed start value of the search.
        {"large", {2e5f, 3e5f, 4e5f, 2e5f}, {0.1f, 0.5f, 0.9f, 0.1f}},
        {"one point", {3, 3}, {0.5f, 0.5f}},
        {"all equal", {3, 3, 3, 3}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"not a number", {0, nan, 10, 10}, {0.1f, 0.5f, 0.9f, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto renderer = rendererWith(c.positions);
        const auto uploaded = readBuffer<float>(renderer->_positionBuffer, c.positions.size());
        // Fatal, since the loop indexes both arrays by the expected size.
        ASSERT_EQ(renderer->_normalizedPositions.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(renderer->_normalizedPositions[i], c.expected[i], 1e-6f) << i;
            // The computed value may be off by rounding, but the buffer holds a copy of it, so
            // here equality is exact.
            EXPECT_EQ(uploaded[i], renderer->_normalizedPositions[i]) << i;
        }
    }
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PointRendererBuffersGLTest, EveryBufferCreationDrawsInANewOrder)
{
    // 2000 floats are 1000 points. They all coincide, which does not matter for the order in which
    // they are drawn.
    auto renderer = rendererWith(std::vector<float>(2000, 1.0f));
    const auto first = readBuffer<uint32_t>(renderer->_orderBuffer, 1000);
    renderer->createBuffers();
    const auto second = readBuffer<uint32_t>(renderer->_orderBuffer, 1000);
    // With 1000 entries, two independent shuffles coincide with negligible probability.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, renderer->_drawOrder);
    // Copied by value because sorting changes it. Sorted, an order must read 0, 1, ..., 999, which
    // proves that each point is drawn exactly once.
    for (auto order : {first, second}) {
        std::sort(order.begin(), order.end());
        std::vector<uint32_t> identity(1000);
        std::iota(identity.begin(), identity.end(), 0u);
        EXPECT_EQ(order, identity);
    }
}

TEST_F(PointRendererBuffersGLTest, MarkerValuesOfTheWrongCountAreRefused)
{
    auto renderer = rendererWith({0, 0, 1, 1, 2, 2});
    renderer->refreshMarkerBuffer({0.5f, 1.5f, 2.5f});
    EXPECT_EQ(readBuffer<float>(renderer->_markerBuffer, 3),
              (std::vector<float>{0.5f, 1.5f, 2.5f}));
    // Four values for three points: the call only prints the warning, and both the buffer and the
    // CPU copy keep the earlier three values.
    EXPECT_EQ(printedBy([&] {
                  renderer->refreshMarkerBuffer({1, 2, 3, 4});
              }),
              "Warning: refreshMarkerBuffer -> data.size()!=_numPoints\n");
    EXPECT_EQ(readBuffer<float>(renderer->_markerBuffer, 3),
              (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(renderer->_markerValues, (std::vector<float>{0.5f, 1.5f, 2.5f}));
}

TEST_F(PointRendererBuffersGLTest, SelectionCodesFromListsAndFromFlags)
{
    auto renderer = rendererWith({0, 0, 1, 1, 2, 2, 3, 3});
    // Selection 0 adds 1 to a point's code and selection 1 adds 2. Point 0 gets 1, point 1 gets 0,
    // point 2 is in both and gets 3, point 3 gets 2. Index 4 does not exist among four points; it
    // is reported and skipped, and the valid indices still count.
    renderer->_selections[0] = {0, 2, 4};
    renderer->_selections[1] = {2, 3};
    EXPECT_EQ(printedBy([&] { renderer->refreshSelectionBuffer(true); }),
              "Problem creating selection buffer index 4 too large for buffer of size 4\n");
    EXPECT_EQ(readBuffer<int16_t>(renderer->_selectionBuffer, 4),
              (std::vector<int16_t>{1, 0, 3, 2}));

    // A flag counts as set when it is not zero, so the 5 adds 1 just as a 1 would. Point 0 is only
    // in selection 1 (code 2), point 1 in both (code 3). Points past the end of the shorter list
    // are not in that selection.
    renderer->_selectionFlags[0] = {0, 5, 0, 0};
    renderer->_selectionFlags[1] = {1, 1}; // shorter than the point count
    renderer->refreshSelectionBuffer(false);
    EXPECT_EQ(readBuffer<int16_t>(renderer->_selectionBuffer, 4),
              (std::vector<int16_t>{2, 3, 0, 0}));
}

TEST_F(PointRendererBuffersGLTest, SampleIdsAndTexturesHoldTheirArrays)
{
    auto renderer = rendererWith({0, 0, 1, 1, 2, 2});
    // The second argument is the number of samples. The call also switches every sample on, hence
    // the three ones.
    renderer->setSampleIds({2, 0, 1}, 3);
    EXPECT_EQ(renderer->_activeSamples, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(readBuffer<int32_t>(renderer->_sampleIdBuffer, 3), (std::vector<int32_t>{2, 0, 1}));

    renderer->_activeSamples = {1, 0, 1};
    renderer->createActiveSampleTexture();
    // Filled with -1, a value the texture does not hold, so that texels left unwritten by the read
    // would show.
    std::vector<int32_t> active(3, -1);
    gl->glBindTexture(GL_TEXTURE_1D, renderer->_activeSampleTexture);
    gl->glGetTexImage(GL_TEXTURE_1D, 0, GL_RED_INTEGER, GL_INT, active.data());
    EXPECT_EQ(active, renderer->_activeSamples);

    renderer->_sampleColors = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    renderer->createSampleColorTexture(3);
    EXPECT_EQ(textureBytes1D(renderer->_sampleColorTexture, 9), renderer->_sampleColors);
    // Same size as before, only new colours: the update has to replace the contents of the
    // existing texture.
    renderer->_sampleColors = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    renderer->updateSampleColorTexture();
    EXPECT_EQ(textureBytes1D(renderer->_sampleColorTexture, 9), renderer->_sampleColors);

    // The colour map follows the draw mode: points use _pointColormap, density _densityColormap.
    EXPECT_EQ(textureBytes1D(renderer->_colormapTexture, 600), renderer->_colormaps[6]);
    // Changing the mode alone does not touch the texture; updateColormapTexture() brings the other
    // map in. Its 600 bytes are 200 RGB texels.
    renderer->_drawMode = WQM_PointRenderer::DensityLandscapeDrawMode;
    renderer->updateColormapTexture();
    EXPECT_EQ(textureBytes1D(renderer->_colormapTexture, 600), renderer->_colormaps[0]);

    // The splat kernel peaks on texel (16, 16).
    std::vector<float> kernel(32 * 32);
    gl->glBindTexture(GL_TEXTURE_2D, renderer->_gaussTexture);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, kernel.data());
    // Rows of 32 texels follow each other, so texel (16, 16) has index 16 * 32 + 16 = 528.
    const auto peak = std::max_element(kernel.begin(), kernel.end()) - kernel.begin();
    EXPECT_EQ(peak, 16 * 32 + 16);
    EXPECT_NEAR(kernel[16 * 32 + 16], 1000.0 / 178.7217153991111, 1e-3);
    // The peak is not in the middle of the 32 texels: corner (0, 0) is 16 away from it on each
    // axis, corner (31, 31) only 15. Their values therefore differ, which shows that the kernel is
    // not mirrored about the texture's centre.
    EXPECT_NE(kernel[0], kernel[31 * 32 + 31]);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Released in the renderer's own context, also when another context is current at the time.
TEST_F(PointRendererBuffersGLTest, ReleaseHappensInTheContextThatMadeTheObjects)
{
    for (bool fromOtherContext : {false, true}) {
        SCOPED_TRACE(fromOtherContext);
        auto renderer = rendererWith({0, 0, 1, 1});
        // The names are kept here because the release clears the renderer's fields.
        const GLuint position = renderer->_positionBuffer, picking = renderer->_pickingTexture;
        const GLuint program = renderer->_programSimplePointsMarkers->program;
        ASSERT_TRUE(gl->glIsBuffer(position));
        if (fromOtherContext) {
            QOpenGLContext other;
            other.setFormat(QSurfaceFormat::defaultFormat());
            ASSERT_TRUE(other.create());
            // Declared after `other`, so it is destroyed first and gives the fixture's context
            // back while `other` still exists.
            GLContextGuard otherGuard(&other, &surface);
            ASSERT_TRUE(otherGuard.isCurrent());
            renderer->releaseGL();
            // The release switches to the renderer's context for its work and then returns to the
            // one its caller had.
            EXPECT_EQ(QOpenGLContext::currentContext(), &other);
        } else {
            EXPECT_EQ(printedBy([&] { renderer->releaseGL(); }), "");
        }
        // Must hold before the queries below, as glIsBuffer and its kin answer for the current
        // context only.
        ASSERT_EQ(QOpenGLContext::currentContext(), &context);
        EXPECT_FALSE(gl->glIsBuffer(position));
        EXPECT_FALSE(gl->glIsTexture(picking));
        EXPECT_FALSE(gl->glIsProgram(program));
        EXPECT_EQ(renderer->_vao, 0u);
        EXPECT_EQ(renderer->_programSimplePointsMarkers, nullptr);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
}
