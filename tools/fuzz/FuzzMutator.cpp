/*
 * Derives a new test input from an existing one by stacking one to four random edits on a copy.
 * The dispatcher picks each edit by number and hands it the buffer the previous one left, so later
 * edits see earlier damage, even an emptied buffer. Random choices draw on the one member
 * generator, so repeating a result takes the same generator state and the same order of calls.
 * Edits that need existing bytes check for them first and otherwise leave the buffer alone.
 */
#include "FuzzMutator.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Values that break size and offset arithmetic: zero and one, sign bits, all ones, powers of two.
const uint64_t kInterestingValues[] = {
    0,
    1,
    2,
    0x7F,
    0x80,
    0xFF,
    0x100,
    0x7FFF,
    0x8000,
    0xFFFF,
    0x10000,
    0x7FFFFFFF,
    0x80000000,
    0xFFFFFFFF,
    1ull << 32,
    1ull << 40,
    0x7FFFFFFFFFFFFFFFull,
    ~0ull,
};
const unsigned char kInterestingBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x20, 0x22, 0x2C, 0x0A};

// Texts that carry meaning in the text formats: separators, quotes, escapes, line ends, encodings
// and the presets' directives.
const char* const kTokens[] = {
    ",",         "\"",
    "\n",        "\r\n",
    "\\",        "#",
    "\t",        " ",
    ",,,,",      "\"\"",
    "\n\n",      "\xEF\xBB\xBF",
    "\xC3",      "\xFF\xFE",
    "-1",        "1e999",
    "nan",       "-0",
    "inf",       "#preset ",
    "#cells",    "#genes",
    "#leaf",     "#color ",
    "#level ",   "#level 2147483647",
    "#level -5", "#p",
    "#c",        "\\\\",
    "a\\b",      "0x",
};

} // namespace

uint64_t FuzzMutator::below(uint64_t bound)
{
    // Without this guard bound - 1 would wrap to the largest 64-bit value and the result could be
    // any number.
    if (bound == 0)
        return 0;
    // The distribution's algorithm is left to the standard library, so one seed can give different
    // inputs on different platforms.
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(m_random);
}

QByteArray FuzzMutator::mutate(const QByteArray& input, bool text)
{
    QByteArray data = input;
    const uint64_t count = 1 + below(4);
    for (uint64_t m = 0; m < count; ++m) {
        // The text edits must stay numbered after the six general ones, since binary input draws
        // only from 0 to 5.
        const uint64_t kinds = text ? 9 : 6;
        switch (below(kinds)) {
        case 0:
            flipBits(data);
            break;
        case 1:
            setInterestingByte(data);
            break;
        case 2:
            truncate(data);
            break;
        case 3:
            repeatBlock(data);
            break;
        case 4:
            deleteBlock(data);
            break;
        case 5:
            overwriteSizeField(data);
            break;
        case 6:
            insertToken(data);
            break;
        case 7:
            repeatOrDropLine(data);
            break;
        default:
            enlargeNumber(data);
            break;
        }
    }
    return data;
}

void FuzzMutator::flipBits(QByteArray& data)
{
    if (data.isEmpty())
        return;
    const uint64_t flips = 1 + below(8);
    for (uint64_t f = 0; f < flips; ++f) {
        const int at = int(below(uint64_t(data.size())));
        // Flips are drawn independently, so two may hit the same bit and cancel out.
        data[at] = char(uint8_t(data[at]) ^ uint8_t(1u << below(8)));
    }
}

void FuzzMutator::setInterestingByte(QByteArray& data)
{
    if (data.isEmpty())
        return;
    data[int(below(uint64_t(data.size())))] =
        char(kInterestingBytes[below(sizeof(kInterestingBytes))]);
}

void FuzzMutator::truncate(QByteArray& data)
{
    // The new length is below the old one, so at least one byte goes and a one-byte input becomes
    // empty.
    if (!data.isEmpty())
        data.truncate(int(below(uint64_t(data.size()))));
}

void FuzzMutator::repeatBlock(QByteArray& data)
{
    if (data.isEmpty())
        return;
    const uint64_t size = uint64_t(data.size());
    const uint64_t from = below(size);
    // Capped by what follows the start: in 10 bytes with from 7, the block is 1 to 3 bytes long.
    const uint64_t length = 1 + below(std::min<uint64_t>(size - from, 512));
    const QByteArray block = data.mid(int(from), int(length));
    const uint64_t repeats = 1 + below(4);
    // The position may equal the size, which appends when inserting but changes nothing when
    // overwriting.
    const int at = int(below(size + 1));
    // Either pushes the rest back or overwrites it in place, as a repeated record would.
    if (below(2) == 0) {
        for (uint64_t r = 0; r < repeats; ++r)
            data.insert(at, block);
    } else {
        for (uint64_t r = 0; r < repeats; ++r) {
            const int start = at + int(r * length);
            if (start >= data.size())
                break;
            // The whole block goes in even where fewer bytes remain, so the last copy can lengthen
            // the data: 4 bytes placed at 8 of 10 replace 2 and leave 12.
            data.replace(start, std::min<int>(int(length), data.size() - start), block);
        }
    }
}

void FuzzMutator::deleteBlock(QByteArray& data)
{
    if (data.isEmpty())
        return;
    const uint64_t size = uint64_t(data.size());
    const uint64_t from = below(size);
    data.remove(int(from), int(1 + below(std::min<uint64_t>(size - from, 256))));
}

void FuzzMutator::overwriteSizeField(QByteArray& data)
{
    const int widths[] = {2, 4, 8};
    const int width = widths[below(3)];
    if (data.size() < width)
        return;
    // Size and offset fields sit on their own width's boundary in most binary layouts.
    uint64_t at = below(uint64_t(data.size() - width + 1));
    // Three times in four the offset is rounded down, 13 becoming 12 for width 4, which cannot
    // push the field past the end.
    if (below(4) != 0)
        at -= at % uint64_t(width);
    uint64_t value = kInterestingValues[below(sizeof(kInterestingValues) / sizeof(uint64_t))];
    switch (below(4)) {
    case 0:
        value = uint64_t(data.size()) + below(3);
        break; // just past the end
    case 1:
        value = m_random();
        break;
    default:
        break;
    }
    // Writes the low bytes first and drops what exceeds the width: 0x10000 in a two-byte field
    // becomes zero.
    for (int b = 0; b < width; ++b)
        data[int(at) + b] = char(uint8_t(value >> (8 * b)));
}

void FuzzMutator::insertToken(QByteArray& data)
{
    const char* token = kTokens[below(sizeof(kTokens) / sizeof(kTokens[0]))];
    data.insert(int(below(uint64_t(data.size()) + 1)), token, int(std::strlen(token)));
}

void FuzzMutator::repeatOrDropLine(QByteArray& data)
{
    // Empty data still splits into one empty line, so the index below is valid. A carriage return
    // stays with its line.
    QList<QByteArray> lines = data.split('\n');
    const int line = int(below(uint64_t(lines.size())));
    switch (below(3)) {
    case 0: {
        // About one time in eight the limit rises from 3 extra copies to 2000, to strain readers
        // with many lines.
        const uint64_t repeats = 1 + below(below(8) == 0 ? 2000 : 3);
        for (uint64_t r = 0; r < repeats; ++r)
            lines.insert(line, lines[line]);
        break;
    }
    case 1:
        lines.removeAt(line);
        break;
    default:
        lines.swapItemsAt(line, int(below(uint64_t(lines.size()))));
        break;
    }
    data = lines.join('\n');
}

void FuzzMutator::enlargeNumber(QByteArray& data)
{
    // Replaces the run of digits at a random place with a number far outside any sane count.
    if (data.isEmpty())
        return;
    int at = int(below(uint64_t(data.size())));
    // A start inside a number keeps its leading digits: from offset 2, "1234" becomes "12"
    // followed by the replacement.
    while (at < data.size() && !(data[at] >= '0' && data[at] <= '9'))
        ++at;
    if (at == data.size())
        return;
    int end = at;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9')
        ++end;
    const char* const numbers[] = {"4294967296",  "18446744073709551616",
                                   "2147483648",  "99999999999999999999999",
                                   "-2147483649", "0"};
    data.replace(at, end - at, numbers[below(sizeof(numbers) / sizeof(numbers[0]))]);
}
