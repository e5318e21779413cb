/*
 * Stores and serialises rows of (column, value) pairs, relying on ascending, unique columns. Both
 * lookups are binary searches over that order, and the inserting one preserves it. The reader uses
 * the same operator when columns arrive out of order, so a loaded row is sorted whatever the order
 * on the stream. It checks counts against the bytes left before reserving room for them, and
 * builds the result aside until all of it has been read.
 */
#include "engine/tsne/SparseMatrix.h"

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

// The returned reference points into the vector, so a later insertion into the row can invalidate
// it.
float& SparseRow::operator[](uint32_t column)
{
    if (entries.empty()) {
        entries.emplace_back(column, 0.f);
        return entries.back().second;
    }
    // Signed bounds, so that high = middle - 1 may fall below 0 and end the search.
    int64_t low = 0;
    int64_t high = int64_t(entries.size()) - 1;
    int64_t middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const uint32_t found = entries[size_t(middle)].first;
        if (found == column)
            return entries[size_t(middle)].second;
        if (found > column)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // The last element probed is next to the gap where the column belongs, on one side or the
    // other. For column 7 in 2, 5, 9 the search probes 5, then 9, and stops at place 2; 9 is not
    // below 7, so the entry goes in front of it.
    size_t place = size_t(middle);
    if (entries[place].first < column)
        ++place;
    return entries.insert(entries.begin() + std::ptrdiff_t(place), {column, 0.f})->second;
}

float SparseRow::value(uint32_t column) const
{
    // Half-open search for the first column not below the wanted one; `low` ends at the size when
    // all are smaller, hence the range test before the read.
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (entries[middle].first < column)
            low = middle + 1;
        else
            high = middle;
    }
    return low < entries.size() && entries[low].first == column ? entries[low].second : 0.f;
}

namespace {

void writeUInt32(std::ostream& stream, uint32_t value)
{
    // Shifts fix the byte order whatever the host's own: 258 is written as 2, 1, 0, 0.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    stream.write(reinterpret_cast<const char*>(bytes), 4);
}

bool readUInt32(std::istream& stream, uint32_t& value)
{
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    // Widening each byte first keeps the shift by 24 out of signed int, where a high byte would
    // overflow.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    return true;
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    // Copying the bytes respects the aliasing rules and keeps the exact bit pattern.
    std::memcpy(&bits, &value, 4);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Bytes left on a seekable stream; the largest value when the stream cannot tell.
uint64_t remainingBytes(std::istream& stream)
{
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1))
        return std::numeric_limits<uint64_t>::max();
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(here);
    if (end == std::istream::pos_type(-1) || !stream || end < here) {
        // A failed seek leaves an error state that would make the following reads fail, so it is
        // cleared before going back.
        stream.clear();
        stream.seekg(here);
        return std::numeric_limits<uint64_t>::max();
    }
    return uint64_t(end - here);
}

bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

void SparseMatrix::writeBinary(std::ostream& stream) const
{
    writeUInt32(stream, uint32_t(rows.size()));
    for (const SparseRow& row : rows) {
        writeUInt32(stream, uint32_t(row.entries.size()));
        for (const auto& [column, value] : row.entries) {
            writeUInt32(stream, column);
            writeUInt32(stream, floatBits(value));
        }
    }
}

bool SparseMatrix::readBinary(std::istream& stream, std::string* error)
{
    // On a stream that cannot tell its length nothing is reserved up front, so a wrong count
    // fails at the end of the data instead of in an allocation.
    const uint64_t unknown = std::numeric_limits<uint64_t>::max();
    uint64_t remaining = remainingBytes(stream);
    auto holds = [&](uint64_t bytes) { return remaining == unknown || bytes <= remaining; };
    auto consume = [&](uint64_t bytes) {
        if (remaining != unknown)
            remaining -= bytes;
    };

    uint32_t rowCount = 0;
    if (!readUInt32(stream, rowCount))
        return fail(error, "the probability matrix is truncated: no row count");
    consume(4);
    // Every row takes at least its 4-byte entry count.
    if (!holds(uint64_t(rowCount) * 4))
        return fail(error, "the probability matrix claims " + std::to_string(rowCount) +
                               " rows, more than the file holds");

    // A separate vector, swapped in at the end, so that an early return leaves `rows` untouched.
    std::vector<SparseRow> loaded;
    if (remaining != unknown)
        loaded.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r) {
        const std::string where = "row " + std::to_string(r) + " of the probability matrix";
        uint32_t entryCount = 0;
        if (!readUInt32(stream, entryCount))
            return fail(error, where + " is truncated");
        consume(4);
        // An entry takes 8 bytes, 4 for the column and 4 for the value; the 64-bit product cannot
        // wrap.
        if (!holds(uint64_t(entryCount) * 8))
            return fail(error, where + " claims " + std::to_string(entryCount) +
                                   " entries, more than the file holds");
        SparseRow& row = loaded.emplace_back();
        if (remaining != unknown)
            row.entries.reserve(entryCount);
        // A column that comes twice keeps its last value.
        for (uint32_t e = 0; e < entryCount; ++e) {
            uint32_t column = 0;
            uint32_t bits = 0;
            if (!readUInt32(stream, column) || !readUInt32(stream, bits))
                return fail(error, where + " is truncated");
            if (column >= rowCount)
                return fail(error, where + " has column " + std::to_string(column) +
                                       ", beyond its " + std::to_string(rowCount) + " rows");
            // Files written by writeBinary are sorted; appending keeps reading them linear.
            if (row.entries.empty() || row.entries.back().first < column)
                row.entries.emplace_back(column, bitsFloat(bits));
            else
                row[column] = bitsFloat(bits);
        }
        // Cannot fall below 0, since the same amount was checked before the entries were read.
        consume(uint64_t(entryCount) * 8);
    }
    rows.swap(loaded);
    return true;
}
