#pragma once
// Result codes of every load operation and the texts the file-open commands show for them.
#include <QString>
#include <QStringList>

#include <cstdint>

enum FcsError : int32_t {
    FcsNoError = 0,
    FcsVersion1NotSupported = 1, // also the HDF5 reader's code for any failure
    FcsVersionNotFound = 2,
    FcsUnknownSeparator = 3,
    FcsFilesDiffer = 4, // the data manager refused the file
    FcsDataStartNotFound = 5,
    FcsUnknownError = 6
};

// The seven texts, indexed by code.
const QStringList& fcsErrorMessages();

// The text for any code; codes outside the table read as "Unknown Error.".
QString fcsErrorMessage(int32_t code);
