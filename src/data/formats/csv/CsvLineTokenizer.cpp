/*
 * Cuts the line in a single pass, where `start` marks the first visible character of the current
 * field and inQuote tells whether a separator cuts. The pointers refer into `line` or to
 * emptyField, so changing `line` invalidates them. Separators are overwritten with zeros, so
 * `line` must be filled again before another call.
 */
#include "data/formats/csv/CsvLineTokenizer.h"

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

void CsvLineTokenizer::tokenize(char separator, std::size_t reserve)
{
    fields.clear();
    if (reserve > 0)
        fields.reserve(reserve);

    char* text = line.data();
    char* empty = reinterpret_cast<char*>(&emptyField);
    const std::size_t length = line.size();
    std::size_t start = 0;
    bool inQuote = false;

    for (std::size_t p = 0; p < length; ++p) {
        const char c = text[p];
        if (isBlank(c)) {
            if (start == p)
                ++start;
        } else if (c == '"') {
            text[p] = '\0';
            inQuote = !inQuote;
            if (start == p)
                ++start;
        } else if (c == separator && !inQuote) {
            // With a comma as separator, "a ,,b" gives "a", the shared empty text and "b".
            if (start < p) {
                text[p] = '\0';
                // text[start] is never blank here, so the cut stops inside the field.
                for (std::size_t q = p; q > start && isBlank(text[q - 1]); --q)
                    text[q - 1] = '\0';
                fields.push_back(text + start);
            } else {
                fields.push_back(empty);
            }
            start = p + 1;
        }
    }
    // start never passes length, and text[length] is the string's terminating zero.
    fields.push_back(text + start);
}
