#include "data/formats/fcs/FcsText.h"

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool padding(char c)
{
    return c == '\0' || c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

bool blanksOnly(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

// The pairs up to `end`. With `escapes` two delimiters in a row are one delimiter of the text;
// without, they close a token and an empty one follows.
Pairs split(const std::string& text, size_t end, bool escapes)
{
    const char delimiter = text[0];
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
            if (escapes && i + 2 < end && text[i + 1] == delimiter) {
                out += delimiter;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        return true;
    };

    Pairs pairs;
    std::string key, value;
    while (nextToken(key)) {
        if (!nextToken(value))
            break; // a keyword without a value
        pairs.emplace_back(key, value);
    }
    return pairs;
}

// Keywords of the standard start with "$"; a reading that puts values in keyword places has
// fewer of them.
size_t standardKeywords(const Pairs& pairs)
{
    size_t count = 0;
    for (const auto& pair : pairs)
        count += !pair.first.empty() && pair.first[0] == '$';
    return count;
}

} // namespace

std::unordered_map<std::string, std::string> parseFcsText(const std::string& text)
{
    std::unordered_map<std::string, std::string> keywords;
    if (text.empty())
        return keywords;
    size_t end = text.size();
    while (end > 1 && padding(text[end - 1]))
        --end;

    Pairs pairs = split(text, end, true);
    // Some writers leave values empty, which reads as an escaped delimiter and shifts every later
    // keyword into a value place; when reading doubled delimiters as empty values lines up more
    // keywords of the standard, the file was written that way.
    const std::string doubled(2, text[0]);
    if (end > 2 && text.find(doubled, 1) < end - 2) {
        Pairs emptyValues = split(text, end, false);
        if (standardKeywords(emptyValues) > standardKeywords(pairs))
            pairs = std::move(emptyValues);
    }

    for (auto& pair : pairs) {
        if (pair.first.empty())
            continue;
        if (blanksOnly(pair.second))
            pair.second.clear();
        keywords.emplace(std::move(pair.first), std::move(pair.second));
    }
    return keywords;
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
