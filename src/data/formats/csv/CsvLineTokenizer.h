#pragma once
// Splits one line of delimited text into fields in place: the line is cut with zero bytes and the
// fields point into it, so no field is allocated on its own. Quote-aware: a separator inside
// double quotes belongs to the field, and the quotes themselves are dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CsvLineTokenizer
{
    CsvLineTokenizer() = default;
    explicit CsvLineTokenizer(std::string text) : line(std::move(text)) {}

    // Fields point into this record; a copy would point into the original.
    CsvLineTokenizer(const CsvLineTokenizer&) = delete;
    CsvLineTokenizer& operator=(const CsvLineTokenizer&) = delete;

    // Rules: blanks (space, tab) before a field are skipped, blanks before a separator are cut,
    // the last field keeps its trailing blanks; every double quote ends the visible text of a
    // field (text after a closing quote is lost) and toggles quoting; an empty field points at
    // emptyField. A line always gives at least one field. The separator must not be a space, tab
    // or double quote. reserve is the expected field count (0 for no guess).
    void tokenize(char separator, std::size_t reserve = 0);

    std::size_t fieldCount() const { return fields.size(); }
    const char* field(std::size_t index) const { return fields[index]; }

    std::string line;
    // Shared zero-terminated empty text for empty fields.
    std::uint64_t emptyField = 0;
    std::vector<char*> fields;
};
