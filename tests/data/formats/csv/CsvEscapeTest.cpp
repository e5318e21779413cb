/*
 * Checks that csvField quotes fields holding a comma, quote, line feed or carriage return, doubles
 * inner quotes, and leaves other text unchanged.
 */
#include "data/formats/csv/CsvEscape.h"

#include <gtest/gtest.h>

TEST(CsvEscapeTest, QuotesOnlyFieldsThatNeedIt)
{
    const std::pair<std::string, std::string> cases[] = {
        {"CD4", "CD4"},
        {"", ""},
        {"T cells, CD4+", "\"T cells, CD4+\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"semi;colon 'single'", "semi;colon 'single'"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csvField(text), field) << text;
}
