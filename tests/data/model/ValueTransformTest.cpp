/*
 * Checks the transforms applied to values stored as 16-bit patterns, first for one cell, then for
 * a whole row with optional scaling to counts per million, and last the scaling alone. Expected
 * results are built with the same pattern conversion, so comparisons are between bits and not
 * between floats. An unknown type is ignored, while the variance-stabilising type raises an
 * exception in both the cell and the row function.
 */
#include "data/model/ValueTransform.h"

#include "data/model/Bfloat16.h"
#include "ValueFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using valuefixture::outOfRangeMessage;
using valuefixture::pattern;

// Builds a row as the container holds it, with each float already rounded to its 16-bit pattern.
std::vector<uint16_t> storedRow(std::initializer_list<float> values)
{
    std::vector<uint16_t> row;
    for (float v : values)
        row.push_back(pattern(v));
    return row;
}

// Marks cells that must not be written; it differs from the patterns the tests would store there.
const uint16_t kUntouched = 0x1234;

} // namespace

TEST(ValueTransformTest, TransformValueStoresEachType)
{
    struct Case
    {
        int32_t type;
        double cofactor;
        float x;
        double expected;
    };
    // Log2PlusOne turns 3 into log2(4) = 2. Asinh divides by the cofactor first, so -250 with
    // cofactor 5 becomes asinh(-50). The other types are given a cofactor of 0, which they do not
    // use.
    const Case cases[] = {
        {ValueTransform::None, 0, 3.0f, 3.0},
        {ValueTransform::None, 0, 0.0f, 0.0},
        {ValueTransform::Log2PlusOne, 0, 3.0f, 2.0},
        {ValueTransform::Log2PlusOne, 0, 1000.0f, std::log2(1001.0)},
        {ValueTransform::SquareRoot, 0, 16.0f, 4.0},
        {ValueTransform::SquareRoot, 0, 2.0f, std::sqrt(2.0)},
        {ValueTransform::Asinh, 5, 5.0f, std::asinh(1.0)},
        {ValueTransform::Asinh, 5, -250.0f, std::asinh(-50.0)},
        {ValueTransform::Asinh, 150, 1e6f, std::asinh(1e6 / 150)},
    };
    for (const Case& c : cases) {
        // The middle of three cells is the target, so a write to either neighbour shows up.
        std::vector<uint16_t> row(3, kUntouched);
        transformValue(row, 1, c.x, ValueTransform{c.type, c.cofactor});
        EXPECT_EQ(row[1], pattern(c.expected)) << "type " << c.type << " x " << c.x;
        EXPECT_EQ(row[0], kUntouched);
        EXPECT_EQ(row[2], kUntouched);
    }
}

TEST(ValueTransformTest, TransformValueRefusesWhatItCannotStore)
{
    std::vector<uint16_t> row(2, kUntouched);
    // Types on both sides of the valid range leave the cell as it was and raise nothing.
    for (int32_t type : {-1, 5, 99}) {
        transformValue(row, 0, 7.0f, ValueTransform{type, 1.0});
        EXPECT_EQ(row[0], kUntouched) << "type " << type;
    }
    // A column beyond the row is dropped rather than written past its end.
    transformValue(row, 2, 7.0f, ValueTransform{});
    EXPECT_EQ(row, std::vector<uint16_t>(2, kUntouched));

    // This type is a known one, yet it is refused with an exception instead of being skipped like
    // the unknown types above. The cell must still be unwritten afterwards.
    EXPECT_EQ(outOfRangeMessage([&] {
                  transformValue(row, 0, 7.0f, ValueTransform{ValueTransform::VarianceStabilizing});
              }),
              "invalid transform type");
    EXPECT_EQ(row[0], kUntouched);
}

TEST(ValueTransformTest, TransformRowInPlace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        ValueTransform transform;
        bool cpm;
        std::vector<uint16_t> row;
        std::vector<uint16_t> expected;
    };
    // Scaling comes before the transform: {1, 3, 0} sums to 4, so 1 becomes 250000 and is then
    // stored as log2(250001). With asinh and cofactor 5, {1, 1, 2} gives 250000 / 5 = 50000 for
    // the first cell. A sum of zero, as in {2, -2}, yields zeros instead of a division by zero. An
    // unknown type also switches the scaling off.
    const Case cases[] = {
        {"counts per million", {}, true, storedRow({1, 3, 0}), storedRow({250000, 750000, 0})},
        {"counts per million, then log2",
         {ValueTransform::Log2PlusOne, 0},
         true,
         storedRow({1, 3, 0}),
         {pattern(std::log2(250001.0f)), pattern(std::log2(750001.0f)), 0}},
        {"counts per million, then asinh",
         {ValueTransform::Asinh, 5},
         true,
         storedRow({1, 1, 2}),
         {pattern(std::asinh(50000.0)), pattern(std::asinh(50000.0)),
          pattern(std::asinh(100000.0))}},
        {"all-zero row under counts per million",
         {},
         true,
         storedRow({0, 0, 0}),
         storedRow({0, 0, 0})},
        {"values summing to zero become zero", {}, true, storedRow({2, -2}), storedRow({0, 0})},
        {"unknown type keeps the values under counts per million",
         {7, 0},
         true,
         storedRow({1, 3}),
         storedRow({1, 3})},
        {"none without counts per million",
         {},
         false,
         storedRow({1.5f, nan}),
         storedRow({1.5f, nan})},
        {"sqrt",
         {ValueTransform::SquareRoot, 0},
         false,
         storedRow({4, 0, 9}),
         storedRow({2, 0, 3})},
        {"log2 leaves a negative zero alone",
         {ValueTransform::Log2PlusOne, 0},
         false,
         {0x8000, pattern(7)},
         {0x8000, pattern(3)}},
        {"asinh",
         {ValueTransform::Asinh, 2},
         false,
         storedRow({2, -4}),
         {pattern(std::asinh(1.0)), pattern(std::asinh(-2.0))}},
        {"unknown type keeps the values", {-3, 0}, false, storedRow({1, 3}), storedRow({1, 3})},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> row = c.row;
        transformRow(row, c.transform, c.cpm);
        // Comparing patterns lets a NaN cell match itself, which a float comparison would not. It
        // also tells the two zeros apart: log2(1 + -0) would give 0x0000, so a kept 0x8000 shows
        // that the zero was skipped.
        EXPECT_EQ(row, c.expected) << c.what;
    }
}

TEST(ValueTransformTest, TransformRowRejectsVarianceStabilising)
{
    // The refusal must not depend on whether scaling is asked for.
    for (bool cpm : {false, true}) {
        std::vector<uint16_t> row = storedRow({1, 2});
        EXPECT_EQ(outOfRangeMessage([&] {
                      transformRow(row, ValueTransform{ValueTransform::VarianceStabilizing}, cpm);
                  }),
                  "invalid transform type");
    }
}

TEST(ValueTransformTest, CountsPerMillionInDouble)
{
    EXPECT_EQ(countsPerMillion(1, 4), 250000.0f);
    // The quotient is formed in double and narrowed once at the end; the exact comparison would
    // notice an extra rounding in float.
    EXPECT_EQ(countsPerMillion(1, 3), static_cast<float>(1.0 / 3.0 * 1e6));
    EXPECT_EQ(countsPerMillion(5, 0), 0.0f);
}
