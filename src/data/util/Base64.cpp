#include "data/util/Base64.h"

#include <QByteArray>

#include <algorithm>

std::string base64Encode(const unsigned char* bytes, unsigned int length)
{
    std::string out;
    if (length == 0 || !bytes)
        return out;
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    // A QByteArray holds less than 2 GB: longer data goes in pieces of whole three-byte groups,
    // whose texts join without padding between them.
    constexpr size_t piece = size_t(3) << 24;
    for (size_t begin = 0; begin < length; begin += piece) {
        const size_t size = std::min<size_t>(piece, length - begin);
        const QByteArray text =
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + begin), int(size))
                .toBase64();
        out.append(text.constData(), size_t(text.size()));
    }
    return out;
}
