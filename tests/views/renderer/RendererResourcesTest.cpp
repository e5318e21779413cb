#include "views/renderer/RendererResources.h"
#include "data/util/ColorHelpers.h"
#include "data/util/ImageLoading.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage colormapImage(const QString& fileName)
{
    initRendererResources();
    return loadImageAsRgb888(QStringLiteral(":/colormaps/") + fileName);
}

int maxChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// The strip, the panel button and its discrete form of each map exist at their sizes and show the
// same map: the button's top row is the strip's high end, its bottom row the low end.
TEST(RendererResourcesTest, EveryColormapHasItsThreeImages)
{
    EXPECT_TRUE(colormapName(-1).isEmpty());
    EXPECT_TRUE(colormapName(colormapCount).isEmpty());
    for (int i = 0; i < colormapCount; ++i) {
        const QString name = colormapName(i);
        SCOPED_TRACE(name.toStdString());
        const QImage strip = colormapImage(name + ".png");
        const QImage button = colormapImage(name + "_vert.png");
        const QImage discrete = colormapImage(name + "_vert_disc.png");
        ASSERT_EQ(strip.size(), QSize(200, 1));
        ASSERT_EQ(button.size(), QSize(24, 168));
        ASSERT_EQ(discrete.size(), QSize(24, 168));

        EXPECT_EQ(button.pixel(0, 0), strip.pixel(199, 0));
        EXPECT_EQ(button.pixel(23, 167), strip.pixel(0, 0));
        EXPECT_EQ(discrete.pixel(0, 0), strip.pixel(199, 0));
        EXPECT_EQ(discrete.pixel(0, 167), strip.pixel(0, 0));

        // Eleven flat steps at most (banded maps have fewer colours of their own).
        QSet<QRgb> steps;
        for (int y = 0; y < discrete.height(); ++y)
            steps.insert(discrete.pixel(12, y));
        EXPECT_LE(steps.size(), 11);
        EXPECT_GE(steps.size(), 3);
    }
}

TEST(RendererResourcesTest, ContinuousMapsHaveElevenDiscreteSteps)
{
    for (const char* name : {"Spectral", "Viridis", "Reds"}) {
        SCOPED_TRACE(name);
        const QImage discrete = colormapImage(QString::fromLatin1(name) + "_vert_disc.png");
        QSet<QRgb> steps;
        for (int y = 0; y < discrete.height(); ++y)
            steps.insert(discrete.pixel(0, y));
        EXPECT_EQ(steps.size(), 11);
    }
}

// The map's Viridis is the same ramp that colours numeric meta-data labels.
TEST(RendererResourcesTest, ViridisMatchesTheLabelRamp)
{
    const QImage strip = colormapImage("Viridis.png");
    for (int x : {0, 100, 199}) {
        SCOPED_TRACE(x);
        EXPECT_LE(maxChannelDifference(strip.pixel(x, 0), colorFromTable(x / 199.0).rgb()), 2);
    }
}

// The renderer keeps a strip as 600 packed bytes.
TEST(RendererResourcesTest, StripsLoadAsPackedRgbBytes)
{
    initRendererResources();
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
    loadImageRgb(":/colormaps/Spectral.png", width, height, bytes);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(bytes.size(), 600u);
}
