#pragma once
// Precomputed map embeddings (".map" files): one text line of comma-separated decimal numbers,
// x then y of every point in the order of its analysis's points; the rest of the file is not read.
// The built-in datasets ship one per map among their resources.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct MapEmbeddingFile
{
    enum class Status {
        Read,
        // No file at the path: the map is to be computed instead.
        Missing,
        // The file is there but cannot be opened or read.
        Unreadable
    };

    Status status = Status::Missing;
    // One value per field of the first line, in file order; 0 for a field that is no number.
    std::vector<float> values;
    // Index of the first field that is not a finite decimal number, -1 when every field is one.
    int64_t firstBadField = -1;
    // That field's text.
    std::string badFieldText;
    // Why an unreadable file could not be read.
    QString problem;

    bool allNumbers() const { return firstBadField < 0; }
};

// Reads the first line of the file at `path` (a resource path too) and converts its fields in
// parallel. Blanks around a field and the line end are ignored; a field counts as a number only
// when it is a decimal number as a whole and finite.
MapEmbeddingFile readMapEmbeddingFile(const QString& path);
