#pragma once
// The TEXT segment of an FCS file: delimiter-separated keyword/value pairs. Inside a keyword or a
// value the delimiter is written twice, as the standard says.
#include <string>
#include <unordered_map>

// The pairs of a TEXT segment (its first byte is the delimiter), the first of a repeated keyword
// kept. Doubled delimiters read as one delimiter, except a doubled delimiter that ends the
// segment, which closes it (some writers end TEXT so), and except in files whose writers left
// values empty: when reading every doubled delimiter as an empty value puts more keywords of the
// standard ("$...") in keyword places, that reading is taken. NUL, blank and line-end padding
// after the last delimiter is ignored; a value made of blanks only reads as empty.
std::unordered_map<std::string, std::string> parseFcsText(const std::string& text);

// `value` with every delimiter doubled. An empty value becomes one blank: the standard allows no
// empty value, because two delimiters in a row read as an escaped one.
std::string escapeFcsValue(const std::string& value, char delimiter);
