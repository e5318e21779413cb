/*
 * Quotes a field just when a special character occurs in it: a"b becomes "a""b", ab stays ab.
 */
#include "data/formats/csv/CsvEscape.h"

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}
