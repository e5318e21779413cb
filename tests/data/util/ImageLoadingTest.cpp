/*
 * Writes a small PNG and reads it back through loadImageAsRgb888 and loadImageRgb, then gives both
 * a path that does not exist. PNG is lossless, so the bytes can be compared exactly.
 */
#include "data/util/ImageLoading.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

TEST(ImageLoadingTest, PixelsArePackedRowByRowWithoutPadding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three pixels per row: nine bytes, which QImage pads to twelve.
    QImage image(3, 2, QImage::Format_ARGB32);
    std::vector<unsigned char> expected{42}; // what the vector held before
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Red follows x, green y and blue both, so swapped channels, rows or columns show up:
            // pixel (2, 1) is 12, 101, 221.
            const int r = 10 + x, g = 100 + y, b = 200 + 10 * x + y;
            image.setPixel(x, y, qRgb(r, g, b));
            expected.insert(expected.end(), {uchar(r), uchar(g), uchar(b)});
        }
    const QString path = QDir(dir.path()).filePath("ramp.png");
    ASSERT_TRUE(image.save(path));

    const QImage rgb = loadImageAsRgb888(path);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb.size(), QSize(3, 2));

    int width = -1, height = -1;
    // The leading 42 must survive: pixels are appended to what the vector holds.
    std::vector<unsigned char> bytes{42};
    loadImageRgb(path.toStdString(), width, height, bytes);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(bytes, expected);
}

TEST(ImageLoadingTest, UnreadableImageGivesNothing)
{
    // Starting at -1 shows that the zeros are written by the call.
    int width = -1, height = -1;
    std::vector<unsigned char> bytes;
    loadImageRgb("/nonexistent/colormap.png", width, height, bytes);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(loadImageAsRgb888("/nonexistent/colormap.png").isNull());
}
