#pragma once
// One bit per row of one loaded file, in 64-bit words that several threads may set at once: the
// map and plot docks mark the rows of a global selection with it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct FileRowBits
{
    uint64_t rows = 0;
    // Bit r lies in word r / 64.
    std::vector<std::atomic<uint64_t>> words;

    // rowCount cleared bits; the words are reused when their number stays.
    void reset(uint64_t rowCount)
    {
        const std::size_t wordCount = std::size_t((rowCount + 63) / 64);
        if (words.size() != wordCount)
            words = std::vector<std::atomic<uint64_t>>(wordCount);
        for (std::atomic<uint64_t>& word : words)
            word.store(0, std::memory_order_relaxed);
        rows = rowCount;
    }

    // Sets the bit atomically; false when it was set already. The row must be below `rows`.
    bool set(uint64_t row)
    {
        const uint64_t mask = uint64_t(1) << (row % 64);
        return (words[std::size_t(row / 64)].fetch_or(mask, std::memory_order_relaxed) & mask) == 0;
    }

    // False for a row at or beyond `rows`.
    bool test(uint64_t row) const
    {
        return row < rows &&
               ((words[std::size_t(row / 64)].load(std::memory_order_relaxed) >> (row % 64)) & 1u);
    }
};
