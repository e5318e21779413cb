#pragma once
// Numbers inside texts: the whole-text number test and the text order that sorts numeric labels
// by value. Parsing always uses the C locale, because Qt sets the process locale from the
// environment and a decimal comma there must not change what a file means.
#include <string>

// strtod in the C locale: the value of the longest numeric prefix (leading blanks skipped), 0
// when there is none, so "12abc" gives 12 and "abc" and "" give 0. *end (when given) receives
// the first byte not consumed.
double parseDouble(const char* text, char** end = nullptr);

// True when strtod consumes the whole text: "", "3", "1e5" and " 4" are numbers, "3a", "a" and
// "4 " are not.
bool isNumber(const std::string& text);

// A strict weak ordering of texts: numbers (by isNumber) come before all other texts and compare
// by value, so "9" < "10" and numbers of equal value are equivalent; NaNs follow the other
// numbers and compare byte-wise among themselves; other texts compare byte-wise as unsigned
// characters, a proper prefix first, so "10a" < "9a".
bool numericAwareLess(const std::string& a, const std::string& b);

// numericAwareLess as the comparator of an ordered container.
struct NumericAwareLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return numericAwareLess(a, b);
    }
};
