/*
 * Compares base64Encode with published vectors and then with Qt's encoder on longer input, so that
 * padding and byte values above 0x7F are checked by two independent means.
 */
#include "data/util/Base64.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string encode(const char* text)
{
    return base64Encode(reinterpret_cast<const unsigned char*>(text),
                        static_cast<unsigned>(std::strlen(text)));
}

} // namespace

TEST(Base64Test, KnownVectors)
{
    // The test vectors of RFC 4648, section 10.
    const char* const vectors[][2] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(encode(v[0]), v[1]) << v[0];
    // Bytes above 0x7F would go wrong if sign-extended. The first three give //77, the single one
    // left over gives 7w==.
    const unsigned char high[] = {0xFF, 0xFE, 0xFB, 0xEF};
    EXPECT_EQ(base64Encode(high, 4), "//777w==");
    EXPECT_EQ(base64Encode(nullptr, 0), "");
}

TEST(Base64Test, AgreesWithQtForEveryByteAndLength)
{
    std::vector<unsigned char> bytes;
    // 37 is odd, so 256 steps visit each byte value once; as 256 % 3 is 1, three rounds put each
    // value at each place of a triple.
    for (int i = 0; i < 3 * 256 + 2; ++i)
        bytes.push_back(static_cast<unsigned char>((i * 37 + 11) % 256));
    for (unsigned length : {1u, 2u, 3u, 255u, 256u, 257u, 770u}) {
        const QByteArray expected =
            QByteArray(reinterpret_cast<const char*>(bytes.data()), int(length)).toBase64();
        EXPECT_EQ(base64Encode(bytes.data(), length), expected.toStdString()) << length;
    }
}
