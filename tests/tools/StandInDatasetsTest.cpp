// The stand-in datasets are read back the way the viewer reads them: the files through the data
// manager's HDF5 loader, the presets from the dataset's resource folder, the maps as the map dock
// splits them.
#include "StandInDatasets.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A failed open only records a test failure; the read then gives an empty array and the caller
// carries on with it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class StandInDatasetsTest : public ::testing::Test
{
protected:
    // Runs once before the first test, so the four datasets are generated a single time and
    // shared. The tests must therefore treat these files as read-only and write anything new into
    // a folder of their own.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_options.applicationDirectory = s_dir->filePath("bin").toStdString();
        s_options.resourceDirectory = s_dir->filePath("res").toStdString();
        s_options.cataloguePath = s_dir->filePath("bin/datasets.xml").toStdString();
        s_options.scale = 0.05;
        s_options.iterations = 60;
        // The catalogue test expects as many written files as there are keys here, so each key
        // must stand for exactly one file.
        s_options.only = {"HumanMTG", "MouseCH19", "Human-Subset", "Mouse-Subset"};
        testing::internal::CaptureStdout();
        s_written = new std::vector<standins::WrittenFile>(standins::writeStandIns(s_options));
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the generated files from disk, so this has to wait
        // until the last test has read them.
        delete s_written;
        delete s_dir;
    }

    static QString appFile(const QString& name)
    {
        return QDir(QString::fromStdString(s_options.applicationDirectory)).filePath(name);
    }
    // The closing slash matters, because callers append a bare file name to the result, as in
    // folder + preset.name + ".map".
    static QString resourceFolder(const std::string& key)
    {
        return QDir(QString::fromStdString(s_options.resourceDirectory))
                   .filePath(QString::fromStdString(standins::resourceFolderOf(key))) +
               "/";
    }

    // A fresh data manager that has loaded the file as the viewer's start does.
    static WQM_DataManager* load(const QString& file, const QString& prefix)
    {
        // Drops whatever manager an earlier test left behind, even one whose ASSERT returned
        // before its own delete. The pointer given back is the singleton itself: the next load()
        // invalidates it, so a test must copy what it wants to keep.
        delete WQM_DataManager::instance();
        WQM_DataManager* manager = WQM_DataManager::instance();
        // Has to be set before the load, since the presets are expected to be there as soon as
        // loadHdf5File returns.
        manager->resourcePrefix = prefix;
        testing::internal::CaptureStdout();
        const int code = manager->loadHdf5File(appFile(file), 0, ValueTransform{}, false);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0);
        // A zero return code is not enough: a part reported as "not found" in the printed text
        // also counts as a failure, and the whole text is then shown.
        EXPECT_EQ(output.find("not found"), std::string::npos) << output;
        return manager;
    }

    static QTemporaryDir* s_dir;
    static standins::StandInOptions s_options;
    static std::vector<standins::WrittenFile>* s_written;
};

QTemporaryDir* StandInDatasetsTest::s_dir = nullptr;
standins::StandInOptions StandInDatasetsTest::s_options;
std::vector<standins::WrittenFile>* StandInDatasetsTest::s_written = nullptr;

TEST_F(StandInDatasetsTest, PresetsBuildTheClassHierarchyWithAMapPerInnerPreset)
{
    WQM_DataManager* manager = load("HumanMTG.h5", resourceFolder("HumanMTG"));
    ASSERT_FALSE(manager->presets.empty());
    const WQM_Preset& root = manager->presets.front();
    EXPECT_EQ(root.name, "Overview");
    EXPECT_EQ(root.level, 0);
    EXPECT_FALSE(root.dimensions.empty());
    const uint64_t cells = uint64_t(manager->header()->eventCount());
    EXPECT_EQ(root.cells.size(), cells);

    std::map<int, int> perLevel;
    for (const WQM_Preset& preset : manager->presets) {
        SCOPED_TRACE(preset.name.toStdString());
        ++perLevel[preset.level];
        EXPECT_FALSE(preset.cells.empty());
        // The hierarchy is exactly four levels deep, 0 to 3, and leaves may appear on the last
        // level only.
        EXPECT_EQ(bool(preset.leaf), preset.level == 3);
        // The comparison looks at the row alone and is strict, so rows must not decrease, while
        // two equal neighbours would pass.
        EXPECT_TRUE(
            std::is_sorted(preset.cells.begin(), preset.cells.end(),
                           [](const PointRef& a, const PointRef& b) { return a.row < b.row; }));
        const QString mapPath = resourceFolder("HumanMTG") + preset.name + ".map";
        if (preset.leaf) {
            EXPECT_FALSE(QFile::exists(mapPath));
            continue;
        }
        // The map dock reads the first line: two numbers per point of the preset's cells.
        const QList<QByteArray> fields = readAll(mapPath).split('\n').front().split(',');
        // A preset of 3 cells needs 6 comma-separated fields on the line.
        EXPECT_EQ(size_t(fields.size()), 2 * preset.cells.size());
        bool ok = false;
        // Parsing the last field catches a line that ends in a comma: "1,2," splits into "1", "2"
        // and an empty field, which is no number. Trimming keeps a carriage return from spoiling
        // the check.
        fields.back().trimmed().toFloat(&ok);
        EXPECT_TRUE(ok);
        // The map's points are the point data set the viewer builds for the preset.
        EXPECT_EQ(manager->getDerivedDataPoints(preset.name, true)->points, preset.cells);
    }
    EXPECT_EQ(perLevel[0], 1);
    EXPECT_EQ(perLevel[1], 3);
    EXPECT_GE(perLevel[2], 3);
    EXPECT_GE(perLevel[3], perLevel[2]);

    // One level cluster set per level below the root; a cluster's id marks a leaf.
    WQM_DerivedDataClusters* level0 = manager->getDerivedDataClusters("level0", true);
    // The set names lag the preset levels by one: "level0" groups the cells by the three presets
    // of level 1, and "level2" by the leaf presets of level 3.
    EXPECT_EQ(level0->clusterCount(), 3);
    WQM_DerivedDataClusters* level2 = manager->getDerivedDataClusters("level2", true);
    ASSERT_EQ(level2->clusterCount(), perLevel[3]);
    for (int32_t i = 0; i < level2->clusterCount(); ++i)
        EXPECT_EQ(level2->ids[size_t(i)], 1);
    delete manager;
}

TEST_F(StandInDatasetsTest, ComparisonFilesShareTheirGenesAndCarryTheirLayouts)
{
    WQM_DataManager* human = load("Human-Subset.h5", QString());
    // A copy, because the human manager is gone by the time the mouse genes are compared with it.
    const QStringList humanGenes = human->dimensionNames;
    // A set answers only whether a name occurs, so count() is 1 even if two categories shared a
    // name.
    std::set<QString> names;
    for (const MetaDataCategory& category : human->metaData)
        names.insert(category.name);
    for (const char* name :
         {"class", "subclass", "RNA_cluster", "DNAm_cluster", "ATAC_cluster",
          "cross_species_cluster", "donor_id", "donor_sex", "total_UMIs", "genes_detected",
          "_Overview_X", "_Overview_Y", "_Glutamatergic_X", "_Glutamatergic_Y", "_GABAergic_X",
          "_GABAergic_Y", "_Non-Neuronal_X", "_Non-Neuronal_Y"})
        EXPECT_EQ(names.count(QString::fromLatin1(name)), 1u) << name;
    for (const MetaDataCategory& category : human->metaData) {
        // Layout coordinates are recognised by their leading underscore. They must load as
        // numbers, since a categorical column could not serve as an axis.
        const bool layout = category.name.startsWith('_');
        if (layout || category.name == "total_UMIs") {
            EXPECT_TRUE(category.numeric) << category.name.toStdString();
        }
        if (category.name == "class") {
            EXPECT_FALSE(category.numeric);
            std::set<QString> labels;
            for (const MetaDataValue& value : category.values.front())
                labels.insert(value.label);
            EXPECT_EQ(labels, (std::set<QString>{"Glutamatergic", "GABAergic", "Non-Neuronal"}));
        }
    }
    delete human;
    WQM_DataManager* mouse = load("Mouse-Subset.h5", QString());
    // List equality covers the order too: the same genes in another order would fail.
    EXPECT_EQ(mouse->dimensionNames, humanGenes);
    delete mouse;
}

TEST_F(StandInDatasetsTest, TheCatalogueListsEveryFileWithItsDigest)
{
    ASSERT_EQ(s_written->size(), s_options.only.size());
    QXmlStreamReader xml(readAll(QString::fromStdString(s_options.cataloguePath)));
    std::map<std::string, std::pair<QString, QString>> entries;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() != "datasets") {
            // The attribute is taken before readElementText(), which moves the reader on to the
            // end tag, where the attributes are no longer available.
            const QString digest = xml.attributes().value("check").toString();
            entries[xml.name().toString().toStdString()] = {digest, xml.readElementText()};
        }
    // The loop also stops at malformed XML, because atEnd() is true after an error; this tells the
    // two endings apart.
    EXPECT_FALSE(xml.hasError());
    for (const standins::WrittenFile& file : *s_written) {
        SCOPED_TRACE(file.key);
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(readAll(appFile(QString::fromStdString(file.fileName))),
                                     QCryptographicHash::Md5)
                .toHex());
        // A dataset missing from the catalogue gets an empty pair from operator[], so it shows up
        // as a digest mismatch. The expected digest is computed from the file on disk, not taken
        // from the writer's own record.
        EXPECT_EQ(entries[file.key].first, md5);
        EXPECT_EQ(entries[file.key].second.toStdString(),
                  s_options.catalogueBaseUrl + file.fileName);
    }
    // The resource list names every presets file and map.
    const QByteArray qrc =
        readAll(QString::fromStdString(s_options.resourceDirectory) + "/standins.qrc");
    EXPECT_TRUE(qrc.contains("<file>DemoData/presets.txt</file>"));
    EXPECT_TRUE(qrc.contains("<file>MouseOct19/Overview.map</file>"));
}

TEST_F(StandInDatasetsTest, TheSameOptionsWriteTheSameFiles)
{
    QTemporaryDir again;
    // Copying keeps the scale and the iteration count, on which the output may depend; only the
    // destinations and the choice of datasets change.
    standins::StandInOptions options = s_options;
    options.applicationDirectory = again.filePath("bin").toStdString();
    options.resourceDirectory = again.filePath("res").toStdString();
    // Left as copied, the path would still name the catalogue of the shared datasets.
    options.cataloguePath.clear();
    // Two of the four keys suffice, and they show something more: a dataset comes out the same
    // whichever others are written along with it.
    options.only = {"MouseCH19", "Mouse-Subset"};
    testing::internal::CaptureStdout();
    const std::vector<standins::WrittenFile> written = standins::writeStandIns(options);
    testing::internal::GetCapturedStdout();
    for (const standins::WrittenFile& file : written)
        for (const standins::WrittenFile& first : *s_written)
            if (first.key == file.key) {
                EXPECT_EQ(first.md5, file.md5) << file.key;
            }
    const QString map = "/MouseOct19/Overview.map";
    // The digests compared above belong to the data files, so a map from the resource folder is
    // compared byte by byte.
    EXPECT_EQ(readAll(again.filePath("res") + map),
              readAll(QString::fromStdString(s_options.resourceDirectory) + map));

    options.only = {"NoSuchDataset"};
    EXPECT_THROW(standins::writeStandIns(options), std::invalid_argument);
}

} // namespace
