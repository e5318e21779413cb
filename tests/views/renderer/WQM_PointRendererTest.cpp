/*
 * Checks the renderer's plain state without drawing anything or calling initialize(). The
 * constructor fills the fields with defaults and colour maps, then lets the slider settings of an
 * ini file replace some of them. The settings directory is shared state, so it must be set before
 * a renderer is constructed. Resizing needs only the numbers handed to it.
 */
#include "views/renderer/WQM_PointRenderer.h"
#include "data/settings/UI_Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PointRendererTest, ConstructionTakesTheDefaultsAndLoadsTheColormaps)
{
    WQM_PointRenderer renderer("Overview");
    EXPECT_EQ(renderer._analysisName, "Overview");
    ASSERT_EQ(renderer._colormaps.size(), 15u);
    // 600 bytes are 200 colours of three channels each.
    for (const auto& colormap : renderer._colormaps)
        EXPECT_EQ(colormap.size(), 600u);
    EXPECT_EQ(renderer._texelClusterIds.size(), 65536u);
    EXPECT_EQ(renderer._texelModes.size(), 65536u);
    EXPECT_EQ(renderer._pointColormap, 6);
    EXPECT_EQ(renderer._densityColormap, 0);
    EXPECT_FLOAT_EQ(renderer._pointSize, 0.011f);
    EXPECT_FLOAT_EQ(renderer._pointOpacity, 0.6f);
    EXPECT_FLOAT_EQ(renderer._haloSize, 0.4f);
    EXPECT_FALSE(renderer._hideSelection);
    EXPECT_EQ(renderer._viewSide, 100u);
    EXPECT_EQ(renderer._maxScreenshotSize, 4096u);
    EXPECT_EQ(renderer._vao, 0u);
    EXPECT_EQ(renderer._programSimplePointsMarkers, nullptr);
    // All three start out of date, so nothing computed is taken as present before its first use.
    EXPECT_TRUE(renderer._densityDirty && renderer._clusteringDirty && renderer._pickingDirty);
}

TEST(PointRendererTest, SliderSettingsComeFromTheIniFile)
{
    struct Case
    {
        // Null means that no ini file is written for the case.
        const char* text;
        float pointSize, opacity, halo;
        bool hide;
    };
    // The file holds integers: pointSize counts in 1/10000 (150 gives 0.015), pointOpacity and
    // haloSize in 1/100 (35 gives 0.35, -40 gives -0.4). For hideSelection, 2 counts as true as
    // well.
    const Case cases[] = {
        {"[sliderSettings]\npointSize=150\npointOpacity=35\nhaloSize=-40\nhideSelection=2\n",
         0.015f, 0.35f, -0.4f, true},
        {"[sliderSettings]\nhaloSize=10\nhideSelection=0\n", 0.011f, 0.6f, 0.1f, false},
        // Keys of another group and values that are no integers keep the defaults.
        {"[other]\npointSize=150\n[sliderSettings]\npointOpacity=lots\n", 0.011f, 0.6f, 0.4f,
         false},
        {nullptr, 0.011f, 0.6f, 0.4f, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        // The directory serves all cases, so the "no file" case would otherwise read the file of
        // the case before it.
        QFile::remove(dir.filePath("Veltrano.ini"));
        if (c.text) {
            // The file closes at the end of this block, which flushes the text before the
            // constructor reads it.
            QFile file(dir.filePath("Veltrano.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        setIniSettingsDirectory(dir.path());
        WQM_PointRenderer renderer("map");
        setIniSettingsDirectory(QString());
        EXPECT_FLOAT_EQ(renderer._pointSize, c.pointSize);
        EXPECT_FLOAT_EQ(renderer._pointOpacity, c.opacity);
        EXPECT_FLOAT_EQ(renderer._haloSize, c.halo);
        EXPECT_EQ(renderer._hideSelection, c.hide);
    }
}

TEST(PointRendererTest, ResizeKeepsTheFirstFramebufferAsDefault)
{
    WQM_PointRenderer renderer("map");
    renderer._pickingDirty = false;
    // The view side is the shorter edge, min(1000, 600) = 600, and the aspect ratio is width over
    // height, 1000 / 600 = 1.667.
    renderer.resize(1000, 600, 7);
    EXPECT_EQ(renderer._viewSide, 600u);
    EXPECT_NEAR(renderer._aspectRatio, 1.667f, 0.001f);
    EXPECT_TRUE(renderer._pickingDirty);
    EXPECT_EQ(renderer._currentFbo, 7u);
    EXPECT_EQ(renderer._defaultFbo, 7u);
    renderer.resize(300, 500, 9);
    EXPECT_EQ(renderer._currentFbo, 9u);
    EXPECT_EQ(renderer._defaultFbo, 7u);
    EXPECT_EQ(renderer._viewSide, 300u);
}
