// The density chain in a real context: the splatted density against a kernel density computed
// here, the gradient against finite differences of the read-back density, the walks and the
// clusters of separated blobs, and the landscape's pixels.
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "RendererGLFixture.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace {

// Two steps prepare a test: loadMap() provides files and an analysis, makeRenderer() an
// initialised renderer on top of them. The fields are then read back from the textures and
// compared with values worked out on the CPU.
class PointRendererDensityGLTest : public RendererGLTest
{
protected:
    void TearDown() override
    {
        // Users go before what they use: the renderer needs the analysis and the GL context, the
        // analysis the data manager's data. The context is therefore left to the base class at the
        // end.
        renderer.reset();
        analysis.reset();
        delete WQM_DataManager::instance();
        RendererGLTest::TearDown();
    }

    // `files` loaded files of `rows` points each, and a t-SNE map of all their points.
    void loadMap(int files, size_t rows)
    {
        std::vector<derivedfixture::FileSpec> specs;
        for (int f = 0; f < files; ++f)
            specs.push_back(
                {QStringLiteral("f%1.fcs").arg(f), derivedfixture::Matrix(rows, {0.0f})});
        derivedfixture::loadFiles(specs);
        WQM_DataManager::instance()->callback = &ui;
        // A test may load several maps in turn, and the points of the previous one must not stay
        // in the selection.
        selection.points.clear();
        for (int f = 0; f < files; ++f) {
            const std::vector<PointRef> points = derivedfixture::pointsOfFile(int16_t(f), rows);
            // Points are appended file by file. With two files of three rows, points 0 to 2 come
            // from the first file and 3 to 5 from the second.
            selection.points.insert(selection.points.end(), points.begin(), points.end());
        }
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        analysis->initialize(&ui, "Map");
        analysis->setInputSelection(&selection);
        analysis->prepareData();
    }

    // A renderer drawing these coordinates (x y per point) on a side x side view.
    void makeRenderer(const std::vector<float>& positions, unsigned grid = 256, unsigned side = 256)
    {
        renderer = std::make_unique<WQM_PointRenderer>("Map");
        // Everything up to resize() has to precede initialize(), which creates textures and
        // buffers from these values. Changing the grid afterwards means recreating the density
        // framebuffer.
        renderer->_msGridSize = grid;
        renderer->_numPoints = int64_t(positions.size() / 2);
        renderer->_positions = positions;
        renderer->_mvpMatrix = unitSquareMatrix();
        renderer->_analysis = analysis.get();
        renderer->resize(side, side, 0);
        renderer->initialize();
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(renderer->_programsReady);
    }

    // The offscreen image at size x size, RGB, rows as read from the framebuffer.
    bool offscreenImage(int drawMode, int size, std::vector<unsigned char>& image)
    {
        // On failure `image` keeps what it held, so callers have to check the result.
        if (!renderer->renderOffscreen(drawMode, size))
            return false;
        image.assign(size_t(size) * size_t(size) * 3, 0);
        // The screenshot framebuffer is still there after renderOffscreen() returns, which is what
        // makes this read possible.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, renderer->_screenshotFbo);
        gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    std::vector<float> texture(GLuint name, GLenum format, size_t channels)
    {
        // Sized by the renderer's grid, so this only suits textures of grid size. Values come row
        // by row with `channels` floats per texel.
        const size_t n = renderer->_msGridSize;
        std::vector<float> values(n * n * channels);
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, values.data());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return values;
    }

    // The kernel as the renderer stores it, sampled bilinearly with the texture's default
    // (repeating) wrap.
    static double kernelAt(double u, double v)
    {
        const auto value = [](int i, int j) {
            // The remainder of a negative number is negative in C++, so 32 is added before the
            // second one: -1 becomes 31, the texel on the opposite side.
            i = ((i % 32) + 32) % 32;
            j = ((j % 32) + 32) % 32;
            const double r2 = double((i - 16) * (i - 16) + (j - 16) * (j - 16));
            // Rounded to float on purpose, since the texture stores floats and the comparison
            // should carry the same rounding.
            return double(float(1000.0 * std::exp(-r2 / 56.888888888888886) / 178.7217153991111));
        };
        // Texel centres lie at half steps. u = 0.5 gives x = 15.5, which is halfway between texels
        // 15 and 16; u near 0 gives -0.5, so texel -1 takes part and wraps to 31.
        const double x = u * 32.0 - 0.5, y = v * 32.0 - 0.5;
        const int i = int(std::floor(x)), j = int(std::floor(y));
        const double fx = x - i, fy = y - j;
        // The four weights add up to 1, so a point exactly on a texel centre returns that texel's
        // value.
        return (1 - fx) * (1 - fy) * value(i, j) + fx * (1 - fy) * value(i + 1, j) +
               (1 - fx) * fy * value(i, j + 1) + fx * fy * value(i + 1, j + 1);
    }

    // The kernel density at every texel centre from the renderer's normalised positions;
    // `ambiguous` marks texels within a hundredth of a texel of some splat's edge.
    std::vector<double> expectedDensity(const std::vector<bool>& counts,
                                        std::vector<bool>& ambiguous)
    {
        const size_t n = renderer->_msGridSize;
        // A splat is a square with side _sigma around its point, so it reaches half of that to
        // each side.
        const double half = double(renderer->_sigma) / 2.0;
        std::vector<double> density(n * n, 0.0);
        ambiguous.assign(n * n, false);
        const std::vector<float>& p = renderer->_normalizedPositions;
        for (size_t k = 0; k < p.size() / 2; ++k) {
            if (!counts[k])
                continue;
            const double x0 = p[2 * k] - half, y0 = p[2 * k + 1] - half;
            for (size_t j = 0; j < n; ++j)
                for (size_t i = 0; i < n; ++i) {
                    // The centre of the texel, where the rasteriser decides whether a splat covers
                    // it.
                    const double cx = (i + 0.5) / double(n), cy = (j + 0.5) / double(n);
                    // Position inside the splat, running from 0 at its lower edge to 1 at its
                    // upper edge on each axis.
                    const double u = (cx - x0) / (2 * half), v = (cy - y0) / (2 * half);
                    // A hundredth of a texel is 0.01 / n on the map; dividing by the splat's width
                    // turns it into units of u and v.
                    const double edge = 0.01 / double(n) / (2 * half);
                    // So close to an edge, rounding decides whether the card covers the texel. It
                    // is only marked here and may still receive density below; the caller leaves
                    // it out of the comparison.
                    if (std::abs(u) < edge || std::abs(u - 1) < edge || std::abs(v) < edge ||
                        std::abs(v - 1) < edge)
                        ambiguous[i + n * j] = true;
                    if (u > 0 && u < 1 && v > 0 && v < 1)
                        density[i + n * j] += kernelAt(u, v);
                }
        }
        return density;
    }

    // Points spread a little around each centre; point i belongs to blob i % centres.
    static std::vector<float> blobs(const std::vector<std::pair<float, float>>& centres,
                                    size_t perBlob)
    {
        // A fixed seed gives the same points on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
        std::vector<float> positions;
        for (size_t i = 0; i < perBlob * centres.size(); ++i) {
            // Blobs take turns: with two centres the even points go to the first and the odd ones
            // to the second.
            const auto& [x, y] = centres[i % centres.size()];
            positions.push_back(x + jitter(rng));
            positions.push_back(y + jitter(rng));
        }
        return positions;
    }

    RecordingUiInterface ui;
    WQM_DerivedDataPoints selection;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
    std::unique_ptr<WQM_PointRenderer> renderer;
};

} // namespace

TEST_F(PointRendererDensityGLTest, DensityIsTheSumOfTheKernelsOfActiveSamples)
{
    loadMap(2, 3);
    // Three points of sample 0 (two of them overlapping) and three of sample 1.
    makeRenderer({0.0f, 0.0f, 0.5f, 0.45f, 0.53f, 0.5f, 1.0f, 1.0f, 0.2f, 0.8f, 0.55f, 0.5f});
    renderer->setSampleIds({0, 0, 0, 1, 1, 1}, 2);
    // Set by hand next to the ids, so that the density pass heeds the samples.
    renderer->_hasSampleIds = true;
    // First both samples count, then only sample 0.
    for (const std::vector<int32_t>& active : {std::vector<int32_t>{1, 1}, {1, 0}}) {
        renderer->_activeSamples = active;
        // Changing the array alone is not enough; the texture made from it has to be refreshed
        // before the pass runs.
        renderer->updateActiveSampleTexture();
        const std::string printed = printedBy([&] { renderer->computeDensity(); });
        EXPECT_EQ(printed, "");
        std::vector<bool> ambiguous;
        // The last three points belong to sample 1 and count only while it is active.
        std::vector<bool> counts = {true,           true,           true,
                                    active[1] != 0, active[1] != 0, active[1] != 0};
        const std::vector<double> expected = expectedDensity(counts, ambiguous);
        const std::vector<float> got = texture(renderer->_pdfTexture, GL_RED, 1);
        double largest = 0.0, worst = 0.0;
        for (size_t k = 0; k < got.size(); ++k) {
            // The maximum is taken over all texels, also the ambiguous ones, because the
            // renderer's own maximum covers the whole field.
            largest = std::max(largest, double(got[k]));
            if (!ambiguous[k])
                worst = std::max(worst, std::abs(double(got[k]) - expected[k]));
        }
        // Filtering weights of a few bits, summed over two splats.
        EXPECT_LT(worst, 0.05) << "active " << active[1];
        // Found in the same values that were read back, so it has to agree to float precision,
        // unlike the comparison with the computed kernel sum.
        EXPECT_FLOAT_EQ(renderer->_maxDensity, float(largest));
        EXPECT_NEAR(largest, *std::max_element(expected.begin(), expected.end()), 0.05);
        // The inactive sample's corner point at (0.9, 0.9) adds nothing there.
        const size_t corner = 230 + 256 * 230;
        // The centre of texel 230 is 230.5 / 256 = 0.9004, practically on that point. An active
        // sample puts nearly a full kernel peak of about 5.6 there, far above the limit of 1.
        if (active[1] == 0)
            EXPECT_EQ(got[corner], 0.0f);
        else
            EXPECT_GT(got[corner], 1.0f);
    }
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PointRendererDensityGLTest, GradientIsTheCentralDifferenceOfTheDensity)
{
    loadMap(1, 4);
    // The two corner points fix the range at 0 to 1, so 0.4 lands on 0.1 + 0.8 * 0.4 = 0.42. The
    // two points between them overlap and give slopes that are sums of both kernels.
    makeRenderer({0.0f, 0.0f, 0.4f, 0.6f, 0.45f, 0.62f, 1.0f, 1.0f}, 128);
    // The density comes first: the gradient pass reads its texture and scales by the maximum found
    // there.
    renderer->computeDensity();
    renderer->computeGradient();
    const size_t n = 128;
    const std::vector<float> d = texture(renderer->_pdfTexture, GL_RED, 1);
    const std::vector<float> g = texture(renderer->_gradientTexture, GL_RGBA, 4);
    const double scale = 1.0 / double(renderer->_maxDensity);
    const auto at = [&](long i, long j) {
        // Beyond the border the edge texel repeats, so at i = 0 the difference is that of texels 1
        // and 0.
        i = std::clamp(i, 0L, long(n) - 1);
        j = std::clamp(j, 0L, long(n) - 1);
        return double(d[size_t(i) + n * size_t(j)]);
    };
    size_t flat = 0, sloped = 0;
    for (long j = 0; j < long(n); ++j)
        for (long i = 0; i < long(n); ++i) {
            const size_t k = size_t(i) + n * size_t(j);
            double gx = 0, gy = 0;
            // Below a density of 0.001 the pass writes a gradient of exactly zero, hence the exact
            // checks in the other branch.
            if (d[k] >= 0.001f) {
                // The plain difference of the two neighbours divided by the largest density. It is
                // not divided by the distance of two texels, so its size depends on the grid.
                gx = (at(i + 1, j) - at(i - 1, j)) * scale;
                gy = (at(i, j + 1) - at(i, j - 1)) * scale;
                ++sloped;
            } else {
                ++flat;
                ASSERT_EQ(g[4 * k], 0.0f);
                ASSERT_EQ(g[4 * k + 1], 0.0f);
            }
            ASSERT_NEAR(g[4 * k], gx, 1e-4) << i << " " << j;
            ASSERT_NEAR(g[4 * k + 1], gy, 1e-4) << i << " " << j;
        }
    // Both kinds of texel must have occurred, or one of the branches above would have tested
    // nothing.
    EXPECT_GT(flat, 0u);
    EXPECT_GT(sloped, 0u);
}

TEST_F(PointRendererDensityGLTest, SeparatedBlobsGiveOneClusterEach)
{
    const std::vector<std::vector<std::pair<float, float>>> cases = {
        {{0.1f, 0.1f}, {0.9f, 0.85f}},
        {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}},
    };
    for (const auto& centres : cases) {
        const size_t perBlob = 6;
        loadMap(1, perBlob * centres.size());
        makeRenderer(blobs(centres, perBlob));
        // With this on, a single render() runs the whole chain from density to clusters.
        renderer->_onTheFlyClustering = WQM_PointRenderer::OnTheFlyClusteringOn;
        // A framebuffer of the test's own stands in for the one a view would pass in.
        GLuint fbo = 0, colour = 0;
        gl->glGenTextures(1, &colour);
        gl->glBindTexture(GL_TEXTURE_2D, colour);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        gl->glGenFramebuffers(1, &fbo);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ui.clear();
        renderer->render(fbo);
        EXPECT_FALSE(renderer->_densityDirty);
        EXPECT_FALSE(renderer->_clusteringDirty);
        GLint bound = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // The passes bind framebuffers of their own along the way, so render() has to bind its
        // target again.
        EXPECT_EQ(GLuint(bound), fbo);

        // Every texel with density walked all its steps; the others did not move.
        const std::vector<float> d = texture(renderer->_pdfTexture, GL_RED, 1);
        const std::vector<float>& ms = renderer->_meanShiftReadback;
        for (size_t k = 0; k < d.size(); ++k) {
            // The same limit of 0.001 as in the gradient: below it there is no walk and the
            // readback stays zero.
            if (d[k] < 0.001f) {
                ASSERT_EQ(ms[3 * k], 0.0f);
                ASSERT_EQ(ms[3 * k + 2], 0.0f);
            } else if (ms[3 * k] != 0.0f || ms[3 * k + 1] != 0.0f) {
                // The third value marks a walk that was carried to its end. It is checked only
                // where the end point differs from (0, 0), the value that stands for no walk.
                ASSERT_EQ(ms[3 * k + 2], 1.0f);
            }
        }

        WQM_DerivedDataClusters* set = renderer->_clusterSet;
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->name(), "Map - Density-based Clustering");
        // Fatal, because the loops below index the set by the expected number of clusters.
        ASSERT_EQ(set->clusterCount(), int32_t(centres.size()));
        // Cluster numbers follow the point order, and point i lies in blob i % blobs.
        for (size_t c = 0; c < centres.size(); ++c) {
            std::vector<int32_t> expected;
            // Steps from one point of a blob to the next: with two blobs, c = 0 collects 0, 2,
            // ..., 10 and c = 1 collects 1, 3, ..., 11. Point c is the first of blob c, which is
            // why cluster and blob numbers agree.
            for (size_t i = c; i < perBlob * centres.size(); i += centres.size())
                expected.push_back(int32_t(i));
            EXPECT_EQ(set->memberIndices[c], expected);
            EXPECT_EQ(set->clusterName(int32_t(c)),
                      "Map - Density-based Clustering " + std::to_string(c + 1));
        }
        ASSERT_EQ(renderer->_clusterCentres.size(), 2 * centres.size());
        // Each centre is the density maximum of its blob, within the walk's last steps.
        const std::vector<float>& p = renderer->_normalizedPositions;
        for (size_t c = 0; c < centres.size(); ++c) {
            // The mean of the blob's normalised positions serves as an estimate of its density
            // maximum; the tolerance of 0.02 covers the difference.
            double mx = 0, my = 0;
            for (size_t i = c; i < perBlob * centres.size(); i += centres.size()) {
                mx += p[2 * i] / double(perBlob);
                my += p[2 * i + 1] / double(perBlob);
            }
            EXPECT_NEAR(renderer->_clusterCentres[2 * c], mx, 0.02);
            EXPECT_NEAR(renderer->_clusterCentres[2 * c + 1], my, 0.02);
        }
        // The cluster-id texture holds the ids the points are drawn with.
        std::vector<int32_t> ids(256 * 256);
        gl->glBindTexture(GL_TEXTURE_2D, renderer->_clusterIdTexture);
        gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_INT, ids.data());
        EXPECT_EQ(ids, renderer->_texelClusterIds);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        // Unbound before it is deleted, together with the texture attached to it.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &fbo);
        gl->glDeleteTextures(1, &colour);
        // Released in every round, renderer first, so that neither refers to the old selection
        // when loadMap() refills it.
        renderer.reset();
        analysis.reset();
    }
}

TEST_F(PointRendererDensityGLTest, TheClusterAnnouncementLeavesTheRendererContextCurrent)
{
    loadMap(1, 2);
    makeRenderer({0.0f, 0.0f, 1.0f, 1.0f}, 64);
    renderer->_meanShiftReadback.assign(64 * 64 * 3, 0.0f);
    // Only texel (0, 0) gets an end point, (0.2, 0.2). It is enough for the clustering to have a
    // mode without running the passes before it.
    renderer->_meanShiftReadback[0] = 0.2f;
    renderer->_meanShiftReadback[1] = 0.2f;
    QOpenGLContext other;
    other.setFormat(context.format());
    ASSERT_TRUE(other.create());
    QOffscreenSurface otherSurface;
    otherSurface.setFormat(other.format());
    otherSurface.create();
    int announcements = 0;
    // Plays a user interface that draws something of its own during a notification and leaves its
    // context current.
    ui.onCall = [&](const UiCall&) {
        ++announcements;
        other.makeCurrent(&otherSurface);
    };
    renderer->clusterModes();
    // The handler holds references to local variables, so it is removed before they go out of
    // scope.
    ui.onCall = nullptr;
    // Without at least one call the context was never taken away and the two checks below would
    // prove nothing.
    EXPECT_GT(announcements, 0);
    EXPECT_EQ(QOpenGLContext::currentContext(), &context);
    // A context can be current on the wrong surface, so the surface is compared as well.
    EXPECT_EQ(context.surface(), &surface);
}

TEST_F(PointRendererDensityGLTest, LandscapeShowsBandsCentresAndTheBackground)
{
    loadMap(1, 6);
    // One blob in the map's upper left; the two far points only set the map's range.
    makeRenderer({0.0f, 0.0f, 0.2f, 0.8f, 0.21f, 0.8f, 0.2f, 0.81f, 0.19f, 0.8f, 1.0f, 1.0f});
    // Set before the colour map texture is created, because the mode decides which map goes into
    // it.
    renderer->_drawMode = WQM_PointRenderer::DensityLandscapeDrawMode;
    renderer->createColormapTexture();
    std::vector<unsigned char> colormap(200 * 3);
    gl->glBindTexture(GL_TEXTURE_1D, renderer->_colormapTexture);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glGetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_UNSIGNED_BYTE, colormap.data());
    // The last of the 200 texels, starting at byte 597, is the colour of the highest density.
    const unsigned char* top = &colormap[199 * 3];

    renderer->computeDensity();
    const std::vector<float> d = texture(renderer->_pdfTexture, GL_RED, 1);
    const size_t peak = size_t(std::max_element(d.begin(), d.end()) - d.begin());
    // Splits the index into column and row. The blob around (0.2, 0.8) is normalised to about
    // (0.26, 0.74), so the peak is expected near column 66 and row 189.
    const size_t pi = peak % 256, pj = peak / 256;
    // Offscreen rows run from the top of the map down.
    const auto pixel = [](const std::vector<unsigned char>& image, size_t i, size_t j) {
        // Row j of the map is row 255 - j of the image: the map's bottom row 0 is the last one.
        // Image and grid both have 256 texels a side, so one pixel shows one texel.
        return &image[3 * (i + 256 * (255 - j))];
    };
    // Smooth or in bands, the peak has to take the top colour of the map.
    for (int discrete : {0, 1}) {
        renderer->_densityColormapDiscrete = discrete;
        std::vector<unsigned char> image;
        ASSERT_TRUE(offscreenImage(3, 256, image));
        const unsigned char* atPeak = pixel(image, pi, pj);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(atPeak[c], top[c], 2) << "discrete " << discrete;
        // Far from every point the landscape is transparent over the white background.
        const unsigned char* empty = pixel(image, 200, 30);
        // Texel (200, 30) is about (0.78, 0.12) on the map, away from the blob and from both
        // corner points.
        EXPECT_EQ(std::vector<int>(empty, empty + 3), std::vector<int>(3, 255));
        // Left half and upper half, as the blob was placed. A mix-up of the axes would put the
        // peak elsewhere.
        EXPECT_GT(pi, 0u);
        EXPECT_LT(pi, 128u);
        EXPECT_GT(pj, 128u);
    }

    // After a clustering its centre is a dark disc on the peak.
    renderer->_onTheFlyClustering = WQM_PointRenderer::OnTheFlyClusteringOn;
    // Builds on the density computed above. The gradient steers the walks, and computeMeanShift()
    // goes on to group them, so the clusters are up to date afterwards.
    renderer->computeGradient();
    renderer->computeMeanShift();
    ASSERT_FALSE(renderer->_clusteringDirty);
    // The corner points are clusters 0 and 2, the blob (from point 1 on) cluster 1.
    ASSERT_EQ(renderer->_clusterCentres.size(), 6u);
    std::vector<unsigned char> image;
    ASSERT_TRUE(offscreenImage(3, 256, image));
    // Centres are stored as x y pairs, so cluster 1 starts at index 2. Multiplying by 256 turns
    // 0.26 into 66.56 and thus pixel 66.
    const size_t ci = size_t(renderer->_clusterCentres[2] * 256);
    const size_t cj = size_t(renderer->_clusterCentres[3] * 256);
    EXPECT_NEAR(double(ci), double(pi), 2.0);
    EXPECT_NEAR(double(cj), double(pj), 2.0);
    const unsigned char* disc = pixel(image, ci, cj);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(disc[c], 26, 3);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PointRendererDensityGLTest, AnotherGridSizeRecreatesTheFieldsAtThatSize)
{
    loadMap(1, 2);
    makeRenderer({0.0f, 0.0f, 1.0f, 1.0f});
    renderer->_msGridSize = 128;
    // The old fields go before new ones are made; the changed grid size takes effect only through
    // the second call.
    renderer->deleteDensityFramebuffer();
    renderer->createDensityFramebuffer();
    for (GLuint name : {renderer->_pdfTexture, renderer->_gradientTexture,
                        renderer->_meanShiftTexture, renderer->_clusterIdTexture}) {
        GLint width = 0, height = 0;
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 128);
        EXPECT_EQ(height, 128);
    }
    for (GLuint fbo : {renderer->_densityFbo, renderer->_gradientFbo, renderer->_meanShiftFbo}) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        EXPECT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer->computeDensity();
    // Even a single kernel peaks at about 5.6, so a maximum above 1 shows that the splats reached
    // the new texture.
    EXPECT_GT(renderer->_maxDensity, 1.0f);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Every pass of the chain names the renderer as the source of a GL error it reads.
TEST_F(PointRendererDensityGLTest, ThePassesReportErrorsAsTheRenderer)
{
    loadMap(1, 2);
    makeRenderer({0.0f, 0.0f, 1.0f, 1.0f});
    // In the order of the chain, as each pass reads what the one before it wrote.
    const std::vector<std::pair<const char*, std::function<void()>>> passes = {
        {"density", [&] { renderer->computeDensity(); }},
        {"gradient", [&] { renderer->computeGradient(); }},
        {"mean shift", [&] { renderer->computeMeanShift(); }},
        {"landscape", [&] { renderer->drawDensity(0); }}};
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        gl->glEnable(0x1234); // GL_INVALID_ENUM, pending when the pass starts
        const std::string printed = printedBy(pass);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the output begins with the error and the renderer's name.
        EXPECT_EQ(printed.rfind("GL_INVALID_ENUM\nWQM_PointRenderer\n", 0), 0u) << printed;
        // The pass has to take the pending error off, or the next one would report it again.
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(PointRendererDensityGLTest, ClusterThumbnailsClusterAnOutOfDateMapFirst)
{
    loadMap(1, 8);
    makeRenderer(blobs({{0.1f, 0.1f}, {0.9f, 0.9f}}, 4));
    // Nothing has been computed so far, so the thumbnails cannot rely on existing clusters.
    ASSERT_TRUE(renderer->_clusteringDirty);
    const std::string printed = printedBy([&] { renderer->renderClusterThumbnails(); });
    // Error names begin with GL_, so their absence means that no pass reported one.
    EXPECT_EQ(printed.find("GL_"), std::string::npos) << printed;
    EXPECT_FALSE(renderer->_clusteringDirty);
    EXPECT_FALSE(renderer->_densityDirty);
    ASSERT_NE(renderer->_clusterSet, nullptr);
    // One cluster per blob, which shows that the whole chain ran and not just the flags were
    // cleared.
    EXPECT_EQ(renderer->_clusterSet->clusterCount(), 2);
    // The display settings come back.
    EXPECT_EQ(renderer->_advancedMode, WQM_PointRenderer::ValueColoursMode);
    EXPECT_FLOAT_EQ(renderer->_pointSize, 0.011f);
}
