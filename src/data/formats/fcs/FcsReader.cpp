#include "data/formats/fcs/FcsReader.h"

#include "data/formats/fcs/FcsDataLayout.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/fcs/FcsText.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/util/TextNumbers.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kHeaderBytes = 64;
// The HEADER fields up to DATA end; the ANALYSIS offsets that follow are not used.
constexpr int kHeaderFieldsEnd = 42;

bool knownDelimiter(char c)
{
    return c == '\\' || c == '|' || c == '/' || c == '!' || c == '\f';
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A non-negative decimal number, blanks around it allowed; an empty text when `blankIsZero`.
bool wholeNumber(const std::string& text, int64_t& value, bool blankIsZero = false)
{
    const std::string t = trimmed(text);
    if (t.empty()) {
        value = 0;
        return blankIsZero;
    }
    if (t.size() > 18)
        return false;
    value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool headerOffset(const QByteArray& head, int first, int last, int64_t& value)
{
    return wholeNumber(std::string(head.constData() + first, size_t(last - first + 1)), value,
                       true);
}

// $PnR and $PnB: the integer part of the leading number, -1 when absent, limited to 32 bits.
int32_t integerKeyword(const std::string& text)
{
    if (text == "-1")
        return -1;
    const double v = std::trunc(parseDouble(text.c_str()));
    if (std::isnan(v))
        return -1;
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// $PnE "f1,f2": the leading number ("0,0" gives 0, "4.0,1.0" gives 4), -1 when absent.
double scaleKeyword(const std::string& text)
{
    if (text == "-1")
        return -1.0;
    return parseDouble(text.c_str());
}

} // namespace

QString FcsReader::keyword(const QString& key) const
{
    return QString::fromStdString(value(key.toStdString()));
}

std::string FcsReader::value(const std::string& key) const
{
    const auto it = m_keywords.find(key);
    return it == m_keywords.end() ? std::string("-1") : it->second;
}

void FcsReader::report(const std::string& why)
{
    m_lastError = QStringLiteral("Error reading file ") + fileName + QStringLiteral(": ") +
                  QString::fromStdString(why);
    std::cout << m_lastError.toStdString() << std::endl;
}

int FcsReader::fail(const std::string& why)
{
    report(why);
    return FcsUnknownError;
}

int FcsReader::read(WQM_FileEntry& entry, WQM_FileHeader* header)
{
    fileName = header->fileName();
    text.clear();
    delimiter = 0;
    m_keywords.clear();
    m_lastError.clear();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail("it cannot be opened");
    const int64_t fileSize = file.size();
    const QByteArray head = file.read(kHeaderBytes);

    int start = 0;
    while (start < head.size() && space(head[start]))
        ++start;
    int stop = start;
    while (stop < head.size() && !space(head[stop]))
        ++stop;
    const QByteArray version = head.mid(start, stop - start);
    if (version == "FCS1.0")
        return FcsVersion1NotSupported;
    if (version != "FCS3.0" && version != "FCS2.0")
        return FcsVersionNotFound;
    header->setFormatVersion(QString::fromLatin1(version));

    int64_t textBegin = 0, textEnd = 0, headerDataBegin = 0, headerDataEnd = 0;
    if (head.size() < kHeaderFieldsEnd)
        return fail("the HEADER is incomplete");
    if (!headerOffset(head, 10, 17, textBegin) || !headerOffset(head, 18, 25, textEnd) ||
        !headerOffset(head, 26, 33, headerDataBegin) || !headerOffset(head, 34, 41, headerDataEnd))
        return fail("a HEADER offset is not a number");
    if (textBegin <= 0 || textEnd < textBegin || textEnd >= fileSize)
        return fail("the TEXT segment lies outside the file");
    const int64_t textLength = textEnd - textBegin + 1;
    if (!file.seek(textBegin))
        return fail("the TEXT segment cannot be read");
    const QByteArray textBytes = file.read(textLength);
    if (textBytes.size() != textLength)
        return fail("the TEXT segment cannot be read");
    text.assign(textBytes.constData(), size_t(textBytes.size()));

    delimiter = text[0];
    if (!knownDelimiter(delimiter))
        return FcsUnknownSeparator;
    m_keywords = parseFcsText(text);

    int64_t events = 0, parameters = 0;
    if (!wholeNumber(value("$TOT"), events))
        return fail("$TOT is missing or not a number");
    if (!wholeNumber(value("$PAR"), parameters))
        return fail("$PAR is missing or not a number");
    if (events > std::numeric_limits<int32_t>::max())
        return fail("$TOT is too large");
    // Every parameter needs keywords of its own, so TEXT bounds the count before anything is
    // allocated for it.
    if (parameters > textLength)
        return fail("$PAR is larger than the TEXT segment can describe");

    std::vector<WQM_DimensionInfo> records(static_cast<size_t>(parameters));
    std::vector<std::string> bits(records.size()), ranges(records.size());
    for (size_t n = 0; n < records.size(); ++n) {
        const std::string p = "$P" + std::to_string(n + 1);
        WQM_DimensionInfo& record = records[n];
        record.shortName = QString::fromStdString(value(p + "N"));
        record.longName = QString::fromStdString(value(p + "S"));
        ranges[n] = value(p + "R");
        bits[n] = value(p + "B");
        record.range = integerKeyword(ranges[n]);
        record.bits = integerKeyword(bits[n]);
        record.scale = scaleKeyword(value(p + "E"));
    }

    int64_t dataBegin = headerDataBegin, dataEnd = headerDataEnd;
    if (dataBegin == 0) {
        if (!wholeNumber(value("$BEGINDATA"), dataBegin) || dataBegin <= 0) {
            report("no DATA start in the HEADER or $BEGINDATA");
            return FcsDataStartNotFound;
        }
    }
    // Offsets beyond the HEADER's eight digits are given only in TEXT; unknown (-1) otherwise.
    if (dataEnd == 0 && !wholeNumber(value("$ENDDATA"), dataEnd))
        dataEnd = -1;

    const std::string mode = trimmed(value("$MODE"));
    if (mode != "-1" && mode != "L")
        return fail("only list mode data ($MODE L) is read");
    FcsDataLayout layout;
    const std::string why =
        buildFcsDataLayout(value("$DATATYPE"), value("$BYTEORD"), bits, ranges, layout);
    if (!why.empty())
        return fail(why);

    std::shared_ptr<WQM_HybridNonSparseDataContainer> container;
    if (events > 0 && parameters > 0) {
        const uint64_t eventBytes = layout.eventBytes;
        if (uint64_t(events) > uint64_t(std::numeric_limits<int64_t>::max()) / eventBytes)
            return fail("the DATA segment is too large");
        const int64_t byteCount = events * int64_t(eventBytes);
        if (dataBegin > fileSize || byteCount > fileSize - dataBegin)
            return fail("the DATA segment ends beyond the end of the file");
        if (dataEnd >= 0 && (dataEnd < dataBegin - 1 || dataEnd - dataBegin + 1 < byteCount))
            return fail("the DATA segment holds fewer than $TOT x $PAR values");

        try {
            const size_t valueCount = size_t(events) * size_t(parameters);
            std::unique_ptr<float[]> values(new float[valueCount]);
            std::unique_ptr<unsigned char[]> stored;
            unsigned char* target = reinterpret_cast<unsigned char*>(values.get());
            if (layout.type != 'F') {
                stored.reset(new unsigned char[size_t(byteCount)]);
                target = stored.get();
            }
            if (!file.seek(dataBegin) ||
                file.read(reinterpret_cast<char*>(target), byteCount) != byteCount)
                return fail("the DATA segment cannot be read");
            decodeFcsData(target, uint64_t(events), layout, values.get());
            stored.reset();

            container = std::make_shared<WQM_HybridNonSparseDataContainer>();
            container->resize(uint64_t(events), uint32_t(parameters));
            container->fillFromBuffer(values.get(), false, ValueTransform{});
        } catch (const std::exception& e) {
            return fail(std::string("the values cannot be stored (") + e.what() + ")");
        }
    } else {
        std::cout << "no events in " << fileName.toStdString() << std::endl;
    }
    file.close();

    header->setEventCount(int32_t(events), true);
    header->dimensions() = std::move(records);
    header->rebuildNameLists();
    header->setBtim(keyword(QStringLiteral("$BTIM")));
    header->setEtim(keyword(QStringLiteral("$ETIM")));
    header->setCyt(keyword(QStringLiteral("$CYT")));
    header->setDate(keyword(QStringLiteral("$DATE")));
    header->setByteOrder(keyword(QStringLiteral("$BYTEORD")));
    header->setDataType(keyword(QStringLiteral("$DATATYPE")));
    header->setSys(keyword(QStringLiteral("$SYS")));
    header->setProj(keyword(QStringLiteral("$PROJ")));
    header->setExp(keyword(QStringLiteral("$EXP")));
    header->setCells(keyword(QStringLiteral("$Cells")));
    header->setCreator(keyword(QStringLiteral("CREATOR")));
    if (container)
        entry.setContainer(std::move(container));
    return FcsNoError;
}
