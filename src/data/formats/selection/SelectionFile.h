#pragma once
// Selection files: item names, one per line, in sections headed by a magic line.
//
//   #Veltrano Selection File v2.0      written and read; one section per global selection,
//   name...                            each section headed by the magic line
//   #Veltrano Selection File v2.0
//   name...
//
//   #Quorrelin Selection File 1.0      read only; a single section
//   name...
//
// Names are written as they are (UTF-8), neither quoted nor escaped.
#include "data/util/SafeFileWrite.h"

#include <QString>
#include <QStringList>

#include <vector>

extern const char* const kSelectionFileMagic;
extern const char* const kQuorrelinSelectionFileMagic;

struct SelectionFileContent
{
    enum Version { Unreadable, Unknown, Quorrelin1, Veltrano2 };
    Version version = Unreadable;
    // Veltrano2: one list per section, in file order; Quorrelin1: one list. Empty lines are not
    // names and are left out.
    std::vector<QStringList> sections;
};

// Writes the sections as a version 2.0 file, replacing the file only once everything is written.
// A file that cannot be written leaves an existing one as it was; the result says why.
FileWriteResult writeSelectionFile(const QString& path, const std::vector<QStringList>& sections);

// Reads a file of either version. A carriage return ending a line (a file written on Windows) is
// not part of the name.
SelectionFileContent readSelectionFile(const QString& path);
