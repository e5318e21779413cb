/*
 * Checks replacing one character throughout a text and filling a vector with a prefix plus running
 * index, including empty input.
 */
#include "data/util/TextFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextFieldsTest, ReplaceCharacterReplacesEveryOccurrence)
{
    EXPECT_EQ(replaceCharacter("\"gene\"\\\"cell\"", '"', ' '), " gene \\ cell ");
    EXPECT_EQ(replaceCharacter("abc", 'x', 'y'), "abc");
    EXPECT_EQ(replaceCharacter("", 'a', 'b'), "");
}

TEST(TextFieldsTest, MakeIndexedNamesNumbersEveryEntryFromZero)
{
    std::vector<std::string> names{"x", "y", "z"};
    makeIndexedNames(names, "VAR");
    EXPECT_EQ(names, (std::vector<std::string>{"VAR0", "VAR1", "VAR2"}));

    // Grown to twelve, so old names must be overwritten and indexes reach two digits.
    names.resize(12);
    makeIndexedNames(names, "");
    EXPECT_EQ(names.front(), "0");
    EXPECT_EQ(names[10], "10");
    EXPECT_EQ(names.back(), "11");

    std::vector<std::string> none;
    makeIndexedNames(none, "VAR");
    EXPECT_TRUE(none.empty());
}

} // namespace
