#include "data/formats/fcs/FcsWriter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/fcs/FcsText.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_FileHeader.h"
#include "data/util/NumberFormat.h"
#include "data/util/SafeFileWrite.h"

#include <QDir>
#include <QIODevice>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr char kDelimiter = '\\';
constexpr int64_t kHeaderBytes = 100;
// Room kept after the other pairs for $BEGINDATA and $ENDDATA, whose values are known only once
// the TEXT length is; what the two pairs leave of it is NUL padding between TEXT and DATA.
constexpr int64_t kDataKeywordBytes = 64;
constexpr int64_t kLargestHeaderOffset = 99999999;

void appendPair(std::string& text, const std::string& key, const std::string& value)
{
    text += key;
    text += kDelimiter;
    text += escapeFcsValue(value, kDelimiter);
    text += kDelimiter;
}

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// The scale in fixed notation with a decimal comma, cut one digit after the comma: 0 gives "0,0",
// 2.5 gives "2,5".
std::string scaleText(double scale)
{
    std::string s = doubleToFixedString(scale);
    for (char& c : s)
        if (c == '.')
            c = ',';
    const size_t comma = s.rfind(',');
    if (comma != std::string::npos && comma + 2 < s.size())
        s.resize(comma + 2);
    return s;
}

// An 8-byte HEADER field, right-justified; offsets that do not fit are written as 0, as the
// standard says, and are then found in TEXT.
std::string headerField(int64_t offset)
{
    std::string digits = std::to_string(offset > kLargestHeaderOffset ? 0 : offset);
    return std::string(8 - digits.size(), ' ') + digits;
}

std::string fileNameOf(const QString& path)
{
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return utf8(path.mid(cut + 1));
}

int reportFailure(const QString& path, const std::string& why, FileWriteResult* written)
{
    std::cout << "Could not write " << path.toStdString() << ": " << why << std::endl;
    if (written) {
        written->path = QDir::toNativeSeparators(path);
        written->reason = QString::fromStdString(why);
    }
    return FcsUnknownError;
}

} // namespace

int writeFcsFile(const FcsPointsWithHeader& pointsWithHeader, const QString& path,
                 FileWriteResult* written)
{
    std::cout << "\n\nWriting to " << path.toStdString() << ".\n\n";
    const WQM_DerivedDataPoints* points = pointsWithHeader.first;
    const WQM_FileHeader* header = pointsWithHeader.second;
    if (!points || !header)
        return reportFailure(path, "no points or no header", written);
    const std::vector<WQM_FileEntry>& files = WQM_DataManager::instance()->files;

    std::vector<PointRef> rows;
    rows.reserve(points->points.size());
    for (const PointRef& point : points->points) {
        const bool known = point.file >= 0 && size_t(point.file) < files.size() &&
                           files[size_t(point.file)].container() &&
                           point.row < files[size_t(point.file)].container()->rowCount();
        if (known)
            rows.push_back(point);
    }
    if (rows.size() != points->points.size())
        std::cout << "left out " << points->points.size() - rows.size()
                  << " points that name no loaded row" << std::endl;

    const int64_t n = int64_t(rows.size());
    const int64_t p = int64_t(header->dimensionCount());
    std::string text(1, kDelimiter);
    appendPair(text, "$BEGINANALYSIS", "0");
    appendPair(text, "$ENDANALYSIS", "0");
    appendPair(text, "$BEGINSTEXT", "0");
    appendPair(text, "$ENDSTEXT", "0");
    appendPair(text, "$NEXTDATA", "0");
    appendPair(text, "$TOT", std::to_string(n));
    appendPair(text, "$PAR", std::to_string(p));
    appendPair(text, "FCSversion", "3");
    appendPair(text, "CREATOR", "Veltrano FCS writer");
    appendPair(text, "$COM", "Veltrano FCS writer");
    appendPair(text, "FILENAME", fileNameOf(path));
    appendPair(text, "GUID", "1.fcs");
    appendPair(text, "ORIGINALGUID", "1.fcs");
    appendPair(text, "$BYTEORD", "1,2,3,4");
    appendPair(text, "$DATATYPE", "F");
    appendPair(text, "$MODE", "L");
    const std::vector<WQM_DimensionInfo>& dimensions = header->dimensions();
    for (size_t i = 0; i < dimensions.size(); ++i) {
        const std::string key = "$P" + std::to_string(i + 1);
        // Every value is written as a 32-bit float, whatever width the file it came from had.
        appendPair(text, key + "B", "32");
        appendPair(text, key + "N", utf8(dimensions[i].shortName));
        appendPair(text, key + "S", utf8(dimensions[i].longName));
        appendPair(text, key + "R", std::to_string(dimensions[i].range));
        appendPair(text, key + "E", scaleText(dimensions[i].scale));
    }

    const int64_t length = int64_t(text.size());
    const int64_t dataBytes = 4 * n * p;
    const int64_t dataBegin = length + kHeaderBytes + kDataKeywordBytes;
    const int64_t dataEnd = dataBegin - 1 + dataBytes;
    appendPair(text, "$BEGINDATA", std::to_string(dataBegin));
    appendPair(text, "$ENDDATA", std::to_string(dataEnd));
    // TEXT ends with the delimiter that closes the last value: a further one would read as an
    // escaped delimiter inside that value, and padding inside TEXT as part of it.
    const int64_t textEnd = kHeaderBytes + int64_t(text.size()) - 1;
    text.resize(size_t(length + kDataKeywordBytes), '\0');

    std::string head = "FCS3.0    " + headerField(kHeaderBytes) + headerField(textEnd) +
                       headerField(dataBegin) + headerField(dataEnd);
    head.resize(size_t(kHeaderBytes), ' ');

    std::vector<float> data;
    try {
        data.resize(size_t(n) * size_t(p));
    } catch (const std::exception& e) {
        return reportFailure(path, e.what(), written);
    }
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const WQM_HybridNonSparseDataContainer& container =
            *files[size_t(rows[size_t(i)].file)].container();
        float* out = data.data() + size_t(i) * size_t(p);
        for (int64_t j = 0; j < p; ++j) {
            // A dimension the file lacks (it was loaded before dimensions were added elsewhere)
            // writes 0 rather than reading past its row.
            const float v = uint64_t(j) < container.columnCount()
                                ? container.get(rows[size_t(i)].row, uint32_t(j))
                                : 0.0f;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            bits = qbswap(bits);
            std::memcpy(out + j, &bits, sizeof bits);
#else
            out[j] = v;
#endif
        }
    }

    const FileWriteResult result = writeFileSafely(path, [&](QIODevice& file) {
        return file.write(head.data(), int64_t(head.size())) == int64_t(head.size()) &&
               file.write(text.data(), int64_t(text.size())) == int64_t(text.size()) &&
               file.write(reinterpret_cast<const char*>(data.data()), dataBytes) == dataBytes;
    });
    if (!result.ok())
        return reportFailure(path, result.reason.toStdString(), written);
    if (written)
        *written = result;
    return FcsNoError;
}
