/*
 * Splits a line into fields by way of CsvLineTokenizer, and adds two small helpers that replace
 * characters and generate numbered names.
 */
#include "data/util/TextFields.h"

#include "data/formats/csv/CsvLineTokenizer.h"

#include <algorithm>
#include <cstdint>

namespace {
// Below this many fields a parallel copy costs more than it saves.
constexpr std::int64_t kParallelCopyThreshold = 4096;
} // namespace

void splitString(const std::string& text, char separator, std::vector<std::string>& out)
{
    CsvLineTokenizer tokenizer(text);
    tokenizer.tokenize(separator);
    const auto count = static_cast<std::int64_t>(tokenizer.fieldCount());
    // Sized before the loop, so each iteration assigns only its own element and no thread
    // reallocates the vector.
    out.resize(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(static) if (count > kParallelCopyThreshold)
    for (std::int64_t i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = tokenizer.field(static_cast<std::size_t>(i));
}

std::string replaceCharacter(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The vector's size on entry decides how many names are made: three entries with prefix "V" become
// V0, V1 and V2.
void makeIndexedNames(std::vector<std::string>& names, const std::string& prefix)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = prefix + std::to_string(i);
}
