/*
 * Exports clusters to real files in a temporary folder and checks their names, contents, printed
 * messages and error results. The fixture loads two small files, makeClusters builds the set "Map"
 * from references into them, and exportTo runs one export while recording its output and its
 * first-hand failure details. Tests then list the folder with written() and read the results back
 * through readFcs or contents. Both the FCS and the CSV form are covered, chosen by the suffix or
 * by calling the CSV export directly.
 */
#include "DerivedDataFixture.h"
#include "PointRefFixture.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/fcs/FcsReader.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/util/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using derivedfixture::DataManagerTest;
using derivedfixture::loadFiles;
using derivedfixture::storedValue;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

class ClusterExportsTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Exports go into a subfolder, so a cluster name that climbs out with "../" would leave a
        // file in the parent, where a test can see it.
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        folder = QDir(dir.filePath("out"));
        // File 0 has three events and file 1 has two, with two values each. The reference {0, 2}
        // therefore means the event (5, 6), and {1, 0} means (7, 8).
        manager = loadFiles({{"a", {{1, 2}, {3, 4}, {5, 6}}}, {"b", {{7, 8}, {9, 10}}}});
    }

    // The cluster set "Map" with clusters of the given names; cluster i holds members[i].
    void makeClusters(const std::vector<std::string>& names,
                      const std::vector<std::vector<PointRef>>& members)
    {
        WQM_DerivedDataClusters* map = manager->getDerivedDataClusters("Map", true);
        map->setClusters(members, manager->getDerivedDataPoints("All Points", true), {}, nullptr);
        // Names are set after the clusters, because setClusterName addresses a cluster by its
        // index.
        for (size_t i = 0; i < names.size(); ++i)
            map->setClusterName(int32_t(i), names[i]);
    }

    bool exportTo(const QString& name, const QString& fileName, bool csvOnly = false)
    {
        ::testing::internal::CaptureStdout();
        const QString path = folder.filePath(fileName);
        // Reset before each export, so a failure from an earlier call cannot pass for one of this
        // call.
        failed = FileWriteResult();
        const bool ok = csvOnly ? manager->exportClustersCsv(name, path, &failed)
                                : manager->exportClusters(name, path, &failed);
        printed = ::testing::internal::GetCapturedStdout();
        return ok;
    }

    QStringList written() const { return folder.entryList(QDir::Files, QDir::Name); }

    std::vector<std::vector<float>> readFcs(const QString& fileName)
    {
        const QString path = folder.filePath(fileName);
        // The entry keeps a pointer to this header, so the header is declared first and outlives
        // it.
        WQM_FileHeader header;
        header.setFileName(path);
        WQM_FileEntry entry(path, &header);
        FcsReader reader;
        ::testing::internal::CaptureStdout();
        const int code = reader.read(entry, &header);
        ::testing::internal::GetCapturedStdout();
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(code, FcsNoError) << path.toStdString();
        std::vector<std::vector<float>> rows;
        // A file without events leaves the entry without a container, which counts as no rows.
        if (!entry.container())
            return rows;
        for (uint64_t r = 0; r < entry.container()->rowCount(); ++r)
            rows.push_back({entry.container()->get(r, 0), entry.container()->get(r, 1)});
        return rows;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // The marker keeps a missing file apart from an empty one, which matters for the empty
        // cluster's CSV.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QDir folder;
    WQM_DataManager* manager = nullptr;
    std::string printed;
    FileWriteResult failed;
};

TEST_F(ClusterExportsTest, WritesOneFcsFilePerClusterNamedAfterTheBaseName)
{
    makeClusters({"A", "B", "C"}, {refs({{0, 2}, {1, 0}}), refs({{0, 0}}), {}});
    // The base name ends at the first dot, so "out.old.fcs" gives "out" and the files become
    // "out-A.fcs" and so on. The empty cluster C gets a file as well.
    ASSERT_TRUE(exportTo("Map", "out.old.fcs"));
    EXPECT_EQ(written(), QStringList({"out-A.fcs", "out-B.fcs", "out-C.fcs"}));
    EXPECT_THAT(printed, HasSubstr(folder.filePath("out").toStdString() + "\n"));
    EXPECT_THAT(printed, HasSubstr("Clusters exported succesfully.\n"));

    const std::vector<std::vector<float>> a = readFcs("out-A.fcs");
    ASSERT_EQ(a.size(), 2u);
    // Events keep the order of the cluster's members, even across source files: {0, 2} comes
    // first, then {1, 0}.
    EXPECT_EQ(a[0], (std::vector<float>{5, 6}));
    EXPECT_EQ(a[1], (std::vector<float>{7, 8}));
    EXPECT_TRUE(readFcs("out-C.fcs").empty()); // a file without events
}

TEST_F(ClusterExportsTest, WritesNothingForUnknownSetsAndOtherSuffixes)
{
    makeClusters({"A"}, {refs({{0, 0}})});
    EXPECT_FALSE(exportTo("Nope", "out.fcs"));
    EXPECT_FALSE(exportTo("map", "out.fcs")); // names are case-sensitive
    EXPECT_FALSE(exportTo("", "out.fcs"));
    // The suffix has to match exactly. An unknown one, one in capitals and none at all are refused
    // even though the set exists.
    EXPECT_FALSE(exportTo("Map", "out.bin"));
    EXPECT_FALSE(exportTo("Map", "out.FCS"));
    EXPECT_FALSE(exportTo("Map", "out"));
    EXPECT_FALSE(exportTo("Nope", "out.csv"));
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(ClusterExportsTest, CleansClusterNamesAndKeepsClashingNamesApart)
{
    // Path separators, angle brackets and leading dots go, so "../x" becomes "x" and "a/b" becomes
    // "ab". CON is a reserved device name on Windows and gets an underscore, and ".." leaves just
    // an underscore. "same" would overwrite "Same" on a file system that ignores case, so it gets
    // "-2", as does the second "ab".
    makeClusters({"../x", "a/b", "CON", "Same", "same", "ab", "..", "T <naive>"},
                 {refs({{0, 0}}), refs({{0, 1}}), refs({{0, 2}}), refs({{1, 0}}), refs({{1, 1}}),
                  refs({{0, 0}}), refs({{0, 1}}), refs({{0, 2}})});
    for (const char* fileName : {"out.fcs", "out.csv"}) {
        SCOPED_TRACE(fileName);
        // Cuts the three letters of "out" and keeps the suffix with its dot.
        const QString extension = QString(fileName).mid(3);
        ASSERT_TRUE(exportTo("Map", fileName));
        QStringList expected;
        for (const char* stem : {"out-x", "out-ab", "out-_CON", "out-Same", "out-same-2",
                                 "out-ab-2", "out-_", "out-T naive"})
            expected << stem + extension;
        EXPECT_THAT(written(), UnorderedElementsAreArray(expected));
        // Nothing left the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(contents(folder.filePath("out-same-2" + extension)).isEmpty());
        // Empties the folder, so the next round sees only the files of its own format.
        for (const QString& name : written())
            QFile::remove(folder.filePath(name));
    }
}

TEST_F(ClusterExportsTest, ReportsFailedWritesAsFailures)
{
    makeClusters({"A", "B"}, {refs({{0, 0}}), refs({{1, 0}})});
    // A file cannot be created where a folder of that name exists, which makes the write of
    // cluster B fail while A can succeed.
    ASSERT_TRUE(folder.mkdir("out-B.fcs")); // a folder where a file should go
    ASSERT_TRUE(folder.mkdir("out-B.csv"));
    EXPECT_FALSE(exportTo("Map", "out.fcs"));
    EXPECT_THAT(printed, HasSubstr("Could not write"));
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("exported succes")));
    EXPECT_TRUE(QFile::exists(folder.filePath("out-A.fcs"))); // the others are still written
    // The file that failed and why, for the warning.
    EXPECT_EQ(failed.path, QDir::toNativeSeparators(folder.filePath("out-B.fcs")));
    EXPECT_FALSE(failed.ok());

    EXPECT_FALSE(exportTo("Map", "out.csv"));
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("exported succes")));
    // The first file has no item names here, so the row index 0 is written instead.
    EXPECT_EQ(contents(folder.filePath("out-A.csv")), "0\n");
    EXPECT_EQ(failed.path, QDir::toNativeSeparators(folder.filePath("out-B.csv")));

    // A suffix the export does not know writes nothing, and nothing failed to be written.
    EXPECT_FALSE(exportTo("Map", "out.bin"));
    EXPECT_TRUE(failed.ok());
}

TEST_F(ClusterExportsTest, WritesItemNamesOfTheMembers)
{
    manager->files[1].header()->itemNames() = QStringList({"b-first", "b-second"});
    // Covers four kinds of member: {1, 1} and {1, 0} have names, {0, 2} has none and falls back to
    // its row index 2, and {1, 7} lies past the end of file 1 and produces no line.
    makeClusters({"A", "B"}, {refs({{1, 1}, {0, 2}, {1, 7}, {1, 0}}), {}});
    ASSERT_TRUE(exportTo("Map", "names.txt.csv", true));
    // The direct CSV export prints the bare base name, cut at the first dot of "names.txt.csv",
    // without the folder.
    EXPECT_EQ(printed, "names\nClusters exported successfully.\n");
    EXPECT_EQ(written(), QStringList({"names-A.csv", "names-B.csv"}));
    EXPECT_EQ(contents(folder.filePath("names-A.csv")), "b-second\n2\nb-first\n");
    EXPECT_EQ(contents(folder.filePath("names-B.csv")), "");

    // Through exportClusters by the suffix.
    ASSERT_TRUE(exportTo("Map", "other.csv"));
    EXPECT_EQ(contents(folder.filePath("other-A.csv")), "b-second\n2\nb-first\n");
}

} // namespace
