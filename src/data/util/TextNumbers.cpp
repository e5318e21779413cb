/*
 * Parses numbers with strtod_l under a fixed C locale and builds a text order on the result.
 * isNumber() and numericAwareLess() both go through classify(), so they agree on which texts are
 * numbers.
 */
#include "data/util/TextNumbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale()
{
    // Created on the first call, which C++ makes thread-safe, and kept for the life of the
    // process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The order of the enumerators is the sort order, since numericAwareLess() compares kinds with <.
enum class TextKind { Number, NotANumber, Text };

struct ClassifiedText
{
    TextKind kind;
    double value;
};

ClassifiedText classify(const std::string& text)
{
    char* end = nullptr;
    const double value = parseDouble(text.c_str(), &end);
    // An embedded NUL stops the parse early and makes the text Text; an empty text has nothing
    // left over and counts as Number 0.
    if (end != text.c_str() + text.size())
        return {TextKind::Text, 0.0};
    return {std::isnan(value) ? TextKind::NotANumber : TextKind::Number, value};
}

} // namespace

double parseDouble(const char* text, char** end)
{
    return strtod_l(text, end, cLocale());
}

bool isNumber(const std::string& text)
{
    return classify(text).kind != TextKind::Text;
}

bool numericAwareLess(const std::string& a, const std::string& b)
{
    const ClassifiedText ka = classify(a);
    const ClassifiedText kb = classify(b);
    if (ka.kind != kb.kind)
        return ka.kind < kb.kind;
    if (ka.kind == TextKind::Number)
        return ka.value < kb.value;
    // std::string compares bytes as unsigned characters, a proper prefix first.
    return a < b;
}
