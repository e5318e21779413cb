#pragma once
// ASCII letter-case folding for names compared "ignoring case": only A-Z become a-z, so the folded
// text has the length of the original and non-ASCII letters compare exactly.
#include <QString>

#include <string>

QString asciiLower(const QString& text);
std::string asciiLower(std::string text);
