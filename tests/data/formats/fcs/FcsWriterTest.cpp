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

#include <cstring>
#include <string>
#include <vector>

using derivedfixture::DataManagerTest;
using derivedfixture::loadFiles;
using derivedfixture::storedValue;
using ::testing::HasSubstr;

namespace {

std::string eightDigits(long long v)
{
    const std::string digits = std::to_string(v);
    return std::string(8 - digits.size(), ' ') + digits;
}

class FcsWriterTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager = loadFiles({{"a", {{1.5f, 2.0f, 0.0f}, {3.0f, -4.0f, 8.0f}, {0.25f, 16.0f, 1.0f}}},
                             {"b", {{5.0f, 6.0f, 7.0f}}}});
        auto& d = manager->mergedHeader->dimensions();
        d[0] = {"CD3", "Pr141Di", 1024, 32, 0.0, QString()};
        d[1] = {"CD4", "Nd142Di", 0, 32, 2.5, QString()};
        d[2] = {"CD8", "Sm147Di", 262144, 16, 1.0, QString()};
    }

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
    const long long begin = L + 164, end = L + 163 + 4 * 2 * 2;
    std::string text = body + "$BEGINDATA\\" + std::to_string(begin) + "\\$ENDDATA\\" +
                       std::to_string(end) + "\\\\";
    text.resize(size_t(L + 64), '\0');
    std::string head = "FCS3.0    " + eightDigits(100) + eightDigits(L + 163) + eightDigits(begin) +
                       eightDigits(end);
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

TEST_F(FcsWriterTest, NoPointsEndDataRightBeforeItsBegin)
{
    const QString path = dir.filePath("empty.fcs");
    ASSERT_EQ(write({}, path), FcsNoError);
    const QByteArray file = contents(path);
    ASSERT_GE(file.size(), 100);
    const long long textEnd = file.mid(18, 8).trimmed().toLongLong();
    const long long dataBegin = file.mid(26, 8).trimmed().toLongLong();
    EXPECT_EQ(file.mid(34, 8).trimmed().toLongLong(), dataBegin - 1);
    EXPECT_EQ(textEnd, dataBegin - 1);
    EXPECT_EQ(file.size(), dataBegin);

    const auto keywords = parseFcsText(file.mid(100, int(textEnd - 99)).toStdString());
    EXPECT_EQ(keywords.at("$TOT"), "0");
    EXPECT_EQ(keywords.at("$BEGINDATA"), std::to_string(dataBegin));
    EXPECT_EQ(keywords.at("$ENDDATA"), std::to_string(dataBegin - 1));
}

TEST_F(FcsWriterTest, LeavesOutPointsOfNoLoadedRow)
{
    const QString path = dir.filePath("some.fcs");
    ASSERT_EQ(write(refs({{0, 0}, {0, 3}, {2, 0}, {-1, 0}, {1, 0}}), path), FcsNoError);
    EXPECT_THAT(printed, HasSubstr("left out 3 points"));
    const QByteArray file = contents(path);
    const long long textEnd = file.mid(18, 8).trimmed().toLongLong();
    EXPECT_EQ(parseFcsText(file.mid(100, int(textEnd - 99)).toStdString()).at("$TOT"), "2");
    EXPECT_EQ(file.size(), file.mid(26, 8).trimmed().toLongLong() + 2 * 3 * 4);
}

TEST_F(FcsWriterTest, ReportsAFileThatCannotBeWritten)
{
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
