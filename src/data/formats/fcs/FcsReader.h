#pragma once
// Reads one list-mode FCS 2.0 or 3.0 file into a file entry's container and its header: one row
// per event, one dimension per parameter ($PnN short name, $PnS long name, $PnR range, $PnB bits,
// the first number of $PnE as scale), item names 0, 1, 2, ... and the header's eleven keywords.
// Values of 32- and 64-bit floats and of 8-, 16- and 32-bit unsigned integers (masked by their
// range) are stored, big- or little-endian.
#include "data/model/WQM_DimensionInfo.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QFile;
class WQM_FileEntry;
class WQM_FileHeader;
class WQM_HybridNonSparseDataContainer;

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
    // The HEADER's offsets (0 where a field is blank).
    struct Segments
    {
        int64_t textBegin = 0, textEnd = 0, dataBegin = 0, dataEnd = 0;
    };
    // $TOT and, per parameter, its dimension record and its $PnB and $PnR texts.
    struct Parameters
    {
        int64_t events = 0;
        std::vector<WQM_DimensionInfo> records;
        std::vector<std::string> bits, ranges;
    };

    // The steps of read(), in order; each returns a code and stops the read unless it is 0.
    // The version and the segment offsets.
    int readHeader(QFile& file, WQM_FileHeader* header, Segments& segments);
    // The TEXT segment, its delimiter and keywords.
    int readText(QFile& file, const Segments& segments);
    int readParameters(Parameters& parameters);
    // The DATA segment into a new container; none for a file without events or parameters.
    int readData(QFile& file, const Segments& segments, const Parameters& parameters,
                 std::shared_ptr<WQM_HybridNonSparseDataContainer>& container);

    std::string value(const std::string& key) const;
    int fail(const std::string& why);
    void report(const std::string& why);

    std::unordered_map<std::string, std::string> m_keywords;
    QString m_lastError;
};
