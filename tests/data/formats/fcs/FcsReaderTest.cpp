/*
 * Builds FCS files in memory, writes them to a temporary directory and checks what FcsReader makes
 * of them. A test describes the file in an FcsSpec, turns it into bytes with buildFcs, sometimes
 * patches those bytes, and passes them to read(). That resets header and entry, runs the reader
 * and keeps its printed output, after which the test looks at code, container, header and message.
 * The reader object itself is not reset, so a test with several reads also shows that one file
 * does not affect the next.
 */
#include "data/formats/fcs/FcsReader.h"

#include "FcsFixture.h"
#include "TestSupport.h"
#include "data/formats/fcs/FcsError.h"
#include "data/model/Bfloat16.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace fcsfixture;
using ::testing::HasSubstr;

namespace {

// Containers hold bfloat16, so expected values take the same rounding: 1023, for instance, lies
// between the neighbours 1020 and 1024.
float stored(float value)
{
    uint16_t pattern = 0;
    floatToBfloat16(pattern, value);
    return bfloat16ToFloat(pattern);
}

// Parameters are numbered from 1, as FCS keywords are: N1 and S1, N2 and S2. The bit width is a
// text so that tests can also ask for widths the reader refuses.
std::vector<Parameter> floatParameters(int count, const std::string& bits = "32")
{
    std::vector<Parameter> parameters;
    for (int i = 0; i < count; ++i)
        parameters.push_back(
            {"N" + std::to_string(i + 1), "S" + std::to_string(i + 1), bits, "1024", "0,0"});
    return parameters;
}

// Two events of three parameters, as floats.
const std::vector<float> kValues = {1.5f, -2.0f, 0.0f, 1024.0f, 0.25f, 7.0f};

class FcsReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Reads the bytes as a file; the output of the read is kept in `printed`.
    int read(const QByteArray& bytes)
    {
        return readPath(testsupport::writeFixtureFile(dir, "t.fcs", bytes));
    }

    int readPath(const QString& path)
    {
        // Header and entry are replaced before every read. Otherwise the container of an earlier
        // good file would still be attached when a test checks that a refused file has none.
        header = WQM_FileHeader();
        entry = WQM_FileEntry(path, &header);
        // The name is set after the reset, which would have wiped it.
        header.setFileName(path);
        ::testing::internal::CaptureStdout();
        // The read runs between starting and fetching the capture, so printed holds the output of
        // this read alone.
        const int code = reader.read(entry, &header);
        printed = ::testing::internal::GetCapturedStdout();
        return code;
    }

    // Dereferences the container unchecked, so use it only after a read that returned FcsNoError
    // for a file with events.
    std::vector<float> values() const
    {
        std::vector<float> out;
        const auto& container = entry.container();
        for (uint64_t r = 0; r < container->rowCount(); ++r)
            for (uint32_t c = 0; c < container->columnCount(); ++c)
                out.push_back(container->get(r, c));
        return out;
    }

    static std::vector<float> storedValues(const std::vector<float>& v)
    {
        std::vector<float> out;
        for (const float x : v)
            out.push_back(stored(x));
        return out;
    }

    QTemporaryDir dir;
    WQM_FileHeader header;
    // No header yet; readPath supplies a proper entry before each read.
    WQM_FileEntry entry{QString(), nullptr};
    FcsReader reader;
    std::string printed;
};

TEST_F(FcsReaderTest, ReadsFloatsOfEitherByteOrderAndEveryDelimiter)
{
    struct Case
    {
        std::string version, byteOrder;
        char delimiter;
        bool offsetsInHeader;
    };
    for (const Case& c :
         {Case{"FCS3.0", "1,2,3,4", '\\', true}, Case{"FCS3.0", "4,3,2,1", '|', true},
          Case{"FCS2.0", "4,3,2,1", '/', false}, Case{"FCS2.0", "1,2,3,4", '!', false},
          Case{"FCS3.0", "1,2,3,4", '\f', true}}) {
        SCOPED_TRACE(c.version + " " + c.byteOrder + " " + c.delimiter);
        FcsSpec spec = listMode("F", c.byteOrder, 2, floatParameters(3));
        spec.version = c.version;
        spec.delimiter = c.delimiter;
        spec.dataOffsetsInHeader = c.offsetsInHeader;
        // The data must be packed in the order that $BYTEORD announces: "4,3,2,1" means the most
        // significant byte comes first.
        spec.data = packed(kValues, c.byteOrder == "4,3,2,1");
        ASSERT_EQ(read(buildFcs(spec)), FcsNoError) << printed;
        ASSERT_TRUE(entry.container());
        EXPECT_EQ(entry.container()->rowCount(), 2u);
        EXPECT_EQ(entry.container()->columnCount(), 3u);
        EXPECT_EQ(values(), storedValues(kValues));
        EXPECT_EQ(header.formatVersion().toStdString(), c.version);
        EXPECT_EQ(header.eventCount(), 2);
        // Events have no names in the file, so they are numbered from 0.
        EXPECT_EQ(header.itemNames(), QStringList({"0", "1"}));
        EXPECT_EQ(reader.delimiter, c.delimiter);
    }
}

TEST_F(FcsReaderTest, ConvertsIntegersOfEachWidthWithTheirRangeMask)
{
    // Each value sets bits above its range: the range's power of two masks them away.
    struct Case
    {
        std::string bits, range;
        std::vector<uint32_t> raw;
        std::vector<float> expected;
    };
    // A range that is no power of two is rounded up to the next: 100 gives 128 and the mask 127,
    // so 200 becomes 72 and 255 becomes 127. With range 1024 the mask is 1023, which turns 1024
    // into 0. The sign "-" stands for no range, where the value passes unmasked. The range
    // 4294967296 does not fit in 32 bits itself, yet has to keep all 32 bits of the value.
    const std::vector<Case> cases = {
        {"8", "256", {0, 255, 17, 200}, {0, 255, 17, 200}},
        {"8", "100", {0, 255, 17, 200}, {0, 127, 17, 72}},
        {"16", "1024", {0xF3FF, 5, 1024, 1023}, {1023, 5, 0, 1023}},
        {"16", "-", {0xFFFF, 5, 1024, 1023}, {65535, 5, 1024, 1023}},
        {"32", "262144", {0xFFFC0001u, 3, 262144, 262143}, {1, 3, 0, 262143}},
        {"32", "4294967296", {0xFFFFFFFFu, 3, 65536, 7}, {4294967295.0f, 3, 65536, 7}},
    };
    for (const bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.bits + " bits, range " + c.range + (bigEndian ? " big" : " little"));
            // The "-" of the table is turned into an empty range here.
            std::vector<Parameter> parameters = {{"a", "A", c.bits, c.range == "-" ? "" : c.range},
                                                 {"b", "B", c.bits, c.range == "-" ? "" : c.range}};
            FcsSpec spec = listMode("I", bigEndian ? "4,3,2,1" : "1,2,3,4", 2, parameters);
            // The raw values are narrowed to the width under test before packing, so that each one
            // takes up exactly that many bytes.
            if (c.bits == "8")
                spec.data = packed(std::vector<uint8_t>(c.raw.begin(), c.raw.end()), bigEndian);
            else if (c.bits == "16")
                spec.data = packed(std::vector<uint16_t>(c.raw.begin(), c.raw.end()), bigEndian);
            else
                spec.data = packed(c.raw, bigEndian);
            ASSERT_EQ(read(buildFcs(spec)), FcsNoError) << printed;
            EXPECT_EQ(values(), storedValues(c.expected));
            EXPECT_EQ(header.dimensions()[0].bits, std::stoi(c.bits));
        }
    }
}

TEST_F(FcsReaderTest, ConvertsMixedIntegerWidthsAndDoubles)
{
    // Parameters of 8, 32 and 16 bits side by side in one event.
    FcsSpec mixed = listMode("I", "2,1", 2, {{"a", "", "8"}, {"b", "", "32"}, {"c", "", "16"}});
    for (int e = 0; e < 2; ++e) {
        mixed.data += packed(std::vector<uint8_t>{uint8_t(10 + e)}, true);
        // An event is 1 + 4 + 2 = 7 bytes long, so this value starts at byte 1 and, in the second
        // event, at byte 8. The reader has to step by the width of each parameter.
        mixed.data += packed(std::vector<uint32_t>{uint32_t(70000 + e)}, true);
        mixed.data += packed(std::vector<uint16_t>{uint16_t(300 + e)}, true);
    }
    ASSERT_EQ(read(buildFcs(mixed)), FcsNoError) << printed;
    // 70000 and 70001 round to the same bfloat16 value, where neighbours are 512 apart; the 8-bit
    // and 16-bit columns would show a shift between events.
    EXPECT_EQ(values(), storedValues({10, 70000, 300, 11, 70001, 301}));

    // Doubles are narrowed to float first and to bfloat16 after that, so the expected values take
    // both steps.
    const std::vector<double> doubles = {1e-3, -2.5, 3e30, 0.0, 1e300, 42.0};
    for (const bool bigEndian : {false, true}) {
        FcsSpec spec =
            listMode("D", bigEndian ? "4,3,2,1" : "1,2,3,4", 2, floatParameters(3, "64"));
        spec.data = packed(doubles, bigEndian);
        ASSERT_EQ(read(buildFcs(spec)), FcsNoError) << printed;
        std::vector<float> expected;
        for (const double v : doubles)
            expected.push_back(float(v)); // 1e300 overflows to infinity
        EXPECT_EQ(values(), storedValues(expected));
    }
}

TEST_F(FcsReaderTest, FillsTheHeaderFromTheKeywords)
{
    FcsSpec spec = listMode("F", "1,2,3,4", 1,
                            {{"FSC-A", "Forward", "32", "262144", "0,0"},
                             {"CD3", "", "32", "", "4.0,1.0"},
                             {"CD4", "Helper", "", "1024.0", ""}});
    // These pairs go in front of the others, so the "$CYT" within the value of $COM comes before
    // the real keyword. A plain text search would stop at the wrong one.
    spec.keywords.insert(spec.keywords.begin(),
                         {{"$COM", "$CYT\\\\ inside a value"}, // an escaped delimiter
                          {"$CYT", "Helios"},
                          {"$DATE", "05-MAR-2024"},
                          {"$Cells", "PBMC"},
                          {"CREATOR", "somebody"},
                          {"$SYS", " "}});
    spec.data = packed(std::vector<float>{1, 2, 3}, false);
    ASSERT_EQ(read(buildFcs(spec)), FcsNoError) << printed;

    ASSERT_EQ(header.dimensionCount(), 3u);
    const auto& d = header.dimensions();
    EXPECT_EQ(d[0].shortName, "FSC-A");
    EXPECT_EQ(d[0].longName, "Forward");
    EXPECT_EQ(d[0].range, 262144);
    EXPECT_EQ(d[0].bits, 32);
    EXPECT_EQ(d[0].scale, 0.0);
    // An absent keyword is reported as "-1", or as -1 for a number.
    EXPECT_EQ(d[1].longName, "-1");
    EXPECT_EQ(d[1].range, -1);
    // The scale is the first number of the pair "4.0,1.0".
    EXPECT_EQ(d[1].scale, 4.0);
    EXPECT_EQ(d[2].bits, -1); // a float parameter without $PnB is read as 32 bits
    EXPECT_EQ(d[2].range, 1024);
    EXPECT_EQ(d[2].scale, -1.0);
    EXPECT_EQ(header.longNames(), QStringList({"Forward", "-1", "Helper"}));
    EXPECT_EQ(header.shortNames(), QStringList({"FSC-A", "CD3", "CD4"}));

    EXPECT_EQ(header.cyt(), "Helios"); // not the "$CYT" inside $COM's value
    // The doubled delimiter in the file comes back as a single one.
    EXPECT_EQ(reader.keyword("$COM"), "$CYT\\ inside a value");
    EXPECT_EQ(header.date(), "05-MAR-2024");
    EXPECT_EQ(header.cells(), "PBMC");
    EXPECT_EQ(header.creator(), "somebody");
    EXPECT_EQ(header.byteOrder(), "1,2,3,4");
    EXPECT_EQ(header.dataType(), "F");
    EXPECT_EQ(header.sys(), ""); // a blank value
    EXPECT_EQ(header.btim(), "-1");
    EXPECT_EQ(header.proj(), "-1");
    EXPECT_EQ(reader.keyword("$cyt"), "-1"); // case-sensitive
}

TEST_F(FcsReaderTest, ReadsEmptyValuesOfWritersThatLeaveThem)
{
    // "$SYS" and "$P1S" empty: read as escaped delimiters, every later keyword would shift into a
    // value place.
    FcsSpec spec = listMode("F", "1,2,3,4", 2, {{"FSC", "", "32", "1024"}, {"SSC", "", "32"}});
    // An empty value puts two delimiters side by side, which looks just like an escaped delimiter.
    // If $SYS were read that way, $CYT would be lost.
    spec.keywords.insert(spec.keywords.begin(), {{"$SYS", ""}, {"$CYT", "Aurora"}});
    spec.keywords.push_back({"$P1S", ""});
    spec.data = packed(std::vector<float>{1, 2, 3, 4}, false);
    ASSERT_EQ(read(buildFcs(spec)), FcsNoError) << printed;
    EXPECT_EQ(header.sys(), "");
    EXPECT_EQ(header.cyt(), "Aurora");
    // A keyword that is present but empty gives an empty text, in contrast to the "-1" of an
    // absent one.
    EXPECT_EQ(header.dimensions()[0].longName, "");
    EXPECT_EQ(header.dimensions()[0].range, 1024);
    EXPECT_EQ(values(), storedValues({1, 2, 3, 4}));
}

TEST_F(FcsReaderTest, VersionDelimiterAndDataStartCodes)
{
    // Returns a new readable file description each time, so every case below differs from it in
    // one point only.
    auto valid = [] {
        FcsSpec spec = listMode("F", "1,2,3,4", 2, floatParameters(3));
        spec.data = packed(kValues, false);
        return spec;
    };
    FcsSpec v31 = valid();
    v31.version = "FCS3.1";
    // An FCS version the reader does not handle gets the same code as text without any version.
    EXPECT_EQ(read(buildFcs(v31)), FcsVersionNotFound);
    FcsSpec v10 = valid();
    v10.version = "FCS1.0";
    EXPECT_EQ(read(buildFcs(v10)), FcsVersion1NotSupported);
    // Six bytes are enough for this answer: the version is judged before the rest of the HEADER is
    // required.
    EXPECT_EQ(read("FCS1.0"), FcsVersion1NotSupported);
    EXPECT_EQ(read("not an FCS file at all, just text that is long enough for a header ....."),
              FcsVersionNotFound);
    // An empty file can be opened, so it counts as one without a version and not as unreadable.
    EXPECT_EQ(read(""), FcsVersionNotFound);

    FcsSpec semicolon = valid();
    semicolon.delimiter = ';';
    EXPECT_EQ(read(buildFcs(semicolon)), FcsUnknownSeparator);
    EXPECT_FALSE(entry.container());

    FcsSpec noStart = valid();
    QByteArray bytes = buildFcs(noStart);
    // The HEADER keeps its offsets in fields of 8 characters: TEXT begin at byte 10, TEXT end at
    // 18, DATA begin at 26 and DATA end at 34.
    bytes.replace(26, 8, "       0"); // DATA begin 0, and TEXT has no $BEGINDATA
    EXPECT_EQ(read(bytes), FcsDataStartNotFound);
    EXPECT_FALSE(entry.container());

    FcsSpec negative = valid();
    negative.keywords.push_back({"$BEGINDATA", "-20"});
    bytes = buildFcs(negative);
    // With 0 in the HEADER the start has to come from $BEGINDATA, and a negative value there
    // counts as no start.
    bytes.replace(26, 8, "       0");
    EXPECT_EQ(read(bytes), FcsDataStartNotFound);
}

TEST_F(FcsReaderTest, RefusesDamagedAndUnreadableFilesWithoutAttachingValues)
{
    // The data stays the same six floats whatever type is asked for, since the cases that change
    // the type or width are refused on their keywords.
    auto valid = [](const std::string& type = "F", std::vector<Parameter> parameters = {}) {
        FcsSpec spec =
            listMode(type, "1,2,3,4", 2, parameters.empty() ? floatParameters(3) : parameters);
        spec.data = packed(kValues, false);
        return spec;
    };
    // Changes the value before the file is built, so the offsets fit the new length of the TEXT. A
    // key that is not in the list changes nothing.
    auto withKeyword = [&](const std::string& key, const std::string& value) {
        FcsSpec spec = valid();
        for (auto& pair : spec.keywords)
            if (pair.first == key)
                pair.second = value;
        return buildFcs(spec);
    };
    auto withoutKeyword = [&](const std::string& key) {
        FcsSpec spec = valid();
        for (auto it = spec.keywords.begin(); it != spec.keywords.end(); ++it)
            if (it->first == key) {
                spec.keywords.erase(it);
                // Erasing invalidates the iterator, so the loop has to end here.
                break;
            }
        return buildFcs(spec);
    };
    const QByteArray good = buildFcs(valid());
    // Overwrites one offset field of the finished file. The text must be exactly 8 characters
    // long, or everything after it would move.
    auto patched = [&](int at, const char* field) {
        QByteArray bytes = good;
        bytes.replace(at, 8, field);
        return bytes;
    };

    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // Each case spoils one thing. 4294967298 is 2^32 + 2: cut to 32 bits it would be 2, the true
    // count, and the file would pass. Three events need 3 * 3 * 4 = 36 bytes where only 24 are
    // stored. The DATA end is the offset of the last byte, so size - 2 is one byte short.
    const std::vector<Case> cases = {
        {"HEADER cut short", good.left(30), "HEADER is incomplete"},
        {"letters in an offset", patched(10, "    5x8 "), "not a number"},
        {"TEXT end past the file", patched(18, "99999999"), "TEXT segment lies outside"},
        {"TEXT end before its begin", patched(18, "      20"), "TEXT segment lies outside"},
        {"DATA begin past the file", patched(26, "99999999"), "beyond the end of the file"},
        {"DATA cut short", good.left(good.size() - 1), "beyond the end of the file"},
        {"DATA end short of the values",
         patched(34, QByteArray::number(good.size() - 2).rightJustified(8, ' ').constData()),
         "fewer than $TOT x $PAR"},
        {"$TOT missing", withoutKeyword("$TOT"), "$TOT is missing"},
        {"$PAR missing", withoutKeyword("$PAR"), "$PAR is missing"},
        {"$TOT not a number", withKeyword("$TOT", "two"), "$TOT is missing"},
        {"$TOT negative", withKeyword("$TOT", "-2"), "$TOT is missing"},
        {"$TOT beyond 32 bits", withKeyword("$TOT", "4294967298"), "$TOT is too large"},
        {"$PAR beyond the TEXT", withKeyword("$PAR", "900000000"), "larger than the TEXT"},
        {"events beyond the DATA", withKeyword("$TOT", "3"), "beyond the end of the file"},
        {"ASCII data", withKeyword("$DATATYPE", "A"), "ASCII"},
        {"unknown type", withKeyword("$DATATYPE", "Q"), "unknown $DATATYPE"},
        {"mixed byte order", withKeyword("$BYTEORD", "3,4,1,2"), "unsupported $BYTEORD"},
        {"histogram mode", withKeyword("$MODE", "C"), "list mode"},
        {"floats of 16 bits", buildFcs(valid("F", floatParameters(3, "16"))), "does not match"},
        {"integers of 12 bits", buildFcs(valid("I", floatParameters(3, "12"))), "not 8, 16 or 32"},
        {"integers of 64 bits", buildFcs(valid("I", floatParameters(3, "64"))), "not 8, 16 or 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one code, so only the printed message shows that the intended check
        // stopped the read.
        EXPECT_EQ(read(c.bytes), FcsUnknownError);
        EXPECT_FALSE(entry.container());
        EXPECT_THAT(printed, HasSubstr(c.message));
        EXPECT_THAT(printed, HasSubstr("Error reading file "));
    }
    // The good file itself reads.
    EXPECT_EQ(read(good), FcsNoError);
}

TEST_F(FcsReaderTest, MissingFileAndFileWithoutEvents)
{
    EXPECT_EQ(readPath(dir.filePath("absent.fcs")), FcsUnknownError);
    EXPECT_FALSE(entry.container());
    EXPECT_THAT(printed, HasSubstr("cannot be opened"));

    // A file without events is valid: the read succeeds and fills the dimensions but attaches no
    // container. FcsNoError alone is therefore no proof that there are values.
    FcsSpec empty = listMode("F", "1,2,3,4", 0, floatParameters(3));
    EXPECT_EQ(read(buildFcs(empty)), FcsNoError);
    EXPECT_FALSE(entry.container());
    EXPECT_EQ(header.dimensionCount(), 3u);
}

} // namespace
