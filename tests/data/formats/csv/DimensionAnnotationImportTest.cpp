/*
 * Checks the import of a two-column CSV file that assigns annotation text to dimensions by name.
 * Each test starts with a fresh process-wide data manager holding one small loaded file, and reads
 * the results from its merged header. A file of the right shape replaces all annotations, even
 * when it matches nothing; one that is missing or has another number of columns changes none.
 */
#include "data/formats/csv/DimensionAnnotationImport.h"

#include "TestSupport.h"
#include "data/manager/WQM_DataManager.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// One loaded file with the dimensions Actb, Gapdh and Cd4 (short names as the long ones).
class DimensionAnnotationImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Deleting the instance discards what an earlier test loaded; the next call to instance()
        // starts a new one.
        delete WQM_DataManager::instance();
        ASSERT_EQ(WQM_DataManager::instance()->loadCsvFile(
                      write("data.csv", "cell\\gene,Actb,Gapdh,Cd4\nc0,1,2,3\n"), 0, {}, 0),
                  0);
        std::vector<WQM_DimensionInfo>& dimensions = this->dimensions();
        // With a short name of its own, Cd4 can be reached by the row "t4" through that name
        // alone.
        dimensions[2].shortName = "T4";
    }
    void TearDown() override { delete WQM_DataManager::instance(); }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    std::vector<WQM_DimensionInfo>& dimensions()
    {
        // The reference belongs to the manager's header, so it must not be kept once the manager
        // is deleted.
        return WQM_DataManager::instance()->mergedHeader->dimensions();
    }

    std::vector<std::string> annotations()
    {
        std::vector<std::string> out;
        for (const WQM_DimensionInfo& d : dimensions())
            out.push_back(d.annotation.toStdString());
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(DimensionAnnotationImportTest, RowsAnnotateTheDimensionsTheyName)
{
    // Gapdh has no row in the file, so this old text must be gone afterwards.
    dimensions()[1].annotation = "old";
    // Long or short name, ignoring letter case; the last row for a dimension wins; unknown names
    // are skipped, and dimensions without a row lose their annotation.
    EXPECT_TRUE(importDimensionAnnotations(
        write("genes.csv", "gene,position\nACTB,chr5:1-10\nnope,chr1:1-2\nt4,\"chr6:3,4\"\n"
                           "actb,chr5:11-20\n")));
    EXPECT_THAT(annotations(), ElementsAre("chr5:11-20", "", "chr6:3,4"));

    // The result is false because no row matched, yet the annotations of the previous import are
    // cleared.
    EXPECT_FALSE(importDimensionAnnotations(write("none.csv", "gene,position\nnope,x\n")));
    EXPECT_THAT(annotations(), ElementsAre("", "", ""));
}

TEST_F(DimensionAnnotationImportTest, AFileOfAnotherShapeKeepsTheAnnotations)
{
    ASSERT_TRUE(importDimensionAnnotations(write("genes.csv", "gene,position\nCd4,chr6\n")));
    // One file has a column too many and the other one too few; both must be refused before any
    // annotation is cleared.
    for (const QByteArray& text :
         {QByteArray("gene,position,strand\nActb,chr5,+\n"), QByteArray("gene\nActb\n")})
        EXPECT_FALSE(importDimensionAnnotations(write("bad.csv", text))) << text.toStdString();
    EXPECT_FALSE(importDimensionAnnotations(dir.filePath("missing.csv")));
    EXPECT_THAT(annotations(), ElementsAre("", "", "chr6"));

    // The same file that worked above now fails, since no dimensions are loaded for it to match.
    delete WQM_DataManager::instance();
    EXPECT_FALSE(importDimensionAnnotations(write("genes.csv", "gene,position\nCd4,chr6\n")));
}

} // namespace
