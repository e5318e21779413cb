/*
 * Drives the renderer in a GL context and reads its buffers, textures and images back. Data
 * reaches it either directly through bindData() or through an analysis given to setAnalysis(), and
 * the tests check which selections, spans and dirty flags survive such a change. Rendered images
 * travel the other way, into an analysis that records them. GL objects exist only after
 * initialize(), so each test calls it before binding or drawing. The renderer keeps plain pointers
 * to analyses and clusters, which therefore have to outlive their use.
 */
#include "DerivedDataFixture.h"
#include "RendererGLFixture.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_Analysis.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <gtest/gtest.h>

namespace {

// An analysis that only takes images.
class ImageAnalysis : public WQM_Analysis
{
public:
    // The tests here need no clusters, so null is enough to satisfy the interface.
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>>, std::string) override
    {
        return nullptr;
    }
    // Copies the pixels, so that they can be checked after the renderer has let go of its images.
    // A null image becomes an empty vector rather than being left out, which keeps each index tied
    // to its size.
    void setRenderedImages(std::vector<std::vector<unsigned char>*> images) override
    {
        received.clear();
        for (const auto* image : images)
            received.push_back(image ? *image : std::vector<unsigned char>());
    }
    // The images of the latest call only, in the order they were handed over.
    std::vector<std::vector<unsigned char>> received;
};

// Deletes the shared data manager after each test, so that files loaded by one test do not reach
// the next. This happens before the base class takes its own state down.
class PointRendererBindingGLTest : public RendererGLTest
{
protected:
    void TearDown() override
    {
        delete WQM_DataManager::instance();
        RendererGLTest::TearDown();
    }
};

} // namespace

// Binds the same three points again and again, changing one input at a time, to show which change
// clears the selection flags.
TEST_F(PointRendererBindingGLTest, RebindingKeepsTheFlagsUnlessSomethingChanged)
{
    WQM_PointRenderer renderer("map");
    renderer.initialize();
    std::vector<float> embedding = {0, 0, 1, 1, 2, 2};
    std::vector<int32_t> samples = {0, 0, 0};
    WQM_VirtualDataContainer container;
    renderer.bindData(&embedding, &container, 3, 2, &samples);
    EXPECT_EQ(renderer._numPoints, 3);
    // The data range 0..2 is fitted to 0.1..0.9 on both axes: coordinate 1 lands at 0.1 + 0.8 x 1
    // / 2 = 0.5.
    EXPECT_EQ(readBuffer<float>(renderer._positionBuffer, 6),
              (std::vector<float>{0.1f, 0.1f, 0.5f, 0.5f, 0.9f, 0.9f}));
    const std::vector<int16_t> flags = {1, 0, 1};
    renderer.setSelectionFlags(&flags, false, 0);
    // The flags hold one entry per point, the selection list holds the indices of the set ones:
    // {1, 0, 1} becomes {0, 2}.
    EXPECT_EQ(renderer._selections[0], (PointSelection{0, 2}));
    EXPECT_EQ(readBuffer<int16_t>(renderer._selectionBuffer, 3), (std::vector<int16_t>{1, 0, 1}));

    // The same values again: flags and codes stay.
    std::vector<float> same = embedding;
    // The copy lies at another address, so it is the values that decide whether the data counts as
    // changed, not the pointer.
    renderer.bindData(&same, &container, 3, 2, &samples);
    EXPECT_EQ(renderer._selectionFlags[0], flags);
    EXPECT_EQ(readBuffer<int16_t>(renderer._selectionBuffer, 3), (std::vector<int16_t>{1, 0, 1}));

    // One coordinate moved: the flags clear, the selection list is left as it is.
    same[3] = 1.5f;
    // Entry 3 is the y coordinate of point 1, which moves from 1 to 1.5.
    renderer.bindData(&same, &container, 3, 2, &samples);
    EXPECT_EQ(renderer._selectionFlags[0], (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(renderer._selections[0], (PointSelection{0, 2}));
    EXPECT_EQ(readBuffer<int16_t>(renderer._selectionBuffer, 3), (std::vector<int16_t>{0, 0, 0}));

    // Changed sample ids clear them too.
    renderer.setSelectionFlags(&flags, false, 0);
    std::vector<int32_t> otherSamples = {0, 1, 0};
    // The flags were set again just before and the coordinates equal those of the last binding, so
    // only the differing sample id of point 1 can clear them.
    renderer.bindData(&same, &container, 3, 2, &otherSamples);
    EXPECT_EQ(renderer._selectionFlags[0], (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(readBuffer<int32_t>(renderer._sampleIdBuffer, 3), otherSamples);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Follows the value spans of each marker from the loaded file into the renderer, with two markers
// first and then one more than the file has.
TEST_F(PointRendererBindingGLTest, SpansFollowTheDataAndGrowWithTheMarkers)
{
    using namespace derivedfixture;
    WQM_DataManager* manager = loadFiles({{"a", {{0.5f, -1.0f}, {2.0f, 7.0f}, {1.0f, 3.0f}}}});
    WQM_DerivedDataPoints* all = manager->getDerivedDataPoints("All Points", true);
    all->setPoints("All Points", pointsOfFile(0, 3));
    WQM_VirtualDataContainer container;
    container.owner = manager;
    container.points = pointsOfFile(0, 3);
    std::vector<float> embedding = {0, 0, 1, 1, 2, 2};

    WQM_PointRenderer renderer("map");
    renderer.initialize();
    // Set before binding, because bindData() uploads the values of the active marker: here the
    // second column, -1, 7 and 3.
    renderer._activeMarker = 1;
    renderer.bindData(&embedding, &container, 3, 2, nullptr);
    ASSERT_EQ(renderer._markerSpans.size(), 2u);
    // The data's range, widened to include 0; the limits always include [0, 5].
    EXPECT_EQ(renderer._markerSpans[0], (std::pair<float, float>{0.0f, 2.0f}));
    EXPECT_EQ(renderer._markerSpanLimits[0], (std::pair<float, float>{0.0f, 5.0f}));
    // Marker 1 has values -1..7, which contain both 0 and [0, 5], so span and limits are the plain
    // data range.
    EXPECT_EQ(renderer._markerSpans[1], (std::pair<float, float>{-1.0f, 7.0f}));
    EXPECT_EQ(renderer._markerSpanLimits[1], (std::pair<float, float>{-1.0f, 7.0f}));
    EXPECT_EQ(readBuffer<float>(renderer._markerBuffer, 3),
              (std::vector<float>{-1.0f, 7.0f, 3.0f}));

    // A marker beyond the loaded dimensions (added later) still has a span to draw with.
    renderer._activeMarker = 2;
    renderer.bindData(&embedding, &container, 3, 3, nullptr);
    // The marker count passed in, 3, sizes both vectors, not the two columns of the file. The
    // active marker 2 is a valid index only because of that.
    ASSERT_EQ(renderer._markerSpans.size(), 3u);
    ASSERT_EQ(renderer._markerSpanLimits.size(), 3u);
    renderer._mvpMatrix = unitSquareMatrix();
    renderer.drawPoints(0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Another analysis gets none of the previous one's selections, clusters or flag arrays.
TEST_F(PointRendererBindingGLTest, AnotherAnalysisDropsThePreviousSelections)
{
    // Declared before the renderer, so that they are destroyed after it and its pointers to them
    // stay valid throughout.
    ImageAnalysis first, second;
    WQM_DerivedDataClusters clusters;
    WQM_PointRenderer renderer("map");
    renderer.initialize();
    renderer.setAnalysis(&first, 0);
    renderer._selections[0] = {1, 2};
    renderer._clusterSet = &clusters;
    // Lowered by hand, so that finding it raised after the switch proves that the switch did it.
    renderer._clusteringDirty = false;
    const std::vector<int16_t> flags = {1};
    renderer._selectionFlagSources[1] = &flags;
    // Setting the same analysis again is no change and keeps the clusters.
    renderer.setAnalysis(&first, 0);
    EXPECT_EQ(renderer._clusterSet, &clusters);
    renderer.setAnalysis(&second, 0);
    EXPECT_EQ(renderer._analysis, &second);
    EXPECT_EQ(renderer._clusterSet, nullptr);
    EXPECT_TRUE(renderer._clusteringDirty);
    EXPECT_TRUE(renderer._selections[0].empty());
    EXPECT_EQ(renderer._selectionFlagSources[1], nullptr);
    renderer.setDrawMode(WQM_PointRenderer::DensityLandscapeDrawMode);
    EXPECT_EQ(renderer._drawMode, WQM_PointRenderer::DensityLandscapeDrawMode);
}

TEST_F(PointRendererBindingGLTest, ActiveSamplesAndDarkMode)
{
    ImageAnalysis analysis;
    analysis.type = WQM_Analysis::Tsne;
    WQM_PointRenderer renderer("map");
    renderer._activeSamples = {1, 1, 1};
    renderer.initialize();
    // Assigned directly rather than through setAnalysis(), so no data is bound and the flags
    // lowered next stay low until the samples change.
    renderer._analysis = &analysis;
    renderer._densityDirty = renderer._pickingDirty = renderer._clusteringDirty = false;
    renderer._activeSampleBits = {true, true, true};
    // One of three samples goes off: density and picking depend on which points show and go out of
    // date, while the clustering is kept as long as the list has the same length.
    renderer.setActiveSamples({true, false, true}, false);
    EXPECT_EQ(renderer._activeSamples, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_TRUE(renderer._densityDirty && renderer._pickingDirty);
    EXPECT_FALSE(renderer._clusteringDirty);
    // glGetTexImage writes the whole level, so the vector must be as long as the texture is wide.
    // The -1 is neither on nor off and would reveal an entry that was not written.
    std::vector<int32_t> active(3, -1);
    gl->glBindTexture(GL_TEXTURE_1D, renderer._activeSampleTexture);
    gl->glGetTexImage(GL_TEXTURE_1D, 0, GL_RED_INTEGER, GL_INT, active.data());
    EXPECT_EQ(active, (std::vector<int32_t>{1, 0, 1}));
    // Two samples instead of three: a list of another length puts the clustering out of date too.
    renderer.setActiveSamples({true, true}, false);
    EXPECT_TRUE(renderer._clusteringDirty);

    renderer.setDarkMode(true);
    EXPECT_FLOAT_EQ(renderer._backgroundColor[0], 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(renderer._backgroundColor[3], 1.0f);
    renderer.setDarkMode(false);
    EXPECT_FLOAT_EQ(renderer._backgroundColor[2], 252.0f / 255.0f);
}

// A two-dimensional plot binds its two values per point as the map's positions.
TEST_F(PointRendererBindingGLTest, APlotBindsItsValuesAsPositions)
{
    WQM_2DPlotAnalysis plot(false);
    // The pairs are (0, 0), (4, 2) and (2, 4). With a range of 0..4 on both axes a value v lands
    // at 0.1 + 0.2 x v, so 4 gives 0.9 and 2 gives 0.5.
    plot.values = {0, 0, 4, 2, 2, 4};
    plot.pointCount = 3;
    plot.pointFiles = {0, 0, 0};
    WQM_PointRenderer renderer("plot");
    renderer.initialize();
    renderer.setAnalysis(&plot, 2);
    EXPECT_EQ(renderer._numPoints, 3);
    EXPECT_EQ(readBuffer<float>(renderer._positionBuffer, 6),
              (std::vector<float>{0.1f, 0.1f, 0.9f, 0.5f, 0.5f, 0.9f}));
    EXPECT_TRUE(renderer._hasSampleIds);
}

// Three thumbnails in value colours with their own styles; the map's style comes back unchanged.
TEST_F(PointRendererBindingGLTest, ThumbnailsReachTheAnalysisAtThreeSizes)
{
    ImageAnalysis analysis;
    WQM_PointRenderer renderer("map");
    renderer._activeSamples = {1};
    renderer.initialize();
    renderer.setAnalysis(&analysis, 0);
    std::vector<float> embedding = {0, 0, 10, 10};
    WQM_VirtualDataContainer container;
    // No marker columns and no sample ids are bound; the values to colour by are uploaded by hand
    // below.
    renderer.bindData(&embedding, &container, 2, 0, nullptr);
    renderer._mvpMatrix = unitSquareMatrix();
    renderer._activeMarker = WQM_PointRenderer::CustomValuesMarker;
    renderer._customSpanHigh = 1.0f;
    renderer.refreshMarkerBuffer({0.0f, 1.0f});
    // Mode, size, opacity and halo are set to values that differ from the defaults, so a style
    // reset to defaults instead of restored would be noticed.
    renderer._advancedMode = WQM_PointRenderer::InvertedDensityMode;
    renderer._pointSize = 0.02f;
    renderer._pointOpacity = 0.5f;
    renderer._haloSize = -0.3f;
    renderer.renderThumbnails();
    EXPECT_EQ(renderer._advancedMode, WQM_PointRenderer::InvertedDensityMode);
    EXPECT_FLOAT_EQ(renderer._pointSize, 0.02f);
    EXPECT_FLOAT_EQ(renderer._pointOpacity, 0.5f);
    EXPECT_FLOAT_EQ(renderer._haloSize, -0.3f);
    ASSERT_EQ(analysis.received.size(), 3u);
    // Largest first, the order in which the analysis receives them.
    const int sides[3] = {768, 384, 192};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sides[i]);
        const int side = sides[i];
        const auto& image = analysis.received[size_t(i)];
        ASSERT_EQ(image.size(), size_t(side) * size_t(side) * 3);
        // Point 1 at map (0.9, 0.9) lies near the top right; the corner is background.
        const size_t at = (size_t(0.1 * side) * size_t(side) + size_t(0.9 * side)) * 3;
        // Rows count from the top, so height 0.9 is row 0.1 x side. For side 768 that is row 76
        // and column 691, so the index is (76 x 768 + 691) x 3 = 177177. The sum is taken in int
        // and does not wrap at 255; 3 x 255 means white.
        EXPECT_NE(image[at] + image[at + 1] + image[at + 2], 3 * 255);
        EXPECT_EQ(image[0] + image[1] + image[2], 3 * 255);
    }
    // The images' target goes with them.
    EXPECT_EQ(renderer._screenshotFbo, 0u);

    // Too large for the screenshot target: skipped, handed on empty, nothing else drawn.
    renderer._maxScreenshotSize = 512;
    // With a limit of 512 the 768 image is left out, while 384 and 192 still fit.
    renderer.renderThumbnails();
    ASSERT_EQ(analysis.received.size(), 3u);
    EXPECT_TRUE(analysis.received[0].empty());
    EXPECT_EQ(analysis.received[1].size(), 384u * 384u * 3u);
    // Filled beforehand to show that a refused screenshot leaves the caller's vector untouched.
    std::vector<unsigned char> image = {1, 2, 3};
    EXPECT_FALSE(renderer.renderScreenshot(WQM_PointRenderer::PointsDrawMode, 1024, image));
    EXPECT_EQ(image, (std::vector<unsigned char>{1, 2, 3}));
}

// A picture larger than the GL can hold is refused: nothing is drawn in its place, no target is
// left behind, and the caller learns it.
TEST_F(PointRendererBindingGLTest, APictureBeyondTheGLsLimitIsRefused)
{
    WQM_PointRenderer renderer("map");
    renderer.initialize();
    GLint limit = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // The renderer's own limit is lifted above that of the GL, so that its own size check lets the
    // request through and the GL's limit has to stop it.
    renderer._maxScreenshotSize = unsigned(limit) + 1;
    std::vector<unsigned char> image;
    EXPECT_FALSE(renderer.renderScreenshot(WQM_PointRenderer::PointsDrawMode, limit + 1, image));
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(renderer.renderOffscreen(WQM_PointRenderer::PointsDrawMode, limit + 1));
    EXPECT_EQ(renderer._screenshotFbo, 0u);
    // The refusal must not leave a GL error pending either, since a later glGetError() would
    // report it in the wrong place.
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    // One that fits is rendered, and its target released with the picture.
    EXPECT_TRUE(renderer.renderScreenshot(WQM_PointRenderer::PointsDrawMode, 64, image));
    EXPECT_EQ(image.size(), 64u * 64u * 3u);
    EXPECT_EQ(renderer._screenshotFbo, 0u);
    EXPECT_EQ(renderer._screenshotTexture, 0u);
    renderer.releaseGL();
}
