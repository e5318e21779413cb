/*
 * Reads an FCS file in steps that each need the one before: the HEADER locates TEXT, TEXT yields
 * the keywords, the keywords describe parameters and value layout, and the layout decides how DATA
 * is decoded. read() stops at the first non-zero code; until all steps have succeeded, the entry
 * is untouched and the header has gained no more than its format version. An absent keyword
 * travels as the text "-1", which the steps test for or which fails to parse as a whole number.
 */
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

// A HEADER field: its first and last byte, right-aligned ASCII digits padded with blanks.
struct HeaderField
{
    int first;
    int last;
};
constexpr HeaderField kTextBeginField{10, 17};
constexpr HeaderField kTextEndField{18, 25};
constexpr HeaderField kDataBeginField{26, 33};
constexpr HeaderField kDataEndField{34, 41};
// The HEADER up to DATA end; the ANALYSIS offsets that follow are not used.
constexpr int kHeaderFieldsEnd = kDataEndField.last + 1;

bool knownDelimiter(char c)
{
    return c == '\\' || c == '|' || c == '/' || c == '!' || c == '\f';
}

// A zero byte counts as space, so the version text also ends at zero padding.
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
    // 18 digits always fit in 64 signed bits. A minus sign is not a digit, so the "-1" of an
    // absent keyword gives false.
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

// Field bounds are inclusive: 10 to 17 is 8 characters. The bytes must reach the field's end,
// which readHeader checks before calling. A blank field reads as 0.
bool headerOffset(const QByteArray& head, HeaderField field, int64_t& value)
{
    return wholeNumber(
        std::string(head.constData() + field.first, size_t(field.last - field.first + 1)), value,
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
    // Converting a double outside the 32-bit range is undefined, so both ends are clamped:
    // 4294967296 is recorded as 2147483647. The integer mask is built from the keyword's text and
    // does not see this limit.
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

// For failures without a code of their own. readData calls report() directly for a missing DATA
// start, which has one.
int FcsReader::fail(const std::string& why)
{
    report(why);
    return FcsUnknownError;
}

// Leading blanks are skipped for the version only; the offsets are still taken from fixed
// positions counted from the start of the file.
int FcsReader::readHeader(QFile& file, WQM_FileHeader* header, Segments& segments)
{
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

    // Reaching the end of the last field used, 42 bytes, is enough; the read above may return
    // fewer than 64.
    if (head.size() < kHeaderFieldsEnd)
        return fail("the HEADER is incomplete");
    if (!headerOffset(head, kTextBeginField, segments.textBegin) ||
        !headerOffset(head, kTextEndField, segments.textEnd) ||
        !headerOffset(head, kDataBeginField, segments.dataBegin) ||
        !headerOffset(head, kDataEndField, segments.dataEnd))
        return fail("a HEADER offset is not a number");
    return FcsNoError;
}

int FcsReader::readText(QFile& file, const Segments& segments)
{
    // The end offset is the last byte of the segment, so it must be below the file size: 58 to
    // 1057 is 1000 bytes. A blank start field arrives as 0 and is refused here.
    if (segments.textBegin <= 0 || segments.textEnd < segments.textBegin ||
        segments.textEnd >= file.size())
        return fail("the TEXT segment lies outside the file");
    const int64_t textLength = segments.textEnd - segments.textBegin + 1;
    if (!file.seek(segments.textBegin))
        return fail("the TEXT segment cannot be read");
    const QByteArray textBytes = file.read(textLength);
    if (textBytes.size() != textLength)
        return fail("the TEXT segment cannot be read");
    text.assign(textBytes.constData(), size_t(textBytes.size()));

    // The checks above ensure at least one byte, so the text has a first character.
    delimiter = text[0];
    if (!knownDelimiter(delimiter))
        return FcsUnknownSeparator;
    // Until this point value() answers "-1" for every key, so the parameter and data steps must
    // come later.
    m_keywords = parseFcsText(text);
    return FcsNoError;
}

int FcsReader::readParameters(Parameters& parameters)
{
    int64_t count = 0;
    if (!wholeNumber(value("$TOT"), parameters.events))
        return fail("$TOT is missing or not a number");
    if (!wholeNumber(value("$PAR"), count))
        return fail("$PAR is missing or not a number");
    // The header takes the event count as a 32-bit integer, and read() relies on this limit when
    // it casts.
    if (parameters.events > std::numeric_limits<int32_t>::max())
        return fail("$TOT is too large");
    // Every parameter needs keywords of its own, so TEXT bounds the count before anything is
    // allocated for it.
    if (count > int64_t(text.size()))
        return fail("$PAR is larger than the TEXT segment can describe");

    parameters.records.resize(size_t(count));
    parameters.bits.resize(size_t(count));
    parameters.ranges.resize(size_t(count));
    for (size_t n = 0; n < parameters.records.size(); ++n) {
        // Keywords count from 1 and records from 0, so record 0 is filled from $P1N, $P1S and so
        // on. An absent name is stored as "-1".
        const std::string p = "$P" + std::to_string(n + 1);
        WQM_DimensionInfo& record = parameters.records[n];
        record.shortName = QString::fromStdString(value(p + "N"));
        record.longName = QString::fromStdString(value(p + "S"));
        parameters.ranges[n] = value(p + "R");
        parameters.bits[n] = value(p + "B");
        // The record gets the numbers, while the original texts are kept for buildFcsDataLayout,
        // which parses them by its own stricter rules.
        record.range = integerKeyword(parameters.ranges[n]);
        record.bits = integerKeyword(parameters.bits[n]);
        record.scale = scaleKeyword(value(p + "E"));
    }
    return FcsNoError;
}

int FcsReader::readData(QFile& file, const Segments& segments, const Parameters& parameters,
                        std::shared_ptr<WQM_HybridNonSparseDataContainer>& container)
{
    int64_t dataBegin = segments.dataBegin, dataEnd = segments.dataEnd;
    // A start of 0, or a blank field, means the HEADER does not give it, and the keyword is used
    // instead.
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
    const std::string why = buildFcsDataLayout(value("$DATATYPE"), value("$BYTEORD"),
                                               parameters.bits, parameters.ranges, layout);
    if (!why.empty())
        return fail(why);

    const int64_t events = parameters.events;
    const size_t count = parameters.records.size();
    // Comes after the layout check, so a file without events is still refused for an unreadable
    // type. It also ensures at least one column, hence a non-zero eventBytes for the division
    // below.
    if (events <= 0 || count == 0) {
        std::cout << "no events in " << fileName.toStdString() << std::endl;
        return FcsNoError;
    }
    const uint64_t eventBytes = layout.eventBytes;
    if (uint64_t(events) > uint64_t(std::numeric_limits<int64_t>::max()) / eventBytes)
        return fail("the DATA segment is too large");
    const int64_t byteCount = events * int64_t(eventBytes);
    // The first test keeps the subtraction from going negative. Both come before any allocation,
    // so $TOT cannot ask for more memory than the file's size supports.
    if (dataBegin > file.size() || byteCount > file.size() - dataBegin)
        return fail("the DATA segment ends beyond the end of the file");
    // The end is inclusive: 10 events of 8 bytes starting at 1000 need an end of at least 1079. A
    // larger end is accepted and the surplus ignored; an unknown end skips this test.
    if (dataEnd >= 0 && (dataEnd < dataBegin - 1 || dataEnd - dataBegin + 1 < byteCount))
        return fail("the DATA segment holds fewer than $TOT x $PAR values");

    // Allocation and filling the container may throw; the handler turns that into an ordinary
    // failure and drops a partly filled container.
    try {
        const size_t valueCount = size_t(events) * count;
        std::unique_ptr<float[]> values(new float[valueCount]);
        std::unique_ptr<unsigned char[]> stored;
        unsigned char* target = reinterpret_cast<unsigned char*>(values.get());
        // Floats are read straight into the result array, since each stored value takes the same 4
        // bytes as the decoded one. Other types get a buffer of their own, because their widths
        // can differ.
        if (layout.type != 'F') {
            stored.reset(new unsigned char[size_t(byteCount)]);
            target = stored.get();
        }
        if (!file.seek(dataBegin) ||
            file.read(reinterpret_cast<char*>(target), byteCount) != byteCount)
            return fail("the DATA segment cannot be read");
        decodeFcsData(target, uint64_t(events), layout, values.get());
        // Frees the raw bytes before the container is built, so they do not add to its memory.
        stored.reset();

        container = std::make_shared<WQM_HybridNonSparseDataContainer>();
        container->resize(uint64_t(events), uint32_t(count));
        container->fillFromBuffer(values.get(), false, ValueTransform{});
    } catch (const std::exception& e) {
        container.reset();
        return fail(std::string("the values cannot be stored (") + e.what() + ")");
    }
    return FcsNoError;
}

int FcsReader::read(WQM_FileEntry& entry, WQM_FileHeader* header)
{
    fileName = header->fileName();
    // Clears what an earlier read left, so a reused reader cannot answer keyword() from the
    // previous file, even when opening fails.
    text.clear();
    delimiter = 0;
    m_keywords.clear();
    m_lastError.clear();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail("it cannot be opened");
    Segments segments;
    Parameters parameters;
    std::shared_ptr<WQM_HybridNonSparseDataContainer> container;
    int code = readHeader(file, header, segments);
    if (code == FcsNoError)
        code = readText(file, segments);
    if (code == FcsNoError)
        code = readParameters(parameters);
    if (code == FcsNoError)
        code = readData(file, segments, parameters, container);
    // Nothing below returns an error, so the header's dimensions and keywords are replaced only by
    // a complete read.
    if (code != FcsNoError)
        return code;
    file.close();

    header->setEventCount(int32_t(parameters.events), true);
    // The records are moved out and must not be used afterwards. The name lists are rebuilt once
    // the new dimensions are in place.
    header->dimensions() = std::move(parameters.records);
    header->rebuildNameLists();
    // Keywords missing from TEXT reach the header as "-1", not as empty texts.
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
    // Without events or parameters the entry keeps whatever container it had.
    if (container)
        entry.setContainer(std::move(container));
    return FcsNoError;
}
