#include "data/util/Base64.h"

std::string base64Encode(const unsigned char* bytes, unsigned int length)
{
    std::string out;
    if (length == 0 || !bytes)
        return out;
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned triple =
            (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | unsigned(bytes[i + 2]);
        out += base64Alphabet[(triple >> 18) & 0x3F];
        out += base64Alphabet[(triple >> 12) & 0x3F];
        out += base64Alphabet[(triple >> 6) & 0x3F];
        out += base64Alphabet[triple & 0x3F];
    }
    const size_t rest = length - i;
    if (rest > 0) {
        unsigned triple = unsigned(bytes[i]) << 16;
        if (rest == 2)
            triple |= unsigned(bytes[i + 1]) << 8;
        out += base64Alphabet[(triple >> 18) & 0x3F];
        out += base64Alphabet[(triple >> 12) & 0x3F];
        out += rest == 2 ? base64Alphabet[(triple >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}
