/*
 * Checks how texts are recognised as numbers, parsed and ordered; numericAwareLess must agree with
 * isNumber on what a number is. The ordering gets the most attention because std::sort and
 * std::map rely on a strict weak ordering and have undefined behaviour without one. It is checked
 * on chosen pairs, over the triples of a mixed sample, in a real sort and as the key order of a
 * map. The last test repeats the basics under a locale with a decimal comma.
 */
#include "data/util/TextNumbers.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(TextNumbersTest, IsNumberWhenStrtodConsumesTheWholeText)
{
    // strtod skips blanks in front but not behind, so " 4" passes and "4 " does not. In 1e it
    // stops after the 1 and leaves the e unread. The empty text counts as a number, but a lone
    // blank does not.
    const std::pair<const char*, bool> cases[] = {
        {"", true},    {"3", true},    {"1e5", true},    {" 4", true},  {"-2.5E-3", true},
        {"+7", true},  {".5", true},   {"0x10", true},   {"inf", true}, {"nan", true},
        {"3a", false}, {"a", false},   {"4 ", false},    {" ", false},  {"1,5", false},
        {"1e", false}, {"--1", false}, {"1.2.3", false}, {"e5", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isNumber(text), expected) << "[" << text << "]";
    // A zero byte inside the text is not its end.
    EXPECT_FALSE(isNumber(std::string("3\0a", 3)));
}

TEST(TextNumbersTest, ParseDoubleTakesTheLongestNumericPrefix)
{
    // Without a numeric prefix the result is 0; 7,5 stops at the comma and gives 7.
    const std::pair<const char*, double> cases[] = {
        {"12abc", 12.0},    {"abc", 0.0}, {"", 0.0},   {" 3.5", 3.5}, {"1e3", 1000.0},
        {"-2.5e-1", -0.25}, {"7,5", 7.0}, {"1e", 1.0}, {"0.1", 0.1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(parseDouble(text), expected) << "[" << text << "]";
}

TEST(TextNumbersTest, NumbersCompareByValueAndTextsByteWise)
{
    // Numbers come before texts, so 10 precedes 1a, and nan comes after inf. The empty text counts
    // as 0. Placing z before \xc3\xa9 needs bytes compared as unsigned.
    const std::pair<const char*, const char*> ordered[] = {
        {"9", "10"},      {"10a", "9a"},  {"-1", "0"},        {"", "1"},         {"2", "1e1"},
        {"a", "b"},       {"A", "a"},     {"ab", "abc"},      {"z", "\xc3\xa9"}, {"10", "1a"},
        {"1e300", "inf"}, {"inf", "nan"}, {"-inf", "-1e300"},
    };
    for (const auto& [a, b] : ordered) {
        EXPECT_TRUE(numericAwareLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(numericAwareLess(b, a)) << b << " !< " << a;
    }
    // Equal values are equivalent however they are written.
    for (const auto& [a, b] : {std::pair{"1", "1.0"}, {"", "0"}, {"-0", "0"}, {" 4", "4"}}) {
        EXPECT_FALSE(numericAwareLess(a, b)) << a << " ~ " << b;
        EXPECT_FALSE(numericAwareLess(b, a)) << b << " ~ " << a;
    }
}

// Numbers and texts mixed, with the triple that a plain value-or-bytes rule orders in a cycle
// (2 < 10 by value, 10 < 1a and 1a < 2 by bytes).
std::vector<std::string> mixedSample()
{
    return {"2",   "10",   "1a",  "",    "0",  "-1",  "1e3", "abc", "ABC", "nan", "NaN",
            "inf", "-inf", "1.0", "1",   " 4", "4",   "4 ",  "a",   "aa",  "b",   "\xff",
            "-",   "9a",   "10a", "0x1", "1e", "007", "7",   " ",   "\t1", "z9",  "Z"};
}

TEST(TextNumbersTest, NumericAwareLessIsAStrictWeakOrdering)
{
    const std::vector<std::string> s = mixedSample();
    const auto less = numericAwareLess;
    // Two texts are equivalent when neither is less than the other; a map keeps only one of them
    // as a key.
    const auto equivalent = [&](const std::string& a, const std::string& b) {
        return !less(a, b) && !less(b, a);
    };
    for (const std::string& a : s) {
        EXPECT_FALSE(less(a, a)) << "irreflexive: " << a;
        for (const std::string& b : s) {
            EXPECT_FALSE(less(a, b) && less(b, a)) << "asymmetric: " << a << ", " << b;
            for (const std::string& c : s) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << "transitive: " << a << " < " << b << " < " << c;
                }
                // Equivalence has to carry over too: with 0x1 ~ 1 and 1 ~ 1.0, 0x1 ~ 1.0 must
                // follow.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c))
                        << "equivalence transitive: " << a << " ~ " << b << " ~ " << c;
                }
            }
        }
    }
}

TEST(TextNumbersTest, SortsMixedInputWithACheckedComparator)
{
    std::vector<std::string> values;
    for (int repeat = 0; repeat < 8; ++repeat)
        for (const std::string& v : mixedSample())
            values.push_back(v);
    // i * 37 % 101 runs through 0 to 100 in scattered order, and every third value gets an x that
    // makes it a text: i = 3 gives 10x, i = 4 gives 47.
    for (int i = 0; i < 200; ++i)
        values.push_back(std::to_string(i * 37 % 101) + (i % 3 ? "" : "x"));
    // The fixed seed makes a failing order repeatable.
    std::shuffle(values.begin(), values.end(), std::mt19937(7));

    // Every comparison the sort makes is checked for irreflexivity and asymmetry.
    long comparisons = 0;
    const auto checked = [&comparisons](const std::string& a, const std::string& b) {
        ++comparisons;
        const bool ab = numericAwareLess(a, b);
        const bool ba = numericAwareLess(b, a);
        EXPECT_FALSE(ab && ba) << a << ", " << b;
        if (&a == &b) {
            EXPECT_FALSE(ab) << a;
        }
        return ab;
    };
    std::sort(values.begin(), values.end(), checked);
    EXPECT_GT(comparisons, 0);

    // Sorted means no later element is less than an earlier one, not only neighbours.
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = i + 1; j < values.size(); ++j)
            ASSERT_FALSE(numericAwareLess(values[j], values[i]))
                << values[j] << " at " << j << " before " << values[i] << " at " << i;

    // Numbers first, in value order; then the texts.
    const auto firstText = std::find_if(values.begin(), values.end(),
                                        [](const std::string& v) { return !isNumber(v); });
    // Before firstText there are only numbers by the way it was found; this shows that none
    // follows it.
    EXPECT_TRUE(
        std::all_of(firstText, values.end(), [](const std::string& v) { return !isNumber(v); }));
}

TEST(TextNumbersTest, OrdersTheKeysOfAMapConsistently)
{
    std::map<std::string, int, NumericAwareLess> labels;
    // 10 is added twice and counts to 2. NaN and nan stay two keys, unlike 1 and 1.0, which would
    // share one.
    for (const char* label : {"10", "9", "b", "1a", "2", "a", "10", "NaN", "nan"})
        ++labels[label];
    std::vector<std::string> keys;
    for (const auto& entry : labels)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "9", "10", "NaN", "nan", "1a", "a", "b"}));
    EXPECT_EQ(labels["10"], 2);
}

// Qt sets the process locale from the environment; a decimal comma there must not change how
// numbers in files are read.
TEST(TextNumbersTest, ParsesIndependentlyOfTheProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << locale.whyNot();
    // atof follows the process locale, so this proves that the comma is in force; otherwise the
    // checks below could pass without showing anything.
    ASSERT_DOUBLE_EQ(std::atof("0,5"), 0.5) << "the locale in force has no decimal comma";

    EXPECT_DOUBLE_EQ(parseDouble("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(parseDouble("0,5"), 0.0);
    EXPECT_TRUE(isNumber("2.5"));
    EXPECT_FALSE(isNumber("2,5"));
    // If 2.5 were read only up to the point, it would count as a text and sort after 10.
    EXPECT_TRUE(numericAwareLess("2.5", "10"));
}

} // namespace
