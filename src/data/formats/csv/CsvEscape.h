#pragma once
// Fields of the CSV texts the system writes. Names come from data files and users; a comma, quote
// or line break inside one must not shift the columns of the table.
#include <string>

// The text as it is, or, when it holds a comma, a double quote, a carriage return or a line feed,
// in double quotes with every inner double quote doubled.
std::string csvField(const std::string& text);
