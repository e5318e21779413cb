#pragma once
// Writes the points of a point list as one FCS 3.0 list-mode file of little-endian 32-bit floats:
// a 100-byte HEADER, a backslash-delimited TEXT starting at byte 100 (CREATOR "Veltrano FCS
// writer") and the DATA block, each point's values dimension by dimension.
#include <QString>

#include <utility>

class WQM_DerivedDataPoints;
class WQM_FileHeader;
struct FileWriteResult;

// The points to write, and the header whose dimension records describe the columns.
using FcsPointsWithHeader = std::pair<const WQM_DerivedDataPoints*, const WQM_FileHeader*>;

// Values come from the containers of the data manager's loaded files; points that name no loaded
// row are left out (with a message). 0 when the file was written; FcsUnknownError, with a message
// on standard output and the file left as it was, when it could not be; `written`, when given,
// then gets the reason.
int writeFcsFile(const FcsPointsWithHeader& pointsWithHeader, const QString& path,
                 FileWriteResult* written = nullptr);
