#pragma once
// File names made from names found in data (cluster, gene, label names): the product runs on
// Windows, so a name is cleaned to what that platform accepts, and it can never leave the folder
// it is written into.
#include <QString>

// `name` cleaned for use as a whole file name or as part of one: path separators, "..", control
// characters and the characters Windows refuses (< > : " | ? *) are removed, and so are blanks
// and dots at the end (Windows drops them silently). A name that reads as a reserved device name
// (CON, NUL, COM1, ... in any case, also before an extension) gets a leading "_", and a name with
// nothing left becomes "_".
QString safeFileName(const QString& name);
