/*
 * Loads generated FCS files from a temporary folder through loadFcsFile and checks the returned
 * code, the printed report and the manager's state. The fixture's fcsFile builds and writes a
 * file, and load runs the manager on it while capturing standard output. One test follows accepted
 * files and a mismatch, the other failures that must leave earlier data alone.
 */
#include "FcsFixture.h"
#include "TestSupport.h"
#include "data/formats/fcs/FcsError.h"
#include "data/manager/WQM_DataManager.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fcsfixture;
using ::testing::HasSubstr;

namespace {

class LoadFcsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString fcsFile(const QString& name, int events, std::vector<Parameter> parameters)
    {
        FcsSpec spec = listMode("F", "1,2,3,4", events, parameters);
        std::vector<float> values;
        // Values run 0, 1, 2, 0, 1, 2 across the events, parameter by parameter.
        for (size_t i = 0; i < size_t(events) * parameters.size(); ++i)
            values.push_back(float(i % 3)); // a third of them zeros
        spec.data = packed(values, false);
        return testsupport::writeFixtureFile(dir, name, buildFcs(spec));
    }

    int load(const QString& path)
    {
        ::testing::internal::CaptureStdout();
        const int code = manager.loadFcsFile(path);
        printed = ::testing::internal::GetCapturedStdout();
        return code;
    }

    QTemporaryDir dir;
    WQM_DataManager manager;
    std::string printed;
};

// The second string becomes the dimension name the manager reports, CD3 and CD4.
const std::vector<Parameter> kTwo = {{"Pr141Di", "CD3", "32"}, {"Nd142Di", "CD4", "32"}};

TEST_F(LoadFcsFileTest, RegistersTheFileAndReportsItsDensity)
{
    const QString path = fcsFile("a.fcs", 3, kTwo);
    ASSERT_EQ(load(path), FcsNoError) << printed;
    // 3 events of 2 parameters make 6 values. Two of them are zero, yet the density is 100, so
    // zeros count as loaded.
    EXPECT_THAT(printed, HasSubstr("loaded: 6 / 6\ndensity: 100\n"));
    ASSERT_EQ(manager.files.size(), 1u);
    EXPECT_EQ(manager.files[0].path(), path);
    EXPECT_EQ(manager.files[0].header()->fileName(), path);
    EXPECT_EQ(manager.dimensionNames, QStringList({"CD3", "CD4"}));
    EXPECT_EQ(manager.header()->eventCount(), 3);
    // Event 2, column 1 is value number 2 * 2 + 1 = 5, and 5 % 3 = 2.
    EXPECT_FLOAT_EQ(manager.files[0].container()->get(2, 1), 2.0f);

    // A second file of the same dimensions joins; one of other dimensions is refused.
    EXPECT_EQ(load(fcsFile("b.fcs", 2, kTwo)), FcsNoError);
    EXPECT_EQ(load(fcsFile("c.fcs", 2, {{"Pr141Di", "CD3", "32"}})), FcsFilesDiffer);
    EXPECT_EQ(manager.files.size(), 2u);
    EXPECT_EQ(manager.files[1].container()->rowCount(), 2u);
}

TEST_F(LoadFcsFileTest, FailedLoadsLeaveTheManagerAsItWas)
{
    // A good file goes in first, so the checks at the end can show that the failures neither
    // removed it nor changed the merged count.
    ASSERT_EQ(load(fcsFile("a.fcs", 3, kTwo)), FcsNoError);

    EXPECT_EQ(load(dir.filePath("absent.fcs")), FcsUnknownError);
    EXPECT_THAT(printed, HasSubstr("Data not Loaded"));
    EXPECT_EQ(fcsErrorMessage(FcsUnknownError), "Unknown Error.");

    // The header describes 3 events but no values follow, so the read itself fails, before
    // anything is registered.
    QByteArray damaged = buildFcs(listMode("F", "1,2,3,4", 3, kTwo)); // no DATA at all
    EXPECT_EQ(load(testsupport::writeFixtureFile(dir, "d.fcs", damaged)), FcsUnknownError);
    EXPECT_THAT(printed, HasSubstr("Data not Loaded"));

    // Without events the file brings no values, which the manager refuses.
    EXPECT_EQ(load(fcsFile("e.fcs", 0, kTwo)), FcsFilesDiffer);

    EXPECT_EQ(manager.files.size(), 1u);
    EXPECT_EQ(manager.header()->eventCount(), 3);
}

} // namespace
