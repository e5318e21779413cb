#pragma once
// How the DATA segment of a list-mode FCS file stores one event: the value type, the width of
// each parameter, the byte order and, for integers, the bit mask the range implies. Decoding turns
// the stored events into rows of 32-bit floats.
#include <cstdint>
#include <string>
#include <vector>

struct FcsColumnFormat
{
    uint32_t offset = 0; // byte offset inside the event
    uint32_t bytes = 4;
    // Integers only: the bits that hold the value, from the parameter's $PnR.
    uint64_t mask = ~uint64_t(0);
};

struct FcsDataLayout
{
    // 'F' 32-bit floats, 'D' 64-bit floats, 'I' unsigned integers of 8, 16 or 32 bits.
    char type = 'F';
    bool bigEndian = false;
    std::vector<FcsColumnFormat> columns;
    uint64_t eventBytes = 0;

    // True when the stored events already are the floats of the rows on this machine.
    bool nativeFloats() const;
};

// The layout for $DATATYPE, $BYTEORD and the parameters' $PnB and $PnR values ("-1" where absent).
// Returns an empty text, or why the data cannot be read: an ASCII or unknown type, a width that
// the type does not allow (integers of other than 8, 16 or 32 bits), or a byte order that is
// neither ascending ("1,2,3,4") nor descending ("4,3,2,1"). A missing type reads as 'F', a missing
// byte order as little-endian, a missing $PnB of a float type as the type's width.
std::string buildFcsDataLayout(const std::string& dataType, const std::string& byteOrder,
                               const std::vector<std::string>& bits,
                               const std::vector<std::string>& ranges, FcsDataLayout& out);

// Decodes `events` stored events into events × columns floats, row after row. For 'F' data the
// input and output may be the same buffer. Runs an OpenMP loop.
void decodeFcsData(const unsigned char* stored, uint64_t events, const FcsDataLayout& layout,
                   float* out);
