#pragma once
// Reads one list-mode FCS 2.0 or 3.0 file into a file entry's container and its header: one row
// per event, one dimension per parameter ($PnN short name, $PnS long name, $PnR range, $PnB bits,
// the first number of $PnE as scale), item names 0, 1, 2, ... and the header's eleven keywords.
// Values of 32- and 64-bit floats and of 8-, 16- and 32-bit unsigned integers (masked by their
// range) are stored, big- or little-endian.
#include <QString>

#include <string>
#include <unordered_map>

class WQM_FileEntry;
class WQM_FileHeader;

class FcsReader
{
public:
    // Reads the file the header names and fills entry and header. The container is attached only
    // when every value was read. Codes: 0 success (also for a file without events or parameters,
    // which then gets no container), 1 FCS 1.0, 2 no FCS 2.0 or 3.0 identifier, 3 unknown
    // delimiter, 5 no DATA start; FcsUnknownError for a file that cannot be opened, a damaged
    // HEADER or TEXT, a DATA segment that does not hold $TOT × $PAR values, or a data type it
    // does not read. Problems are printed on standard output and kept in lastError().
    int read(WQM_FileEntry& entry, WQM_FileHeader* header);

    // Why the last read failed, as printed ("Error reading file " + path + ": " + reason); empty
    // after a successful read and for the codes whose text says it all (1, 2 and 3).
    const QString& lastError() const { return m_lastError; }

    // The value of a TEXT keyword (case-sensitive), or "-1" when the TEXT has none.
    QString keyword(const QString& key) const;

    QString fileName;
    // The TEXT segment as read, its first byte the delimiter.
    std::string text;
    char delimiter = 0;

private:
    std::string value(const std::string& key) const;
    int fail(const std::string& why);
    void report(const std::string& why);

    std::unordered_map<std::string, std::string> m_keywords;
    QString m_lastError;
};
