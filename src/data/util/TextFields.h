#pragma once
// Small text helpers of the delimited-table reader.
#include <string>
#include <vector>

// Splits text at separator with the quote-aware line tokenizer (blanks around fields and quotes
// dropped as the tokenizer does) and replaces out with the fields; a text always gives at least
// one field.
void splitString(const std::string& text, char separator, std::vector<std::string>& out);

// text with every from replaced by to.
std::string replaceCharacter(std::string text, char from, char to);

// Entry i of names becomes prefix followed by i in decimal, for every entry.
void makeIndexedNames(std::vector<std::string>& names, const std::string& prefix);
