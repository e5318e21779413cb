#include "data/util/JsonEscape.h"

#include <cstdio>

namespace {

void appendUnicodeEscape(std::string& out, unsigned code)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    out += buffer;
}

// U+2028 and U+2029 are line terminators in JavaScript source; in UTF-8 they are E2 80 A8/A9.
bool isJavaScriptLineSeparator(const std::string& text, size_t i)
{
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
           static_cast<unsigned char>(text[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
            static_cast<unsigned char>(text[i + 2]) == 0xA9);
}

// The bytes both escapes treat alike: the remaining control characters and the two JavaScript
// line separators become \u escapes, everything else passes through. Advances i past a separator.
void appendOrdinaryByte(std::string& out, const std::string& text, size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
        appendUnicodeEscape(out, c);
    } else if (isJavaScriptLineSeparator(text, i)) {
        appendUnicodeEscape(out,
                            static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028u : 0x2029u);
        i += 2;
    } else {
        out += static_cast<char>(c);
    }
}

} // namespace

std::string jsonEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            appendOrdinaryByte(out, text, i);
        }
    }
    return out;
}

std::string javaScriptStringEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n':
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            // "</script>" inside a page's script block would end the block; "<\/" reads as "</".
            if (i > 0 && text[i - 1] == '<')
                out += '\\';
            out += '/';
            break;
        default:
            appendOrdinaryByte(out, text, i);
        }
    }
    return out;
}
