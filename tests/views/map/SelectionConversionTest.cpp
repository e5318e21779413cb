#include "views/map/SelectionConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <numeric>
#include <random>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::vector<int16_t> flagsOf(const std::vector<FileRowBits>& bits,
                             const std::vector<PointRef>& points)
{
    std::vector<int16_t> flags;
    selectionFlagsFromBits(bits, points, flags);
    return flags;
}

// Runs a block with at least `threads` OpenMP threads, restoring the count after.
class OmpThreads
{
public:
    explicit OmpThreads(int threads) : m_previous(omp_get_max_threads())
    {
        omp_set_num_threads(std::max(threads, m_previous));
    }
    ~OmpThreads() { omp_set_num_threads(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(SelectionConversionTest, MapSelectionKeepsOrderAndDropsHiddenSamples)
{
    const std::vector<PointRef> points{{0, 5}, {1, 2}, {2, 7}, {0, 1}, {3, 4}};
    // File 1 is switched off; file 3 has no flag and counts as shown.
    const std::vector<bool> active{true, false, true};
    EXPECT_THAT(mapSelectionToGlobal({3, 1, 0, 4, 2}, points, active),
                ElementsAre(PointRef{0, 1}, PointRef{0, 5}, PointRef{3, 4}, PointRef{2, 7}));
    // Indices outside the point list name no point.
    EXPECT_THAT(mapSelectionToGlobal({-1, 5, 2, 2}, points, active),
                ElementsAre(PointRef{2, 7}, PointRef{2, 7}));
    EXPECT_TRUE(mapSelectionToGlobal({}, points, active).empty());
}

TEST(SelectionConversionTest, GlobalListBecomesFlagsOfTheMapsPoints)
{
    std::vector<FileRowBits> bits;
    clearFileRowBits(bits, {65, 130});
    // Rows 63 and 64 of file 0 lie in two words, rows 0 and 1 of file 1 in one; entry 4 repeats
    // entry 0; the last three lie outside the loaded rows (row 65 still inside file 0's last word).
    const std::vector<PointRef> list{{0, 63}, {0, 64}, {1, 0}, {1, 1},
                                     {0, 63}, {0, 65}, {2, 0}, {-1, 3}};
    EXPECT_THAT(setFileRowBits(bits, list), ElementsAre(4));

    const std::vector<PointRef> map{{1, 1}, {0, 62}, {0, 63}, {0, 65}, {1, 129}, {0, 64}, {2, 0}};
    EXPECT_THAT(flagsOf(bits, map), ElementsAre(kSelectedPointFlag, 0, kSelectedPointFlag, 0, 0,
                                                kSelectedPointFlag, 0));

    // A new conversion starts from cleared bits, also when the files kept their sizes.
    clearFileRowBits(bits, {65, 130});
    EXPECT_TRUE(setFileRowBits(bits, {{1, 129}}).empty());
    EXPECT_THAT(flagsOf(bits, map), ElementsAre(0, 0, 0, 0, kSelectedPointFlag, 0, 0));
    // Files loaded since have bits of their own.
    clearFileRowBits(bits, {65, 130, 3});
    EXPECT_TRUE(setFileRowBits(bits, {{2, 0}}).empty());
    EXPECT_THAT(flagsOf(bits, map), ElementsAre(0, 0, 0, 0, 0, 0, kSelectedPointFlag));
}

TEST(SelectionConversionTest, ParallelConversionLosesNoRowSharingAWord)
{
    // Every row of two files once, shuffled, so that threads set neighbouring bits of the same
    // words at the same time; then a second pass over every third entry again.
    OmpThreads threads(8);
    const uint64_t rows[] = {20000, 777};
    std::vector<PointRef> list;
    for (int16_t f = 0; f < 2; ++f)
        for (uint64_t r = 0; r < rows[f]; ++r)
            list.push_back({f, r});
    std::mt19937 rng(7);
    std::shuffle(list.begin(), list.end(), rng);
    const size_t unique = list.size();
    std::vector<int64_t> repeated;
    for (size_t j = 0; j < unique; j += 3) {
        repeated.push_back(int64_t(list.size()));
        list.push_back(list[j]);
    }

    for (int round = 0; round < 20; ++round) {
        std::vector<FileRowBits> bits;
        clearFileRowBits(bits, {rows[0], rows[1]});
        ASSERT_THAT(setFileRowBits(bits, list), ElementsAreArray(repeated)) << round;
        std::vector<PointRef> everyRow(list.begin(), list.begin() + long(unique));
        const std::vector<int16_t> flags = flagsOf(bits, everyRow);
        ASSERT_EQ(std::count(flags.begin(), flags.end(), kSelectedPointFlag), long(unique))
            << round;
    }
}
