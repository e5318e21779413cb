#pragma once
// The distinct values of a marker with their multiplicities, sorted by value: the non-zero values
// of a statistics record, compared by the rank-sum test. Values come from bfloat16 containers, so
// a histogram holds at most 65536 bins.
#include <cstdint>
#include <vector>

class ValueCountHistogram
{
public:
    struct Bin
    {
        float value;
        uint64_t count;
    };

    static constexpr int64_t notFound = -1;

    // Index of the last bin whose value is <= x; notFound when there is none (also for NaN).
    int64_t findBin(float x) const;
    // Adds n to x's bin, inserting the bin in order when x is new. A NaN is ignored.
    void add(float x, uint64_t n);
    // Takes other's counts out of the bins holding the same values; a bin whose count is smaller
    // than other's goes. Values only other holds are ignored.
    void removeCounts(const ValueCountHistogram& other);
    // Room for 500 bins, enough for a typical marker.
    void reserve();
    // Empties the bins and the total; the room stays.
    void clear();

    std::vector<Bin> bins;
    // Sum of the counts, as add() and removeCounts() maintain it.
    uint64_t total = 0;
};
