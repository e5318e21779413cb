/*
 * Checks how one line is split into fields, both by the tokenizer directly and by splitString,
 * which must give the same result. The tokenizer keeps its own copy of the line, and its fields
 * are pointers into that copy or to a shared empty word, so they are valid no longer than the
 * tokenizer itself.
 */
#include "data/formats/csv/CsvLineTokenizer.h"
#include "data/util/TextFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> fieldsOf(const std::string& line, char separator, std::size_t reserve = 0)
{
    CsvLineTokenizer tokenizer(line);
    tokenizer.tokenize(separator, reserve);
    // The fields are copied into strings here because their pointers die with the local tokenizer.
    return {tokenizer.fields.begin(), tokenizer.fields.end()};
}

struct TokenizerCase
{
    const char* line;
    char separator;
    std::vector<std::string> fields;
};

// Text between a closing quote and the next separator is dropped. Leading blanks go even inside
// quotes, while trailing blanks stay inside quotes and in the last field: "  a  ,  b  " gives "a"
// and "b  ".
const TokenizerCase kCases[] = {
    {"a,b,c", ',', {"a", "b", "c"}},
    {"a,\"b,c\",d", ',', {"a", "b,c", "d"}},
    {"\"abc\"def", ',', {"abc"}},
    {"a\"b\"c,d", ',', {"a", "d"}},
    {"\"a,b", ',', {"a,b"}},
    {"\"\",x", ',', {"", "x"}},
    {"\"a \",b", ',', {"a ", "b"}},
    {"\" a\",b", ',', {"a", "b"}},
    {"", ',', {""}},
    {",", ',', {"", ""}},
    {"a,,b", ',', {"a", "", "b"}},
    {"a,b,", ',', {"a", "b", ""}},
    {",a", ',', {"", "a"}},
    {" , ", ',', {"", ""}},
    {"  a  ,  b  ", ',', {"a", "b  "}},
    {"\ta\t,\tb", ',', {"a", "b"}},
    {"a b , c d", ',', {"a b", "c d"}},
    {"a;b,c;;", ';', {"a", "b,c", "", ""}},
    {"genes\\cells", '\\', {"genes", "cells"}},
    {"1.5,-2e3, 7 ", ',', {"1.5", "-2e3", "7 "}},
};

TEST(CsvLineTokenizerTest, SplitsLinesIntoFields)
{
    for (const TokenizerCase& c : kCases) {
        SCOPED_TRACE(std::string("line: [") + c.line + "]");
        EXPECT_EQ(fieldsOf(c.line, c.separator), c.fields);
        // The reserve is only a capacity hint.
        EXPECT_EQ(fieldsOf(c.line, c.separator, 1), c.fields);
        EXPECT_EQ(fieldsOf(c.line, c.separator, 64), c.fields);
        // Five old entries are more than any case yields, so leftovers would show up as extra
        // fields.
        std::vector<std::string> split{"stale", "entries", "to", "replace", "here"};
        splitString(c.line, c.separator, split);
        EXPECT_EQ(split, c.fields);
    }
}

TEST(CsvLineTokenizerTest, EmptyFieldsShareOneZeroWordAndOthersPointIntoTheLine)
{
    CsvLineTokenizer tokenizer(std::string("x,,y,"));
    tokenizer.tokenize(',');
    ASSERT_EQ(tokenizer.fieldCount(), 4u);
    const char* empty = reinterpret_cast<const char*>(&tokenizer.emptyField);
    const char* begin = tokenizer.line.data();
    const char* end = begin + tokenizer.line.size();
    EXPECT_EQ(tokenizer.field(1), empty);
    EXPECT_GE(tokenizer.field(0), begin);
    EXPECT_LT(tokenizer.field(0), end);
    EXPECT_GE(tokenizer.field(2), begin);
    EXPECT_LT(tokenizer.field(2), end);
    // The last field after a trailing separator is the line's own terminating zero.
    EXPECT_EQ(tokenizer.field(3), end);
    // Were this word changed, every empty field that points to it would read as text.
    EXPECT_EQ(tokenizer.emptyField, 0u);
}

TEST(CsvLineTokenizerTest, SplitsAVeryLongLine)
{
    // Enough fields for the parallel copy in splitString.
    std::string line;
    const int count = 10000;
    for (int i = 0; i < count; ++i)
        line += (i ? "," : "") + std::to_string(i);
    std::vector<std::string> fields;
    splitString(line, ',', fields);
    ASSERT_EQ(fields.size(), std::size_t(count));
    // The step of 997 samples 11 fields and ends at 9970, so the last field is checked separately.
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(fields[std::size_t(i)], std::to_string(i));
    EXPECT_EQ(fields.back(), std::to_string(count - 1));
}

} // namespace
