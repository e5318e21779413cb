#pragma once
// Reads one comma-separated data file (a header row, a row-name column, numbers in the cells) into
// a file entry's container and its header, one dimension per column, or per row when transposed.
// Dimension long names come from a companion table beside the file when the corner cell names its
// key column (rows\columns).
#include "data/model/ValueTransform.h"

#include <QString>

class WQM_FileEntry;
class WQM_FileHeader;

class WQM_CsvLoader
{
public:
    // Reads the file the header names. 0 on success, and also when the file holds no values (the
    // entry then keeps no container, which the data manager refuses); FcsUnknownError when the
    // file cannot be read or its values cannot be stored, leaving the entry without a container.
    int load(WQM_FileEntry* entry, WQM_FileHeader* header, bool transpose, ValueTransform transform,
             bool countsPerMillion);

    // Why the last load failed, as printed; empty after a load that succeeded.
    const QString& lastError() const { return m_lastError; }

    QString path;

private:
    int fail(const QString& reason);

    QString m_lastError;
};
