#include "data/formats/fcs/FcsText.h"

namespace {

bool padding(char c)
{
    return c == '\0' || c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

bool blanksOnly(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

} // namespace

std::unordered_map<std::string, std::string> parseFcsText(const std::string& text)
{
    std::unordered_map<std::string, std::string> pairs;
    if (text.empty())
        return pairs;
    const char delimiter = text[0];
    size_t end = text.size();
    while (end > 1 && padding(text[end - 1]))
        --end;

    size_t i = 1;
    // The next token up to a single delimiter (or the end); false when nothing is left.
    auto nextToken = [&](std::string& out) {
        out.clear();
        if (i >= end)
            return false;
        while (i < end) {
            const char c = text[i];
            if (c != delimiter) {
                out += c;
                ++i;
                continue;
            }
            if (i + 2 < end && text[i + 1] == delimiter) {
                out += delimiter;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        return true;
    };

    std::string key, value;
    while (nextToken(key)) {
        if (!nextToken(value))
            break; // a keyword without a value
        if (key.empty())
            continue;
        if (blanksOnly(value))
            value.clear();
        pairs.emplace(key, value);
    }
    return pairs;
}

std::string escapeFcsValue(const std::string& value, char delimiter)
{
    if (value.empty())
        return std::string(1, ' ');
    std::string out;
    out.reserve(value.size() + 2);
    for (const char c : value) {
        out += c;
        if (c == delimiter)
            out += delimiter;
    }
    return out;
}
