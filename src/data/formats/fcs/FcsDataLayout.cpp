/*
 * Translates the keywords that describe an FCS event into a layout, then uses the layout to turn
 * stored bytes into floats. buildFcsDataLayout settles the type first, because the widths it
 * accepts depend on it, and packs the parameters one after another into byte offsets.
 * decodeFcsData checks nothing itself: it needs a layout whose build returned an empty text, and a
 * buffer of events times eventBytes bytes.
 */
#include "data/formats/fcs/FcsDataLayout.h"

#include "data/util/TextNumbers.h"

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A whole non-negative decimal number (blanks around allowed); false for anything else.
bool parseWhole(const std::string& text, uint64_t& value)
{
    const std::string t = trimmed(text);
    // At most 18 digits are taken, so the sum below cannot overflow 64 bits. On false the value
    // may hold the digits read so far: "12x" leaves 12.
    if (t.empty() || t.size() > 18)
        return false;
    value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

// 0 ascending (little-endian), 1 descending (big-endian), -1 neither.
int byteOrderDirection(const std::string& byteOrder)
{
    std::vector<uint64_t> positions;
    size_t start = 0;
    // The <= makes the piece after a final comma count too, so "1,2," and an empty text both end
    // in -1. Without a further comma, start moves past the end and the loop stops.
    while (start <= byteOrder.size()) {
        const size_t comma = std::min(byteOrder.find(',', start), byteOrder.size());
        uint64_t position = 0;
        if (!parseWhole(byteOrder.substr(start, comma - start), position))
            return -1;
        positions.push_back(position);
        start = comma + 1;
    }
    const size_t n = positions.size();
    bool ascending = true, descending = true;
    for (size_t i = 0; i < n; ++i) {
        ascending = ascending && positions[i] == i + 1;
        descending = descending && positions[i] == n - i;
    }
    // A lone "1" is both ascending and descending and counts as ascending. "3,4,1,2" is neither.
    if (ascending)
        return 0;
    return descending ? 1 : -1;
}

// The mask of an integer parameter: values lie in 0 .. range - 1, so the bits above the smallest
// power of two that holds the range are not part of the value.
uint64_t rangeMask(const std::string& rangeText, uint32_t bits)
{
    // A shift by 64 is undefined, so the full width is a case of its own.
    const uint64_t all = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    char* end = nullptr;
    const std::string t = trimmed(rangeText);
    const double range = parseDouble(t.c_str(), &end);
    // An absent range ("-1"), an unreadable one or one too large for the width keeps all bits: 256
    // in 8 bits gives mask 255.
    if (t.empty() || end == t.c_str() || !(range > 0) || range > double(all))
        return all;
    // A range of 1000 stops at 1024 and gives mask 1023; 1024 gives the same. Called with at most
    // 32 bits, power stays within 2^32.
    uint64_t power = 1;
    while (double(power) < range)
        power <<= 1;
    return power - 1;
}

// Copies instead of casting the pointer, because a value may lie at an unaligned offset, such as
// 16 bits after an 8-bit parameter. Swapping reverses the bytes: 01 02 03 04 becomes 04 03 02 01.
template <class T> T load(const unsigned char* p, bool swap)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    if (swap) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (size_t i = 0; i < sizeof value / 2; ++i)
            std::swap(bytes[i], bytes[sizeof value - 1 - i]);
        std::memcpy(&value, bytes, sizeof value);
    }
    return value;
}

constexpr bool kHostBigEndian = Q_BYTE_ORDER == Q_BIG_ENDIAN;

} // namespace

bool FcsDataLayout::nativeFloats() const
{
    return type == 'F' && bigEndian == kHostBigEndian;
}

std::string buildFcsDataLayout(const std::string& dataType, const std::string& byteOrder,
                               const std::vector<std::string>& bits,
                               const std::vector<std::string>& ranges, FcsDataLayout& out)
{
    // Filled step by step from here, so after a non-empty result it can hold part of a layout.
    out = FcsDataLayout();
    std::string type = trimmed(dataType);
    if (type == "-1")
        type = "F";
    if (type.size() != 1)
        return "unknown $DATATYPE " + dataType;
    out.type = char(std::toupper(static_cast<unsigned char>(type[0])));
    if (out.type == 'A')
        return "ASCII data ($DATATYPE A) is not read";
    if (out.type != 'F' && out.type != 'D' && out.type != 'I')
        return "unknown $DATATYPE " + dataType;

    const std::string order = trimmed(byteOrder);
    if (order != "-1") {
        const int direction = byteOrderDirection(order);
        if (direction < 0)
            return "unsupported $BYTEORD " + byteOrder;
        out.bigEndian = direction == 1;
    }

    uint64_t offset = 0;
    for (size_t n = 0; n < bits.size(); ++n) {
        FcsColumnFormat column;
        uint64_t width = 0;
        const bool given = parseWhole(bits[n], width);
        const std::string parameter = "$P" + std::to_string(n + 1) + "B";
        // An absent width is refused for integers, since "-1" does not parse as a whole number;
        // only the float types have a width to fall back on.
        if (out.type == 'I') {
            if (!given || (width != 8 && width != 16 && width != 32))
                return "integer width " + parameter + " " + bits[n] + " is not 8, 16 or 32";
            column.mask = rangeMask(n < ranges.size() ? ranges[n] : std::string(), uint32_t(width));
        } else {
            const uint64_t typeWidth = out.type == 'F' ? 32 : 64;
            if (trimmed(bits[n]) == "-1")
                width = typeWidth;
            else if (!given || width != typeWidth)
                return parameter + " " + bits[n] + " does not match $DATATYPE " + type;
        }
        // Values are packed without padding: widths 8, 16 and 32 give offsets 0, 1 and 3 and an
        // event of 7 bytes.
        column.bytes = uint32_t(width / 8);
        column.offset = uint32_t(offset);
        offset += column.bytes;
        out.columns.push_back(column);
    }
    out.eventBytes = offset;
    return std::string();
}

void decodeFcsData(const unsigned char* stored, uint64_t events, const FcsDataLayout& layout,
                   float* out)
{
    // Only native floats already in the output buffer need no work; native floats in another
    // buffer are copied by the loop. Swapped floats may also be decoded in place, since each value
    // is written back over its own 4 bytes.
    if (layout.nativeFloats() && static_cast<const void*>(stored) == out)
        return;
    const bool swap = layout.bigEndian != kHostBigEndian;
    const size_t columns = layout.columns.size();
    const int64_t n = int64_t(events);
#pragma omp parallel for schedule(static)
    for (int64_t e = 0; e < n; ++e) {
        const unsigned char* event = stored + uint64_t(e) * layout.eventBytes;
        float* row = out + uint64_t(e) * columns;
        for (size_t c = 0; c < columns; ++c) {
            const FcsColumnFormat& column = layout.columns[c];
            const unsigned char* p = event + column.offset;
            float value = 0.0f;
            if (layout.type == 'F') {
                value = load<float>(p, swap);
            } else if (layout.type == 'D') {
                // Narrowing to float keeps about 7 significant digits.
                value = float(load<double>(p, swap));
            } else if (column.bytes == 1) {
                value = float(uint64_t(*p) & column.mask);
            } else if (column.bytes == 2) {
                value = float(uint64_t(load<uint16_t>(p, swap)) & column.mask);
            } else {
                // The byte swap comes before the mask, which applies to the value in host order.
                // Floats hold whole numbers exactly up to 16777216; 16777217 becomes 16777216.
                value = float(uint64_t(load<uint32_t>(p, swap)) & column.mask);
            }
            row[c] = value;
        }
    }
}
