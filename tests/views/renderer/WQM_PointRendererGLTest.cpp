#include "RendererGLFixture.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <QOpenGLFramebufferObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Rgb
{
    double r, g, b;
};

// A small map of known points drawn in the test's context.
class PointRendererFrameGLTest : public RendererGLTest
{
protected:
    // Coordinates x y per point; with the points at 0..10 on both axes the map positions are
    // 0.1 + 0.08 x coordinate.
    std::unique_ptr<WQM_PointRenderer> mapOf(const std::vector<float>& coordinates,
                                             const std::vector<float>& values,
                                             bool hideSelection = false)
    {
        auto renderer = std::make_unique<WQM_PointRenderer>("map");
        renderer->_hideSelection = hideSelection;
        renderer->_numPoints = int64_t(coordinates.size() / 2);
        renderer->_positions = coordinates;
        renderer->_mvpMatrix = unitSquareMatrix();
        renderer->_pointSize = 0.05f;
        renderer->_pointOpacity = 1.0f;
        renderer->setActiveMarker(WQM_PointRenderer::CustomValuesMarker);
        renderer->_customSpanLow = 0.0f;
        renderer->_customSpanHigh = 1.0f;
        renderer->_activeSamples = {1, 1};
        renderer->initialize();
        renderer->updateActiveSampleTexture();
        renderer->refreshMarkerBuffer(values);
        return renderer;
    }

    // Pixel (x, y) of a screenshot, x from the left, y from the top.
    static Rgb pixel(const std::vector<unsigned char>& image, int side, int x, int y)
    {
        const size_t i = (size_t(y) * size_t(side) + size_t(x)) * 3;
        return {image[i] / 255.0, image[i + 1] / 255.0, image[i + 2] / 255.0};
    }

    // The colour map's colour at t as the linear texture lookup gives it.
    static Rgb colormapAt(const std::vector<unsigned char>& map, double t)
    {
        const double u = std::clamp(t * 200.0 - 0.5, 0.0, 199.0);
        const size_t i = size_t(u);
        const size_t j = std::min<size_t>(i + 1, 199);
        const double f = u - double(i);
        auto c = [&](int k) { return (map[3 * i + k] * (1 - f) + map[3 * j + k] * f) / 255.0; };
        return {c(0), c(1), c(2)};
    }

    static Rgb over(const Rgb& colour, double alpha, const Rgb& background)
    {
        return {colour.r * alpha + background.r * (1 - alpha),
                colour.g * alpha + background.g * (1 - alpha),
                colour.b * alpha + background.b * (1 - alpha)};
    }

    static void expectColour(const Rgb& actual, const Rgb& expected)
    {
        EXPECT_NEAR(actual.r, expected.r, 2.5 / 255) << "red";
        EXPECT_NEAR(actual.g, expected.g, 2.5 / 255) << "green";
        EXPECT_NEAR(actual.b, expected.b, 2.5 / 255) << "blue";
    }

    // The frame's pixels as RGB, rows from the top. (QImage would un-premultiply by the alpha the
    // blending leaves, which is not what a viewer sees.)
    std::vector<unsigned char> framePixels(QOpenGLFramebufferObject& target)
    {
        const int w = target.width(), h = target.height();
        std::vector<unsigned char> bottomUp(size_t(w) * size_t(h) * 3), image(bottomUp.size());
        target.bind();
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        target.release();
        const size_t row = size_t(w) * 3;
        for (int y = 0; y < h; ++y)
            std::copy_n(bottomUp.begin() + ptrdiff_t(size_t(h - 1 - y) * row), row,
                        image.begin() + ptrdiff_t(size_t(y) * row));
        return image;
    }

    // Selection codes as the point buffer holds them, -1 (hidden) included.
    void uploadCodes(const WQM_PointRenderer& renderer, const std::vector<int16_t>& codes)
    {
        gl->glBindBuffer(GL_ARRAY_BUFFER, renderer._selectionBuffer);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(codes.size() * sizeof(int16_t)),
                            codes.data());
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    static constexpr Rgb white{1.0, 1.0, 1.0};
};

// The screenshot's pixel of map position (u, v) at side 200.
int column(double u)
{
    return int(u * 200);
}
int rowFromTop(double v)
{
    return int((1.0 - v) * 200);
}

} // namespace

// Value colours from the colour map, the selection rings of both selections, and the dimmed
// points of a map whose selection display is off.
TEST_F(PointRendererFrameGLTest, PointsCarryValueAndSelectionColours)
{
    // Map positions (0.1, 0.1), (0.9, 0.9), (0.5, 0.5), (0.1, 0.9).
    auto renderer = mapOf({0, 0, 10, 10, 5, 5, 0, 10}, {0.0f, 1.0f, 0.5f, 0.25f});
    renderer->_selections[0] = {1, 2};
    renderer->_selections[1] = {2, 3};
    renderer->refreshSelectionBuffer(true);
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    ASSERT_EQ(image.size(), 200u * 200u * 3u);
    const auto& viridis = renderer->_colormaps[6];

    // Sprite radius 5 pixels; the core reaches 3 pixels, the ring lies beyond.
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), colormapAt(viridis, 0.0));
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), colormapAt(viridis, 1.0));
    expectColour(pixel(image, 200, column(0.5), rowFromTop(0.5)), colormapAt(viridis, 0.5));
    // Rings: selection 1 blue, both selections grey, selection 2 orange; none without selection.
    expectColour(pixel(image, 200, column(0.9) + 4, rowFromTop(0.9)),
                 over({0.235, 0.588, 0.98}, 0.75, white));
    expectColour(pixel(image, 200, column(0.5) + 4, rowFromTop(0.5)),
                 over({0.235, 0.235, 0.235}, 0.75, white));
    expectColour(pixel(image, 200, column(0.1) + 4, rowFromTop(0.9)),
                 over({0.98, 0.588, 0.235}, 0.75, white));
    expectColour(pixel(image, 200, column(0.1) + 4, rowFromTop(0.1)), white);
    // Between the points the background shows.
    expectColour(pixel(image, 200, column(0.3), rowFromTop(0.3)), white);

    // Selection display off: unselected points are greyed and nearly transparent, selected ones
    // keep their colour, and no ring is drawn.
    renderer->_haloSize = -0.4f;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    const Rgb low = colormapAt(viridis, 0.0);
    const double l = 0.3 * low.r + 0.6 * low.g + 0.1 * low.b;
    const Rgb grey{low.r + 0.7 * (l - low.r), low.g + 0.7 * (l - low.g), low.b + 0.7 * (l - low.b)};
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), over(grey, 0.09, white));
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), colormapAt(viridis, 1.0));
    expectColour(pixel(image, 200, column(0.9) + 4, rowFromTop(0.9)), white);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The hide-selection variant draws hidden points (dimmed) where the plain one leaves them out, and
// with the selection display off it neither dims nor rings.
TEST_F(PointRendererFrameGLTest, TheHideSelectionVariantShowsHiddenPointsAndNeverDims)
{
    const auto colours = [](const WQM_PointRenderer& r, double t) {
        return colormapAt(r._colormaps[6], t);
    };
    const auto dimmed = [](const Rgb& c) {
        const double l = 0.3 * c.r + 0.6 * c.g + 0.1 * c.b;
        return over({c.r + 0.7 * (l - c.r), c.g + 0.7 * (l - c.g), c.b + 0.7 * (l - c.b)}, 0.09,
                    white);
    };
    // Map positions (0.1, 0.1) hidden, (0.9, 0.9) in selection 1, (0.5, 0.5) in none.
    const std::vector<float> coordinates = {0, 0, 10, 10, 5, 5};
    const std::vector<float> values = {0.0f, 1.0f, 0.5f};
    const std::vector<int16_t> codes = {-1, 1, 0};
    const Rgb ring = over({0.235, 0.588, 0.98}, 0.75, white);
    std::vector<unsigned char> image;

    auto plain = mapOf(coordinates, values);
    uploadCodes(*plain, codes);
    ASSERT_TRUE(plain->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), white);
    expectColour(pixel(image, 200, column(0.9) + 4, rowFromTop(0.9)), ring);
    expectColour(pixel(image, 200, column(0.5), rowFromTop(0.5)), colours(*plain, 0.5));
    plain.reset();

    auto hiding = mapOf(coordinates, values, true);
    uploadCodes(*hiding, codes);
    ASSERT_TRUE(hiding->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    // The hidden point shows dimmed, without a ring; the others as in the plain variant.
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), dimmed(colours(*hiding, 0.0)));
    expectColour(pixel(image, 200, column(0.1) + 4, rowFromTop(0.1)), white);
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), colours(*hiding, 1.0));
    expectColour(pixel(image, 200, column(0.9) + 4, rowFromTop(0.9)), ring);
    expectColour(pixel(image, 200, column(0.5), rowFromTop(0.5)), colours(*hiding, 0.5));

    // Selection display off: every point in its own colour, no ring at all.
    hiding->_haloSize = -0.4f;
    ASSERT_TRUE(hiding->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), colours(*hiding, 0.0));
    expectColour(pixel(image, 200, column(0.5), rowFromTop(0.5)), colours(*hiding, 0.5));
    expectColour(pixel(image, 200, column(0.9) + 4, rowFromTop(0.9)), white);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A discrete map shows eleven steps; sample colours are looked up by their texel, never stepped.
TEST_F(PointRendererFrameGLTest, DiscreteStepsApplyToValuesOnly)
{
    auto renderer = mapOf({0, 0, 10, 10}, {0.96f, 0.5f});
    renderer->setColormapDiscrete(true);
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    const auto& viridis = renderer->_colormaps[6];
    // 0.96 lies in the last step (floor(10.56) = 10, i.e. t = 1); 0.5 in step 5.
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), colormapAt(viridis, 1.0));
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), colormapAt(viridis, 0.5));

    // Sample colours: point 0 is sample 0 (red), point 1 sample 1 (blue).
    renderer->setActiveMarker(WQM_PointRenderer::SampleColoursMarker);
    renderer->_hasSampleIds = true;
    renderer->setSampleIds({0, 1}, 2);
    renderer->createActiveSampleTexture();
    renderer->setSampleColors({255, 0, 0, 0, 0, 255});
    renderer->createSampleColorTexture(2);
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), {1, 0, 0});
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), {0, 0, 1});

    // A hidden sample is not drawn.
    renderer->_activeSamples = {1, 0};
    renderer->updateActiveSampleTexture();
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), white);
}

// A span of zero width still gives finite colours (the low end of the map).
TEST_F(PointRendererFrameGLTest, AZeroValueRangeGivesFiniteColours)
{
    auto renderer = mapOf({0, 0, 10, 10}, {0.5f, 0.5f});
    renderer->_customSpanLow = renderer->_customSpanHigh = 0.5f;
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)),
                 colormapAt(renderer->_colormaps[6], 0.0));
}

// Cluster colours by the cluster-id texture, and the highlighted cluster drawn larger.
TEST_F(PointRendererFrameGLTest, ClusterColoursAndHighlight)
{
    auto renderer = mapOf({0, 0, 10, 10}, {0.0f, 0.0f});
    WQM_DerivedDataClusters clusters;
    clusters.members = {{PointRef{0, 0}}, {PointRef{0, 1}}};
    renderer->_clusterSet = &clusters;
    const size_t g = renderer->_msGridSize;
    for (size_t row = 0; row < g; ++row)
        for (size_t col = 0; col < g; ++col)
            renderer->_texelClusterIds[col + g * row] = col < g / 2 ? 0 : 1;
    renderer->refreshClusterIdBuffer();
    renderer->_advancedMode = WQM_PointRenderer::ClusterColoursMode;
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    // Hue id / 2 at saturation 0.5: cluster 0 (1, 0.5, 0.5), cluster 1 (0.5, 1, 1).
    expectColour(pixel(image, 200, column(0.1), rowFromTop(0.1)), {1.0, 0.5, 0.5});
    expectColour(pixel(image, 200, column(0.9), rowFromTop(0.9)), {0.5, 1.0, 1.0});
    // Six pixels off the centre lies beyond the normal sprite (5) but inside the enlarged one.
    expectColour(pixel(image, 200, column(0.9) + 6, rowFromTop(0.9)), white);
    renderer->_highlightedCluster = 1;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    expectColour(pixel(image, 200, column(0.9) + 6, rowFromTop(0.9)),
                 over({0.5, 1.0, 1.0}, 0.9, white));
    expectColour(pixel(image, 200, column(0.1) + 6, rowFromTop(0.1)), white);
    renderer->_clusterSet = nullptr;
}

// The picking image holds index + 1 of the topmost point under each pixel of the centred map
// square, 0 elsewhere; hidden samples are not picked.
TEST_F(PointRendererFrameGLTest, PickingFindsThePointUnderEachPixel)
{
    // Points 0 and 2 coincide.
    auto renderer = mapOf({0, 0, 10, 10, 0, 0}, {0.0f, 1.0f, 0.5f});
    QOpenGLFramebufferObject target(301, 200);
    renderer->resize(301, 200, target.handle());
    renderer->render(target.handle());
    // Frames leave the picking image to whoever needs it.
    EXPECT_TRUE(renderer->_pickingDirty);
    renderer->refreshPickingImage();
    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target.handle());
    ASSERT_EQ(renderer->_pickingIds.size(), 301u * 200u);
    // Side 200, x offset 50 (the odd pixel goes to the right).
    const auto idAt = [&](double u, double v) {
        return renderer->_pickingIds[size_t(v * 200) * 301 + 50 + size_t(u * 200)];
    };
    const auto later = std::find_if(renderer->_drawOrder.rbegin(), renderer->_drawOrder.rend(),
                                    [](uint32_t i) { return i == 0 || i == 2; });
    EXPECT_EQ(idAt(0.1, 0.1), int32_t(*later) + 1);
    EXPECT_EQ(idAt(0.9, 0.9), 2);
    EXPECT_EQ(idAt(0.5, 0.5), 0);
    EXPECT_EQ(renderer->_pickingIds[size_t(0.9 * 200) * 301 + 10], 0); // left of the square
    EXPECT_FALSE(renderer->_pickingDirty);

    // Picking ignores the opacity and restores it.
    renderer->_pointOpacity = 0.2f;
    renderer->_hasSampleIds = true;
    renderer->setSampleIds({0, 1, 0}, 2);
    renderer->createActiveSampleTexture();
    renderer->_activeSamples = {1, 0};
    renderer->updateActiveSampleTexture();
    renderer->updatePickingBuffer();
    EXPECT_EQ(idAt(0.9, 0.9), 0);
    EXPECT_NE(idAt(0.1, 0.1), 0);
    EXPECT_FLOAT_EQ(renderer->_pointOpacity, 0.2f);
    EXPECT_FALSE(renderer->_pickingPass);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A frame of points computes no density; the landscape, or clustering on the fly, does.
TEST_F(PointRendererFrameGLTest, OnlyTheLandscapeAndClusteringComputeTheDensity)
{
    auto renderer = mapOf({0, 0, 10, 10}, {0.0f, 1.0f});
    QOpenGLFramebufferObject target(64, 64);
    renderer->resize(64, 64, target.handle());
    ASSERT_TRUE(renderer->_densityDirty);
    renderer->render(target.handle());
    EXPECT_TRUE(renderer->_densityDirty);
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 32, image));
    EXPECT_TRUE(renderer->_densityDirty);

    renderer->setDrawMode(WQM_PointRenderer::DensityLandscapeDrawMode);
    renderer->render(target.handle());
    EXPECT_FALSE(renderer->_densityDirty);
    EXPECT_GT(renderer->_maxDensity, 0.0f);

    renderer->setDrawMode(WQM_PointRenderer::PointsDrawMode);
    // Switching it on puts the density out of date.
    renderer->setOnTheFlyClustering(WQM_PointRenderer::OnTheFlyClusteringOn);
    renderer->render(target.handle());
    EXPECT_FALSE(renderer->_densityDirty);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// An on-screen frame on a white background equals the screenshot, mirrored to rows from the top.
TEST_F(PointRendererFrameGLTest, AScreenshotEqualsTheFrame)
{
    auto renderer = mapOf({0, 0, 10, 10, 5, 5, 3, 7}, {0.0f, 1.0f, 0.5f, 0.7f});
    renderer->_selections[0] = {1};
    renderer->refreshSelectionBuffer(true);
    renderer->_backgroundColor = {{1, 1, 1, 1}};
    QOpenGLFramebufferObject target(200, 200);
    renderer->resize(200, 200, target.handle());
    renderer->render(target.handle());
    const std::vector<unsigned char> frame = framePixels(target);
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    ASSERT_EQ(frame.size(), image.size());
    int differing = 0, coloured = 0;
    for (size_t i = 0; i < image.size(); i += 3) {
        const int d =
            std::max({std::abs(frame[i] - image[i]), std::abs(frame[i + 1] - image[i + 1]),
                      std::abs(frame[i + 2] - image[i + 2])});
        differing += d > 3;
        coloured += image[i] + image[i + 1] + image[i + 2] < 3 * 255;
    }
    // Edge pixels of the mirrored sprites may round the other way; a frame that is not mirrored
    // differs in most of the points' pixels.
    EXPECT_GT(coloured, 150); // three cores of radius 3 and one ringed sprite of radius 5
    EXPECT_LT(differing, coloured / 4);
}

// The rubber band draws on screen only, inside the dragged rectangle.
TEST_F(PointRendererFrameGLTest, TheSelectionRectangleIsDrawnOnScreenOnly)
{
    auto renderer = mapOf({0, 0, 10, 10}, {0.0f, 1.0f});
    renderer->_backgroundColor = {{1, 1, 1, 1}};
    QOpenGLFramebufferObject target(200, 200);
    renderer->resize(200, 200, target.handle());
    renderer->selectRectangle({{40, 40, 120, 100}}, WQM_PointRenderer::ReplaceSelection, 0);
    renderer->showSelectionRectangle(true);
    renderer->render(target.handle());
    const std::vector<unsigned char> frame = framePixels(target);
    // Outline at the left edge (rows from the top: 200 - 1 - y), a faint fill inside, the
    // background outside.
    expectColour(pixel(frame, 200, 40, 199 - 70), {60 / 255.0, 150 / 255.0, 250 / 255.0});
    expectColour(pixel(frame, 200, 80, 199 - 70),
                 over({60 / 255.0, 150 / 255.0, 250 / 255.0}, 0.05, white));
    expectColour(pixel(frame, 200, 20, 199 - 70), white);
    std::vector<unsigned char> image;
    ASSERT_TRUE(renderer->renderScreenshot(WQM_PointRenderer::PointsDrawMode, 200, image));
    EXPECT_EQ(pixel(image, 200, 40, 199 - 70).r, 1.0);
}
