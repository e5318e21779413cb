/*
 * Checks rounding to a number of decimals and the fixed six-decimal text of doubles and floats.
 * The cases stress halves, tiny negatives, powers of ten outside the range of double and a global
 * locale with other separators.
 */
#include "data/util/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

TEST(NumberFormatTest, RoundToDecimalsRoundsHalvesUpwards)
{
    struct Case
    {
        double x;
        int n;
        float expected;
    };
    // A negative n rounds left of the point: 1250 with -2 becomes 12.5, then 13, then 1300, while
    // -1250 goes through -12.5 to -12. With n = -400 nothing is left but 0.
    const Case cases[] = {
        {2.345, 2, 2.35f},
        {-0.5, 2, -0.5f},
        {0.125, 2, 0.13f},
        {-0.125, 2, -0.12f}, // halves go towards +infinity, also below zero
        {2.5, 0, 3.0f},
        {-2.5, 0, -2.0f},
        {-2.51, 0, -3.0f},
        {1234.0, -2, 1200.0f},
        {1250.0, -2, 1300.0f},
        {-1250.0, -2, -1200.0f},
        {0.987654321, 9, 0.987654321f},
        {123456789.0, 2, 123456789.0f},
        {3e38, 300, 3e38f}, // x * 10^300 overflows double; the value stays
        {5e37, 400, 5e37f},
        {12345.0, -400, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToDecimals(c.x, c.n), c.expected) << c.x << " to " << c.n << " decimals";
    EXPECT_TRUE(std::isnan(roundToDecimals(std::nan(""), 2)));
}

TEST(NumberFormatTest, FixedNotationHasSixDecimalsAndNoGrouping)
{
    struct Case
    {
        double x;
        const char* expected;
    };
    const Case cases[] = {
        {-0.25, "-0.250000"},
        {0.0, "0.000000"},
        {1.5, "1.500000"},
        {2.0000004, "2.000000"},
        {2.0000006, "2.000001"},
        {-1e-9, "-0.000000"},
        {1234567.0, "1234567.000000"},
        {1e20, "100000000000000000000.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubleToFixedString(c.x), c.expected);
    // The largest double has 309 digits before the point; the point and six decimals add 7.
    EXPECT_EQ(doubleToFixedString(std::numeric_limits<double>::max()).size(), 309u + 7u);
}

TEST(NumberFormatTest, FloatsShowTheirValueToSixDecimals)
{
    // 0.1f is 0.100000001490116...: the error lies beyond the sixth digit.
    EXPECT_EQ(floatToFixedString(0.1f), "0.100000");
    EXPECT_EQ(floatToFixedString(-0.25f), "-0.250000");
    // 2^24 + 1 has no float of its own and becomes 2^24 before the call.
    EXPECT_EQ(floatToFixedString(16777217.0f), "16777216.000000");
    EXPECT_EQ(floatToFixedString(1e-7f), "0.000000");
}

namespace {

struct CommaGrouping : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit, asks for groups of three.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(NumberFormatTest, FixedNotationIgnoresTheGlobalLocale)
{
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaGrouping));
    const std::string text = doubleToFixedString(-1234567.5);
    // Restored before the check, so the comma locale does not leak into later tests.
    std::locale::global(previous);
    EXPECT_EQ(text, "-1234567.500000");
}
