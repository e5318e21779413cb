/*
 * Folds case by adding 32 to the codes of A-Z: 'Q' (81) becomes 'q' (113), while 'É' stays
 * unchanged.
 */
#include "data/util/AsciiCase.h"

QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(ushort(u + ('a' - 'A')));
    }
    return out;
}

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return text;
}
