/*
 * Pins the colour table to known viridis entries, then checks how colorFromTable maps a value onto
 * its 256 rows and how colorToHexString prints a colour. Expected colours come from entry(), which
 * reads the same table, so the lookups mean something only if the table itself is right.
 */
#include "data/util/ColorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QColor entry(int i)
{
    return QColor::fromRgbF(viridisTable[i][0], viridisTable[i][1], viridisTable[i][2], 1.0);
}

} // namespace

TEST(ColorHelpersTest, TableIsViridis)
{
    struct Case
    {
        int index;
        float r, g, b;
        const char* hex; // matplotlib's to_hex of the entry
    };
    const Case cases[] = {
        {0, 0.267004f, 0.004874f, 0.329415f, "#440154"},
        {128, 0.127568f, 0.566949f, 0.550556f, "#21918C"},
        {255, 0.993248f, 0.906157f, 0.143936f, "#FDE725"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viridisTable[c.index][0], c.r) << c.index;
        EXPECT_EQ(viridisTable[c.index][1], c.g) << c.index;
        EXPECT_EQ(viridisTable[c.index][2], c.b) << c.index;
        EXPECT_EQ(colorToHexString(entry(c.index)), c.hex);
    }
    // Viridis grows steadily lighter: a slipped or repeated row would break the green ramp.
    for (int i = 1; i < 256; ++i)
        EXPECT_GT(viridisTable[i][1], viridisTable[i - 1][1]) << i;
}

TEST(ColorHelpersTest, ValuesPickTheNearestEntryWithinTheRamp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double value;
        int index;
    };
    // The index is value * 255, rounded and held to 0..255: 0.25 gives 63.75 and so 64, 0.003
    // gives 0.765 and so 1. NaN goes to 0.
    const Case cases[] = {
        {0.0, 0},   {0.5, 128}, // 127.5 lies halfway and rounds up
        {1.0, 255}, {-0.1, 0},    {1.7, 255},  {0.001, 0}, {0.003, 1},
        {0.25, 64}, {1e300, 255}, {-1e300, 0}, {nan, 0},
    };
    for (const Case& c : cases) {
        const QColor color = colorFromTable(c.value);
        EXPECT_EQ(color, entry(c.index)) << c.value;
        EXPECT_EQ(color.alphaF(), 1.0);
    }
    // QColor keeps 16 bits for a channel, so the table value comes back only to within a step of
    // 1/65535.
    EXPECT_NEAR(colorFromTable(0.5).greenF(), 0.566949, 1.0 / 65535);
}

TEST(ColorHelpersTest, HexStringsAreUpperCase)
{
    EXPECT_EQ(colorToHexString(QColor(26, 43, 60)), "#1A2B3C");
    // Alpha 10 leaves no trace in the string.
    EXPECT_EQ(colorToHexString(QColor(255, 255, 255, 10)), "#FFFFFF");
    EXPECT_EQ(colorToHexString(QColor(Qt::black)), "#000000");
}
