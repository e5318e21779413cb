/*
 * Tests writeFcsFile by writing small point lists to a temporary folder and judging the bytes in
 * three ways: against a file assembled by hand, through the project's FcsReader, and through
 * readStrictly, which uses no project code. The fixture loads two tiny files and sets up the three
 * dimensions of their merged header. A test changes that header where it needs to, then calls
 * write(), which captures stdout into `printed`. The last tests cover an empty list, points
 * without a loaded row, and a path or argument that cannot work.
 */
#include "data/formats/fcs/FcsWriter.h"

#include "DerivedDataFixture.h"
#include "PointRefFixture.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/fcs/FcsReader.h"
#include "data/formats/fcs/FcsText.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using derivedfixture::DataManagerTest;
using derivedfixture::loadFiles;
using derivedfixture::storedValue;
using ::testing::HasSubstr;

namespace {

// Right-justifies a number in the eight characters of a HEADER offset: 100 becomes five blanks and
// "100". It must fit in eight characters, as the number of blanks is an unsigned difference.
std::string eightDigits(long long v)
{
    const std::string digits = std::to_string(v);
    return std::string(8 - digits.size(), ' ') + digits;
}

// A reader that follows the FCS 3.0 standard to the letter, independent of the project's reader:
// it refuses what a strict tool refuses.
struct StrictFcs
{
    std::string error; // empty when the file is valid
    // Offsets count from the start of the file and the ends are inclusive, so an empty segment has
    // its end one below its begin.
    long long textBegin = 0, textEnd = 0, dataBegin = 0, dataEnd = 0;
    std::map<std::string, std::string> keywords; // keywords in upper case, as they are unique so
    std::string data;
};

// Reads the eight characters at `at`. Leading blanks are skipped and the rest must be digits: five
// blanks and "100" give 100, while "100" with blanks behind it fails, as does a blank field.
bool headerOffset(const std::string& file, size_t at, long long& value)
{
    const std::string field = file.substr(at, 8);
    const size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    value = 0;
    for (size_t i = first; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
        value = value * 10 + (field[i] - '0');
    }
    return true;
}

// Stops at the first broken rule and returns what it has gathered so far. Offsets are checked
// before they are used to cut pieces out of the file, so the order of the steps matters.
StrictFcs readStrictly(const std::string& file)
{
    StrictFcs out;
    auto refuse = [&](const std::string& why) {
        out.error = why;
        return out;
    };
    // 58 bytes are the version in 10 and six offsets of 8. The four for TEXT and DATA are read
    // below; the two at 42 and 50 are not.
    if (file.size() < 58 || file.compare(0, 10, "FCS3.0    ") != 0)
        return refuse("no FCS 3.0 HEADER");
    if (!headerOffset(file, 10, out.textBegin) || !headerOffset(file, 18, out.textEnd) ||
        !headerOffset(file, 26, out.dataBegin) || !headerOffset(file, 34, out.dataEnd))
        return refuse("a HEADER offset is not a right-justified number");
    // At least two bytes of TEXT remain after this, so the delimiter that opens it and the one
    // that closes it are different bytes.
    if (out.textBegin < 58 || out.textEnd <= out.textBegin || out.textEnd >= (long long)file.size())
        return refuse("TEXT lies outside the file");
    const std::string text =
        file.substr(size_t(out.textBegin), size_t(out.textEnd - out.textBegin + 1));
    const char delimiter = text[0];
    if (text.back() != delimiter)
        return refuse("TEXT does not end with its delimiter");
    if (text.find('\0') != std::string::npos)
        return refuse("TEXT holds a NUL byte");

    // Keyword, value, keyword, ...: a doubled delimiter is one delimiter of the token, a single
    // one ends it. The last delimiter of TEXT must end the last value.
    std::vector<std::string> tokens;
    size_t i = 1;
    while (i < text.size()) {
        std::string token;
        for (;;) {
            if (i >= text.size())
                return refuse("TEXT ends inside a token");
            if (text[i] != delimiter) {
                token += text[i++];
            } else if (i + 1 < text.size() && text[i + 1] == delimiter) {
                token += delimiter;
                i += 2;
            } else {
                ++i;
                break;
            }
        }
        // Only the start of TEXT can give an empty token. Further on, an empty value leaves two
        // delimiters side by side, which read as a pair: an empty $P3S would merge into $P3S\$P3R,
        // and $P3R would then be missing.
        if (token.empty())
            return refuse("an empty keyword or value");
        tokens.push_back(token);
    }
    if (tokens.size() % 2 != 0)
        return refuse("a keyword without a value");
    for (size_t t = 0; t < tokens.size(); t += 2) {
        std::string key = tokens[t];
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // emplace does not overwrite, so $tot after $TOT is reported as a duplicate.
        if (!out.keywords.emplace(key, tokens[t + 1]).second)
            return refuse("keyword " + key + " occurs twice");
    }

    auto number = [&](const std::string& key, long long& value) {
        const auto it = out.keywords.find(key);
        if (it == out.keywords.end() || it->second.empty() ||
            it->second.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoll(it->second);
        return true;
    };
    for (const char* key : {"$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINSTEXT", "$ENDSTEXT",
                            "$BYTEORD", "$DATATYPE", "$MODE", "$NEXTDATA", "$PAR", "$TOT"})
        if (!out.keywords.count(key))
            return refuse(std::string("required keyword ") + key + " is missing");
    long long par = 0, tot = 0, begin = 0, end = 0;
    if (!number("$PAR", par) || !number("$TOT", tot))
        return refuse("$PAR or $TOT is not a number");
    // With $PAR 3 this looks up twelve keywords, $P1B to $P3R. $PnS may be absent.
    for (long long n = 1; n <= par; ++n)
        for (const char* suffix : {"B", "E", "N", "R"})
            if (!out.keywords.count("$P" + std::to_string(n) + suffix))
                return refuse("$P" + std::to_string(n) + suffix + " is missing");
    if (!number("$BEGINDATA", begin) || !number("$ENDDATA", end))
        return refuse("$BEGINDATA or $ENDDATA is not a number");
    if (begin != out.dataBegin || end != out.dataEnd)
        return refuse("the DATA offsets of HEADER and TEXT differ");
    if (out.dataBegin <= out.textEnd)
        return refuse("DATA overlaps TEXT");
    // Four points of three dimensions need 48 bytes; no points need an end of begin - 1. Passing
    // this also means that the length cut out below is not negative.
    if (out.dataEnd - out.dataBegin + 1 != tot * par * 4)
        return refuse("DATA does not hold $TOT x $PAR 32-bit values");
    if (out.dataEnd >= (long long)file.size())
        return refuse("DATA ends beyond the file");
    out.data = file.substr(size_t(out.dataBegin), size_t(out.dataEnd - out.dataBegin + 1));
    return out;
}

class FcsWriterTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // File 0 has rows 0 to 2 and file 1 has row 0: the reference {0, 2} stands for 0.25, 16, 1
        // and {1, 0} for 5, 6, 7.
        manager = loadFiles({{"a", {{1.5f, 2.0f, 0.0f}, {3.0f, -4.0f, 8.0f}, {0.25f, 16.0f, 1.0f}}},
                             {"b", {{5.0f, 6.0f, 7.0f}}}});
        auto& d = manager->mergedHeader->dimensions();
        // Long name, short name, range, bits and scale, in this order. The scale 2.5 is expected
        // as "2,5" in the file, and the 16 bits of the third dimension as 32.
        d[0] = {"CD3", "Pr141Di", 1024, 32, 0.0, QString()};
        d[1] = {"CD4", "Nd142Di", 0, 32, 2.5, QString()};
        d[2] = {"CD8", "Sm147Di", 262144, 16, 1.0, QString()};
    }

    // Replaces the fixture's points and returns the writer's code. The capture ends before the
    // return because gtest allows one stdout capture at a time; `printed` holds the text of the
    // latest call.
    int write(const std::vector<PointRef>& list, const QString& path)
    {
        points.points = list;
        ::testing::internal::CaptureStdout();
        const int code = writeFcsFile(FcsPointsWithHeader(&points, manager->mergedHeader), path);
        printed = ::testing::internal::GetCapturedStdout();
        return code;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    QTemporaryDir dir;
    WQM_DataManager* manager = nullptr;
    WQM_DerivedDataPoints points;
    std::string printed;
};

TEST_F(FcsWriterTest, WritesTheLayoutByteForByte)
{
    manager->mergedHeader->dimensions().pop_back(); // two dimensions keep the text short
    const QString path = dir.filePath("out.fcs");
    ASSERT_EQ(write(refs({{0, 2}, {1, 0}}), path), FcsNoError);
    EXPECT_EQ(printed, "\n\nWriting to " + path.toStdString() + ".\n\n");

    const std::string body =
        "\\$BEGINANALYSIS\\0\\$ENDANALYSIS\\0\\$BEGINSTEXT\\0\\$ENDSTEXT\\0\\$NEXTDATA\\0\\$TOT\\2"
        "\\$PAR\\2\\FCSversion\\3\\CREATOR\\Veltrano FCS writer\\$COM\\Veltrano FCS writer"
        "\\FILENAME\\out.fcs\\GUID\\1.fcs\\ORIGINALGUID\\1.fcs\\$BYTEORD\\1,2,3,4\\$DATATYPE\\F"
        "\\$MODE\\L\\$P1B\\32\\$P1N\\Pr141Di\\$P1S\\CD3\\$P1R\\1024\\$P1E\\0,0\\$P2B\\32\\$P2N"
        "\\Nd142Di\\$P2S\\CD4\\$P2R\\0\\$P2E\\2,5\\";
    const long long L = (long long)body.size();
    // DATA follows 100 bytes up to TEXT, the L bytes of the body and a fixed 64 for the two
    // keywords still to come: L + 164. Two points of two floats are 16 bytes, so the last is at L
    // + 163 + 16.
    const long long begin = L + 164, end = L + 163 + 4 * 2 * 2;
    // The fixed 64 bytes avoid a circle, as the length of these keywords depends on the digits of
    // the offsets they hold. With three-digit offsets they take 28 bytes and leave 36 for padding.
    std::string text =
        body + "$BEGINDATA\\" + std::to_string(begin) + "\\$ENDDATA\\" + std::to_string(end) + "\\";
    // Taken before the resize, or the padding would count as TEXT.
    const long long textEnd = 100 + (long long)text.size() - 1;
    text.resize(size_t(L + 64), '\0'); // padding between TEXT and DATA
    std::string head = "FCS3.0    " + eightDigits(100) + eightDigits(textEnd) + eightDigits(begin) +
                       eightDigits(end);
    // Version and four offsets fill 42 bytes. The rest up to TEXT at 100 is blank, the last two
    // offset fields included.
    head.resize(100, ' ');
    std::string data(16, '\0');
    const float values[4] = {0.25f, 16.0f, 5.0f, 6.0f};
    std::memcpy(&data[0], values, sizeof values); // little-endian, as this machine is

    const std::string expected = head + text + data;
    const QByteArray file = contents(path);
    EXPECT_EQ(std::string(file.constData(), size_t(file.size())), expected);
}

TEST_F(FcsWriterTest, WrittenFilesReadBack)
{
    auto& d = manager->mergedHeader->dimensions();
    d[1].shortName = "with\\delimiter\\";
    d[2].longName = QString(); // the standard has no empty values; it comes back empty
    const QString path = dir.filePath("round.fcs");
    // {0, 1} occurs twice and the files alternate, so lost repeats or a changed order would show.
    const std::vector<PointRef> list = refs({{0, 1}, {1, 0}, {0, 2}, {0, 1}});
    ASSERT_EQ(write(list, path), FcsNoError);

    WQM_FileHeader header;
    header.setFileName(path);
    WQM_FileEntry entry(path, &header);
    FcsReader reader;
    ::testing::internal::CaptureStdout();
    const int code = reader.read(entry, &header);
    const std::string readOutput = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, FcsNoError) << readOutput;
    ASSERT_TRUE(entry.container());

    ASSERT_EQ(header.dimensionCount(), 3u);
    const std::vector<std::string> shortNames = {"Pr141Di", "with\\delimiter\\", "Sm147Di"};
    const std::vector<std::string> longNames = {"CD3", "CD4", ""};
    // The third dimension came from 16-bit integers; its values are written as floats now.
    const std::vector<int> ranges = {1024, 0, 262144}, bits = {32, 32, 32};
    const std::vector<double> scales = {0, 2, 1}; // the integer part of "0,0", "2,5", "1,0"
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(header.dimensions()[i].shortName.toStdString(), shortNames[i]);
        EXPECT_EQ(header.dimensions()[i].longName.toStdString(), longNames[i]);
        EXPECT_EQ(header.dimensions()[i].range, ranges[i]);
        EXPECT_EQ(header.dimensions()[i].bits, bits[i]);
        EXPECT_EQ(header.dimensions()[i].scale, scales[i]);
    }
    EXPECT_EQ(header.creator(), "Veltrano FCS writer");
    EXPECT_EQ(header.formatVersion(), "FCS3.0");
    ASSERT_EQ(entry.container()->rowCount(), list.size());
    for (size_t r = 0; r < list.size(); ++r)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(entry.container()->get(r, c), storedValue(list[r], c)) << r << " " << c;
}

TEST_F(FcsWriterTest, WrittenFilesOpenInAStrictReader)
{
    auto& d = manager->mergedHeader->dimensions();
    d[1].shortName = "with\\delimiter\\";
    d[2].longName = QString(); // written as a blank: the standard has no empty values
    struct Case
    {
        const char* name;
        std::vector<PointRef> points;
    };
    const Case cases[] = {{"four points", refs({{0, 1}, {1, 0}, {0, 2}, {0, 1}})},
                          {"one point", refs({{1, 0}})},
                          {"no points", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".fcs");
        ASSERT_EQ(write(c.points, path), FcsNoError);
        const QByteArray bytes = contents(path);
        const StrictFcs fcs = readStrictly(std::string(bytes.constData(), size_t(bytes.size())));
        // Ends the test on a refusal, since the keywords may be incomplete then and at() would
        // throw.
        ASSERT_EQ(fcs.error, "");

        EXPECT_EQ(fcs.textBegin, 100);
        EXPECT_EQ(fcs.keywords.at("$TOT"), std::to_string(c.points.size()));
        EXPECT_EQ(fcs.keywords.at("$PAR"), "3");
        EXPECT_EQ(fcs.keywords.at("$P2N"), "with\\delimiter\\");
        EXPECT_EQ(fcs.keywords.at("$P3S"), " ");
        EXPECT_EQ(fcs.keywords.at("$P2E"), "2,5");
        EXPECT_EQ(fcs.keywords.at("CREATOR"), "Veltrano FCS writer");
        // The padding between the segments is NUL bytes and belongs to neither.
        EXPECT_EQ(bytes.mid(int(fcs.textEnd + 1), int(fcs.dataBegin - fcs.textEnd - 1)),
                  QByteArray(int(fcs.dataBegin - fcs.textEnd - 1), '\0'));
        EXPECT_EQ(bytes.size(), fcs.dataEnd + 1);

        std::vector<float> expected;
        for (const PointRef& point : c.points)
            for (uint32_t j = 0; j < 3; ++j)
                expected.push_back(storedValue(point, j));
        std::string data(expected.size() * 4, '\0');
        if (!expected.empty())
            std::memcpy(&data[0], expected.data(), data.size()); // $BYTEORD 1,2,3,4
        EXPECT_EQ(fcs.data, data);
    }
}

// With inclusive ends, a length of 0 can only be written as begin - 1. HEADER and TEXT must agree
// on it, and the file ends where DATA would begin.
TEST_F(FcsWriterTest, NoPointsEndDataRightBeforeItsBegin)
{
    const QString path = dir.filePath("empty.fcs");
    ASSERT_EQ(write({}, path), FcsNoError);
    const QByteArray file = contents(path);
    ASSERT_GE(file.size(), 100);
    const long long textEnd = file.mid(18, 8).trimmed().toLongLong();
    const long long dataBegin = file.mid(26, 8).trimmed().toLongLong();
    EXPECT_EQ(file.mid(34, 8).trimmed().toLongLong(), dataBegin - 1);
    EXPECT_LT(textEnd, dataBegin);
    EXPECT_EQ(file.at(int(textEnd)), '\\');
    EXPECT_EQ(file.size(), dataBegin);

    // TEXT runs from 100 through textEnd, which is textEnd - 99 bytes.
    const auto keywords = parseFcsText(file.mid(100, int(textEnd - 99)).toStdString());
    EXPECT_EQ(keywords.at("$TOT"), "0");
    EXPECT_EQ(keywords.at("$BEGINDATA"), std::to_string(dataBegin));
    EXPECT_EQ(keywords.at("$ENDDATA"), std::to_string(dataBegin - 1));
}

TEST_F(FcsWriterTest, LeavesOutPointsOfNoLoadedRow)
{
    const QString path = dir.filePath("some.fcs");
    // {0, 3} is past the three rows of file 0, and there is no file 2 or -1. {0, 0} and {1, 0}
    // remain, hence $TOT 2.
    ASSERT_EQ(write(refs({{0, 0}, {0, 3}, {2, 0}, {-1, 0}, {1, 0}}), path), FcsNoError);
    EXPECT_THAT(printed, HasSubstr("left out 3 points"));
    const QByteArray file = contents(path);
    const long long textEnd = file.mid(18, 8).trimmed().toLongLong();
    EXPECT_EQ(parseFcsText(file.mid(100, int(textEnd - 99)).toStdString()).at("$TOT"), "2");
    // Two points of three 4-byte floats: 24 bytes behind the begin of DATA.
    EXPECT_EQ(file.size(), file.mid(26, 8).trimmed().toLongLong() + 2 * 3 * 4);
}

TEST_F(FcsWriterTest, ReportsAFileThatCannotBeWritten)
{
    // The folder does not exist and is not created, so the file cannot be opened.
    const QString path = dir.filePath("missing-folder/out.fcs");
    EXPECT_EQ(write(refs({{0, 0}}), path), FcsUnknownError);
    EXPECT_THAT(printed, HasSubstr("Could not write " + path.toStdString()));
    EXPECT_FALSE(QFile::exists(path));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(writeFcsFile(FcsPointsWithHeader(nullptr, manager->mergedHeader), path),
              FcsUnknownError);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("no points or no header"));
}

} // namespace
