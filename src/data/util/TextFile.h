#pragma once
#include <QString>

// The whole content of a text file or resource (":/..."), read as UTF-8. When it cannot be
// opened, prints "Error reading file <path>" on standard output and returns an empty string.
QString readTextFile(const QString& path);
