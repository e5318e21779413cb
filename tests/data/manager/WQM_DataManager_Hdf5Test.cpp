/*
 * Checks exportHdf5 by writing small sparse matrices to HDF5 and reading them back in three ways:
 * by loading them again, through a Python script that uses h5py, and with the HDF5 C++ library.
 * The main fixture makes two source files once per suite, and the tests load them into the manager
 * that WQM_DataManager::instance() returns. That manager is shared state, so it is deleted before
 * a reload and after a test, and pointers into it do not survive that step. A second,
 * parameterised fixture repeats the export under conditions that make writing fail, and compares
 * the error text and the folder afterwards.
 */
#include "data/manager/WQM_DataManager.h"

#include "DerivedDataFixture.h"
#include "H5pyFixture.h"
#include "TestSupport.h"
#include "WriteFailureCases.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"

#include <H5Cpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using h5fixture::SingleCellFile;
using ::testing::HasSubstr;

// Gives four cells by four genes. The scale changes three of the values, so a cell taken from the
// wrong file shows up: cell 0 of gene 0 is 1.0 at scale 1 and 2.0 at scale 2. One gene name has
// non-ASCII letters and one annotation is empty, to cover both in the round trip.
SingleCellFile sourceFile(const QStringList& barcodes, float scale)
{
    SingleCellFile file;
    file.barcodes = barcodes;
    file.genes = QStringList{"Gad1", "Slc17a7", "Mbp", "Grüße"};
    file.geneNames = QStringList{"GAD1", "SLC17A7", "MBP", "GRUESSE"};
    file.geneAnno = QStringList{"chr1:100", "", "chr3:300", "chr4:400"};
    // The rows hold 2, 0, 3 and 3 non-zero values, 8 in total. The empty second row must still get
    // its own row pointer, and 65504 is the largest finite value of a 16-bit float, so it survives
    // the reduced export.
    file.matrix = {{1.0f * scale, 0, 2.5f, 0},
                   {0, 0, 0, 0},
                   {0.1f, 3.14159f * scale, 0, 1000},
                   {65504, 0, 1.0f / 3.0f, 7.0f * scale}};
    // A category is a name, one label per cell and three colour bytes per cell in the same order.
    // Cell 3, for example, is "Non-neuronal" with the colour 1, 2, 3, which the subset test looks
    // for.
    file.meta = {{"class",
                  {"Glut", "GABA", "Glut", "Non-neuronal"},
                  {255, 0, 0, 0, 255, 0, 255, 0, 0, 1, 2, 3}},
                 {"size", {"1", "2", "3", "4"}, std::vector<int>(12, 7)}};
    return file;
}

// What h5py finds in a file, as read_h5_export.py prints it.
QJsonObject readWithH5py(const QString& path)
{
    // A run that fails or prints no valid JSON ends in an empty object, so the caller's
    // comparisons fail too instead of crashing. EXPECT is used because ASSERT needs a function
    // that returns void.
    QProcess process;
    process.start(h5fixture::pythonWithH5py(), {testsupport::dataFile("read_h5_export.py"), path});
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// A missing key or a value that is no array gives an empty list, since toArray() then returns an
// empty array.
QStringList toStrings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

// Holds the source files for the suite and the printed text of the last export for a test.
class WQM_DataManager_Hdf5Test : public ::testing::Test
{
protected:
    // Runs once before the first test. Without h5py it returns early and s_written stays false;
    // the failure is then reported by SetUp for the test at hand.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        if (h5fixture::pythonWithH5py().isEmpty())
            return;
        h5fixture::Writer writer;
        writer.add(s_dir->filePath("first.h5"),
                   sourceFile({"c0", "c1", "c2", "c3"}, 1.0f).objects());
        // Other barcodes and a doubled scale keep the cells of this file apart from those of
        // first.h5.
        writer.add(s_dir->filePath("second.h5"),
                   sourceFile({"d0", "d1", "d2", "d3"}, 2.0f).objects());
        QString error;
        s_written = writer.write(&error);
        EXPECT_TRUE(s_written) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // A missing h5py counts as a failure, not as a skipped test.
        if (h5fixture::pythonWithH5py().isEmpty())
            FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(s_written);
    }
    // Clears the shared manager, so that the files and categories of one test are not seen by the
    // next.
    void TearDown() override { delete WQM_DataManager::instance(); }

    // A fresh data manager with the files loaded, in order.
    static WQM_DataManager* load(const QStringList& paths)
    {
        // Pointers and references from an earlier load() dangle after this line. Callers copy what
        // they still need first.
        delete WQM_DataManager::instance();
        WQM_DataManager* manager = WQM_DataManager::instance();
        ::testing::internal::CaptureStdout();
        // A failed load is reported with its path and the loop goes on, so the returned manager
        // may hold fewer files than were asked for.
        for (const QString& path : paths)
            EXPECT_EQ(manager->loadHdf5File(path, 0, {}, false), FcsNoError) << path.toStdString();
        ::testing::internal::GetCapturedStdout();
        // Runs once, after the last file is in, and before an export asks for "All Points" by
        // name.
        manager->createPointDataSets();
        return manager;
    }

    // Exports into the group "label" and keeps what was printed in output, replacing the text of
    // the previous call. The four flags go to exportHdf5 in the same order: 16-bit values,
    // categories, alternative gene names, annotations.
    bool exportTo(WQM_DataManager* manager, const QString& path, bool reduced, bool meta,
                  bool alternative, bool annotations, const QString& dataSet,
                  QString* error = nullptr)
    {
        ::testing::internal::CaptureStdout();
        const bool written = manager->exportHdf5(path, "label", reduced, meta, alternative,
                                                 annotations, dataSet, error);
        output = ::testing::internal::GetCapturedStdout();
        return written;
    }

    static QString path(const char* name) { return s_dir->filePath(name); }

    std::string output;
    static QTemporaryDir* s_dir;
    // Stays false until the writer has succeeded, which is what SetUp asserts.
    static bool s_written;
};

QTemporaryDir* WQM_DataManager_Hdf5Test::s_dir = nullptr;
bool WQM_DataManager_Hdf5Test::s_written = false;

TEST_F(WQM_DataManager_Hdf5Test, ARoundTripKeepsValuesNamesBarcodesAndCategories)
{
    // The same checks run for the 32-bit and the 16-bit values. The two passes write to different
    // files.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "data16" : "data");
        WQM_DataManager* manager = load({path("first.h5")});
        // A name with a "/" would nest groups.
        ASSERT_EQ(manager->metaData.size(), 3u);
        // Entry 0 does not come from the file, and the groups are read in name order, so entry 1
        // is "class" and entry 2, renamed here, was "size".
        manager->metaData[2].name = "a/b";
        // Keep what the first load gave: the second load replaces the manager.
        const auto container = manager->files[0].container();
        // The header is copied by value because the manager that owns the original is deleted in
        // the next load().
        const WQM_FileHeader header(manager->files[0].header());
        const std::vector<MetaDataCategory> categories = manager->metaData;
        const QString exported = path(reduced ? "round16.h5" : "round.h5");
        ASSERT_TRUE(exportTo(manager, exported, reduced, true, true, true, "All Points"));
        // One barcode per cell, and one row pointer more than there are cells: 4 and 4 + 1 = 5.
        EXPECT_THAT(output, HasSubstr("AddDataSetToGroupHDF5 barcodes 4\n"));
        EXPECT_THAT(output, HasSubstr("AddDataSetToGroupHDF5 indptr 5\n"));

        manager = load({exported});
        ASSERT_EQ(manager->files.size(), 1u);
        const WQM_FileHeader& back = *manager->files[0].header();
        EXPECT_EQ(back.itemNames(), header.itemNames());
        EXPECT_EQ(back.longNames(), header.longNames());
        EXPECT_EQ(back.shortNames(), header.shortNames());
        for (size_t d = 0; d < header.dimensions().size(); ++d)
            EXPECT_EQ(back.dimensions()[d].annotation, header.dimensions()[d].annotation);
        EXPECT_EQ(manager->files[0].container()->rows(), container->rows());

        ASSERT_EQ(manager->metaData.size(), categories.size());
        // Starts at 1 because entry 0 is not one of the categories written in the source file.
        for (size_t c = 1; c < categories.size(); ++c) {
            // "a/b" comes back as the group it was written under; groups read in name order.
            const QString name = categories[c].name == "a/b" ? "a_b" : categories[c].name;
            // Searched by name, since the positions change: "a_b" sorts before "class", while
            // "a/b" stood after it. This iterator hides the header reference of the same name from
            // the outer scope.
            const auto back =
                std::find_if(manager->metaData.begin(), manager->metaData.end(),
                             [&](const MetaDataCategory& m) { return m.name == name; });
            ASSERT_NE(back, manager->metaData.end()) << name.toStdString();
            ASSERT_EQ(back->values[0].size(), 4u);
            for (size_t i = 0; i < 4; ++i) {
                // Labels and colours are compared, but not label indices, which are free to differ
                // after a reload.
                EXPECT_EQ(back->values[0][i].label, categories[c].values[0][i].label);
                EXPECT_EQ(back->values[0][i].color, categories[c].values[0][i].color);
            }
        }
    }
}

TEST_F(WQM_DataManager_Hdf5Test, H5pyFindsTheLayoutOfAnExportedSubset)
{
    // Two files with shared categories, as the multi-file loader gives them.
    delete WQM_DataManager::instance();
    WQM_DataManager* manager = WQM_DataManager::instance();
    // Loading takes two steps here: read() works with the manager's category list, and
    // registerInto() then with the manager itself. The files and metaData[2] are used only after
    // both have succeeded.
    WQM_CombinedHDF5Loader loader;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(loader.read({path("first.h5"), path("second.h5")}, CombinedGeneList::ExactMatch, {},
                          false, 0, manager->metaData),
              FcsNoError);
    ASSERT_EQ(loader.registerInto(*manager), FcsNoError);
    ::testing::internal::GetCapturedStdout();
    manager->metaData[2].name = "a/b";
    // Cells of both files, out of order, through a named point data set.
    WQM_DerivedDataPoints* subset = manager->getDerivedDataPoints("subset", false);
    // A PointRef is a file and a row, so this list means d3, c0, d1, c2. Exported rows must follow
    // this order and not the order of the files.
    subset->points = {PointRef{1, 3}, PointRef{0, 0}, PointRef{1, 1}, PointRef{0, 2}};
    // The points were assigned directly, so the set has to be told that it changed.
    subset->setOutOfDate();
    const QString exported = path("subset.h5");
    // 32-bit values with categories, but without alternative names and annotations; the checks for
    // missing data sets below depend on these flags.
    ASSERT_TRUE(exportTo(manager, exported, false, true, false, false, "subset"));
    EXPECT_THAT(output, HasSubstr("Meta-Data \"a/b\" is written as \"a_b\""));
    // Four cells need 5 row pointers, and the cells d3, c0, d1 and c2 hold 3 + 2 + 0 + 3 = 8
    // non-zero values.
    EXPECT_THAT(output, HasSubstr("5\n8\n8 0\n0 8\n")); // indptr, values, floats, indices

    const QJsonObject file = readWithH5py(exported);
    EXPECT_EQ(toStrings(file["root"]), QStringList({"label"}));
    const QJsonObject layout = file["layout"].toObject();
    // These are NumPy type codes: "<u8" is a little-endian unsigned integer of 8 bytes, "<f4" a
    // 32-bit float, and "|S2" a fixed string of 2 bytes, just long enough for barcodes such as
    // "d3".
    EXPECT_EQ(layout["indptr"].toArray()[0].toString(), "<u8");
    EXPECT_EQ(layout["indices"].toArray()[0].toString(), "<u2");
    EXPECT_EQ(layout["data"].toArray()[0].toString(), "<f4");
    EXPECT_EQ(layout["barcodes"].toArray()[0].toString(), "|S2");
    EXPECT_EQ(layout["meta/class/c"].toArray()[0].toString(), "|u1");
    // The script gives the word "group" for a group and an array for a data set, so this also
    // proves that "a/b" was not split into nested groups.
    EXPECT_EQ(layout["meta/a_b"].toString(), "group");
    EXPECT_FALSE(layout.contains("gene_names"));
    EXPECT_FALSE(layout.contains("gene_anno"));
    EXPECT_FALSE(layout.contains("data16"));

    EXPECT_EQ(toStrings(file["barcodes"]), QStringList({"d3", "c0", "d1", "c2"}));
    // Without alternative names "genes" keeps the names the viewer shows.
    EXPECT_EQ(toStrings(file["genes"]), QStringList({"GAD1", "SLC17A7", "MBP", "GRUESSE"}));
    const QJsonArray matrix = file["matrix"].toArray();
    ASSERT_EQ(matrix.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Row i of the export is compared with the cell that point i refers to, looked up in its
        // own file. The values are stored as 32-bit floats, so widening both sides to double
        // allows an exact comparison.
        const PointRef point = subset->points[size_t(i)];
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(matrix[i].toArray()[int(c)].toDouble(),
                      double(manager->files[size_t(point.file)].container()->get(point.row, c)))
                << "cell " << i << " gene " << c;
    }
    const QJsonObject classes = file["meta"].toObject()["class"].toObject();
    // The labels of d3, c0, d1 and c2. Cells with the same row number in both files share a label,
    // so only the row decides here.
    EXPECT_EQ(toStrings(classes["l"]), QStringList({"Non-neuronal", "Glut", "GABA", "Glut"}));
    const QJsonArray colours = classes["c"].toArray();
    ASSERT_EQ(colours.size(), 12);
    // Three bytes per cell: byte 0 is the red of d3, which is 1, and byte 3 the red of c0, which
    // is 255.
    EXPECT_EQ(colours[0].toInt(), 1);
    EXPECT_EQ(colours[3].toInt(), 255);
}

TEST_F(WQM_DataManager_Hdf5Test, StoresNonZeroValuesOnlyAndWidensIndicesForManyGenes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WQM_DataManager* manager = derivedfixture::loadFiles({{"values", {{0.0f, -0.0f, nan, 1.5f}}}});
    manager->createPointDataSets();
    const QString exported = path("nan.h5");
    ASSERT_TRUE(exportTo(manager, exported, true, false, false, false, "All Points"));
    QJsonObject file = readWithH5py(exported);
    // The length of the stored values. Both 0.0 and -0.0 compare equal to zero and are dropped,
    // whereas NaN does not and is kept, which leaves NaN and 1.5.
    EXPECT_EQ(file["layout"].toObject()["data16"].toArray()[1].toArray()[0].toInt(), 2);
    // JSON has no NaN, so its place is read from a separate table of booleans.
    EXPECT_EQ(file["nan"].toArray()[0].toArray()[2].toBool(), true);
    EXPECT_EQ(file["matrix"].toArray()[0].toArray()[3].toDouble(), 1.5);

    // The index width follows the gene count: 16 bits below 65535 genes.
    for (const uint32_t genes : {65534u, 65535u}) {
        // Only the last gene is non-zero, so a single index is stored, and it is the highest
        // possible: 65533 in the first pass and 65534 in the second.
        std::vector<float> row(genes, 0.0f);
        row.back() = 1.0f;
        manager = derivedfixture::loadFiles({{"wide", {row}}});
        manager->createPointDataSets();
        ASSERT_TRUE(exportTo(manager, exported, false, false, false, false, "All Points"));
        // The file is closed at the end of the pass, before the next pass exports to the same
        // path.
        H5::H5File h5(exported.toStdString(), H5F_ACC_RDONLY);
        const H5::DataSet indices = h5.openGroup("label").openDataSet("indices");
        EXPECT_EQ(indices.getDataType().getSize(), genes == 65534u ? 2u : 4u) << genes;
        uint32_t index = 0;
        // HDF5 converts from the stored width to 32 bits while reading, so one variable serves
        // both passes. One element is enough because one value was stored.
        indices.read(&index, H5::PredType::NATIVE_UINT32);
        EXPECT_EQ(index, genes - 1);
    }
}

TEST_F(WQM_DataManager_Hdf5Test, EmptyNamesAndFailedWrites)
{
    // Item names that are all empty still give "barcodes", so the file loads again; an empty
    // list of annotations is left out with the message.
    WQM_DataManager* manager =
        derivedfixture::loadFiles({{"values", {{1.0f, 0.0f}, {0.0f, 2.0f}}}});
    // Two cells whose names have length zero. A string type sized by the longest name would get no
    // width here, yet the data set must still be there for the reload.
    manager->files[0].header()->itemNames() = QStringList{"", ""};
    manager->createPointDataSets();
    const QString exported = path("empty_names.h5");
    ASSERT_TRUE(exportTo(manager, exported, false, false, true, true, "All Points"));
    EXPECT_THAT(output, HasSubstr("gene_anno is empty to will not be written\n"));
    manager = load({exported});
    ASSERT_EQ(manager->files.size(), 1u);
    EXPECT_EQ(manager->files[0].header()->itemNames(), QStringList({"", ""}));
    EXPECT_EQ(manager->files[0].container()->get(1, 1), 2.0f);

    // An unknown data set name writes a file without cells.
    ASSERT_TRUE(exportTo(manager, exported, false, false, false, false, "nothing yet"));
    // The file has no rows but is still valid: it loads without an error and reports zero events.
    manager = load({exported});
    EXPECT_EQ(manager->files[0].header()->eventCount(), 0);

    QString error;
    // The folder does not exist, and the export reports that instead of creating it. From here on
    // the manager holds the file without cells, so these failures come from the path or the label
    // and not from the data.
    EXPECT_FALSE(exportTo(manager, path("missing/folder.h5"), false, false, false, false,
                          "All Points", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_THAT(output, HasSubstr("Error writing file"));
    error.clear();
    ::testing::internal::CaptureStdout();
    // Called directly because exportTo() has "label" built in. An empty group name is refused with
    // an error text.
    EXPECT_FALSE(manager->exportHdf5(path("nolabel.h5"), "", false, false, false, false,
                                     "All Points", &error));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(error.isEmpty());

    // A write that fails after the file was created leaves no broken file behind.
    error.clear();
    ::testing::internal::CaptureStdout();
    // HDF5 does not create missing parent groups by default, so this label fails at the group,
    // when the file is already on disk.
    EXPECT_FALSE(manager->exportHdf5(path("nested.h5"), "no/such/group", false, false, false, false,
                                     "All Points", &error));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("nested.h5")));
}

} // namespace

namespace {

// Runs the export once per failure case. A condition that cannot be produced on the current
// machine is skipped with the reason, which unavailable() returns as a non-empty string.
class Hdf5ExportFailureTest : public ::testing::TestWithParam<writefailure::Case>
{
protected:
    void SetUp() override
    {
        const std::string why = writefailure::unavailable(GetParam().condition);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override { delete WQM_DataManager::instance(); }
};

} // namespace

TEST_P(Hdf5ExportFailureTest, SaysWhyAndLeavesTheFolderAsItWas)
{
    // The data is loaded before the scene is set up, so the failure condition meets the export and
    // not the loading.
    WQM_DataManager* manager =
        derivedfixture::loadFiles({{"values", {{1.0f, 0.0f}, {0.0f, 2.0f}}}});
    manager->createPointDataSets();
    writefailure::Scene scene(GetParam(), QStringLiteral("export.h5"));
    QString error;
    // Starts as true, so the test also fails if run() does not call the function.
    bool written = true;
    ::testing::internal::CaptureStdout();
    scene.run([&] {
        written = manager->exportHdf5(scene.target(), "label", false, true, true, true,
                                      "All Points", &error);
    });
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(written);
    // The system's reason, not the library's words for a failed call.
    EXPECT_EQ(error, writefailure::expectedReason(GetParam().condition));
    // Neither a partial file nor a changed old one may be left in the target folder.
    EXPECT_TRUE(scene.untouched());
}

// Makes one test per case, named by caseName so that a failure shows its condition.
INSTANTIATE_TEST_SUITE_P(Failures, Hdf5ExportFailureTest,
                         ::testing::ValuesIn(writefailure::cases()), writefailure::caseName);
