/*
 * Loads several small HDF5 files into one data manager and checks the combined genes, cells,
 * metadata and prompts, as well as what stays in place when a load is refused. The fixture writes
 * the files once per suite; each test hands the loader the address of its manager pointer, so a
 * successful load can exchange the manager behind it. Results are then read through that pointer,
 * while the scripted prompter and the recording interface show what the user would have seen.
 * Memory exhaustion is tried in a separate probe process, and the last test covers the value
 * transform control by itself.
 */
#include "data/ui/PluginLoaderCombineHDF5.h"

#include "H5pyFixture.h"
#include "ProgramRun.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/TransformControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using h5fixture::SingleCellFile;
using ::testing::Contains;
using ::testing::HasSubstr;

// Builds a file whose values reveal their origin: row r, gene j holds (r + 1) * 10 + j, so the
// second cell's second gene is 21. Tests can therefore tell whether a value was taken from the
// right cell and gene after the genes were rearranged.
SingleCellFile speciesFile(const QStringList& barcodes, const QStringList& genes,
                           const QString& classLabel)
{
    SingleCellFile file;
    file.barcodes = barcodes;
    file.genes = genes;
    for (int r = 0; r < barcodes.size(); ++r) {
        std::vector<float> row;
        for (int j = 0; j < genes.size(); ++j)
            row.push_back(float((r + 1) * 10 + j));
        file.matrix.push_back(row);
    }
    QStringList labels;
    std::vector<int> colours;
    for (int r = 0; r < barcodes.size(); ++r) {
        labels << classLabel;
        // Three numbers are added per cell while labels gets one entry, so the colour list must
        // stay three times as long as the label list.
        colours.insert(colours.end(), {10, 20, 30});
    }
    file.meta = {{"class", labels, colours}};
    return file;
}

// Keeps the order of the sets, so a comparison with a list also checks the order in which they
// were registered.
QStringList names(const std::vector<WQM_DerivedDataPoints*>& sets)
{
    QStringList out;
    for (const WQM_DerivedDataPoints* set : sets)
        out << QString::fromStdString(set->name());
    return out;
}

// The files are shared by the suite and only read by the loads; the manager, the recorder and the
// prompter belong to a single test. A test that leaves held null exercises the loader as at
// start-up, one that calls holdLoadedManager() exercises the replacement of existing data.
class PluginLoaderCombineHDF5Test : public ::testing::Test
{
protected:
    // The gene lists overlap on purpose: A and C occur in all three species, B, D and E in one
    // each, and mouse lists C before A. Intersection, union and exact matching thus give different
    // results.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        // Leaves s_written false without reporting anything here; SetUp() then fails each test
        // with the reason.
        if (h5fixture::pythonWithH5py().isEmpty())
            return;
        h5fixture::Writer writer;
        writer.add(path("human.h5"),
                   speciesFile({"h0", "h1", "h2"}, {"A", "B", "C"}, "Glut").objects());
        writer.add(path("marmoset.h5"),
                   speciesFile({"m0", "m1"}, {"A", "C", "D"}, "GABA").objects());
        writer.add(path("mouse.h5"), speciesFile({"u0", "u1"}, {"C", "A", "E"}, "Glut").objects());
        // The index pointer {0, 5} claims five values for the single cell, but indices and data
        // hold one each.
        writer.add(path("damaged.h5"),
                   {h5fixture::group("data", {h5fixture::strings("barcodes", {"x"}),
                                              h5fixture::strings("genes", {"A"}),
                                              h5fixture::numbers("indptr", "u8", {0, 5}),
                                              h5fixture::numbers("indices", "u2", {0}),
                                              h5fixture::numbers("data", "f4", {1})})});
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
        if (h5fixture::pythonWithH5py().isEmpty())
            FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(s_written);
    }
    // Clears the held manager first and then the one instance() gives, so that a manager a test
    // never took into held does not carry its data into the next test.
    void TearDown() override
    {
        delete held;
        held = nullptr;
        delete WQM_DataManager::instance();
    }

    static QString path(const char* name) { return s_dir->filePath(name); }
    static QStringList threeSpecies()
    {
        return {path("human.h5"), path("marmoset.h5"), path("mouse.h5")};
    }

    // A manager the caller holds, with one file of its own loaded.
    void holdLoadedManager()
    {
        held = WQM_DataManager::instance();
        held->callback = &ui;
        ::testing::internal::CaptureStdout();
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_EQ(held->loadHdf5File(path("human.h5"), 0, {}, false), FcsNoError);
        ::testing::internal::GetCapturedStdout();
    }

    // The numeric mode selects how genes are combined: 0 keeps the shared ones, 1 demands
    // identical names, 2 takes the union and 4 keeps the first file's genes. What the load prints
    // is kept in output, so that a failing assertion can show it.
    int load(PluginLoaderCombineHDF5& loader, const QStringList& paths, int mode,
             bool single = false, ValueTransform transform = {})
    {
        ::testing::internal::CaptureStdout();
        const int code = loader.loadFiles(paths, mode, transform, single);
        output = ::testing::internal::GetCapturedStdout();
        return code;
    }

    // The loader receives the address of this pointer, not its value, because a load may put
    // another manager here. TearDown() deletes whatever it points to at the end.
    WQM_DataManager* held = nullptr;
    RecordingUiInterface ui;
    // Takes the prompts for the length of the test, so that no real dialog waits for a click, and
    // records them in order.
    ScriptedPrompter prompter;
    std::string output;

    static QTemporaryDir* s_dir;
    static bool s_written;
};

QTemporaryDir* PluginLoaderCombineHDF5Test::s_dir = nullptr;
bool PluginLoaderCombineHDF5Test::s_written = false;

TEST_F(PluginLoaderCombineHDF5Test, ReplacesTheHeldManagerAndRegistersEveryFile)
{
    holdLoadedManager();
    WQM_DataManager* before = held;
    PluginLoaderCombineHDF5 loader(&held, &ui);
    EXPECT_EQ(loader.actionName(), "Open Multiple HDF5 Files");
    ASSERT_EQ(load(loader, threeSpecies(), 0), FcsNoError) << output;

    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held, WQM_DataManager::instance());
    EXPECT_EQ(loader.dataManager(), held);
    static_cast<void>(before); // deleted: the new manager may reuse its address
    ASSERT_EQ(held->files.size(), 3u);
    // The intersection of {A, B, C}, {A, C, D} and {C, A, E}. The order follows the first file,
    // although mouse has the two genes the other way round.
    EXPECT_EQ(held->dimensionNames, QStringList({"A", "C"}));
    EXPECT_EQ(held->mergedHeader->fileName(), "multiple files");
    // Cell u1 is row 1 and A is its gene 1, so the value is (1 + 1) * 10 + 1 = 21. A load that
    // ignored the differing gene order would return 20, the value of C.
    EXPECT_EQ(held->files[2].container()->get(1, 0), 21.0f); // gene A of u1 is its second gene
    EXPECT_EQ(held->callback, &ui);
    EXPECT_EQ(held->metaData[1].name, "class");
    // The outer index of values is the file, so there is one list per species and index 1 is
    // marmoset. The size is asserted first because the next line indexes into it.
    ASSERT_EQ(held->metaData[1].values.size(), 3u);
    EXPECT_EQ(held->metaData[1].values[1][0].label, "GABA");

    EXPECT_EQ(names(held->listDerivedDataPoints()),
              QStringList({"human", "marmoset", "mouse", "All Points"}));
    // Three human, two marmoset and two mouse cells make 7.
    EXPECT_EQ(held->getDerivedDataPoints("All Points", true)->points.size(), 7u);
    EXPECT_THAT(ui.operations(), Contains(UiOp::NewDerivedDataAdded));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Information);
    EXPECT_EQ(prompter.asked()[0].title, "Finished");
    EXPECT_EQ(prompter.asked()[0].text, "Finished Loading Files");
}

TEST_F(PluginLoaderCombineHDF5Test, TheComparisonStartUpKeepsItsManagerAndAsksNothing)
{
    // At start-up nobody holds a manager yet; the one the start-up made has the dataset kind.
    WQM_DataManager* startUp = WQM_DataManager::instance();
    startUp->datasetKind = 2;
    PluginLoaderCombineHDF5 loader(&held, &ui);
    // Mode 4 accepts files that lack some of the first file's genes: B is in human alone and still
    // appears among the dimensions below.
    ASSERT_EQ(load(loader, threeSpecies(), 4), FcsNoError) << output;
    // With held null on entry, the loader fills it with the existing instance and does not create
    // another, so settings such as datasetKind remain on the manager in use.
    EXPECT_EQ(held, startUp);
    EXPECT_EQ(held->callback, &ui);
    EXPECT_EQ(held->dimensionNames, QStringList({"A", "B", "C"}));
    // Guards the access to index 18, which needs at least 19 categories.
    ASSERT_GE(held->metaData.size(), 19u);
    EXPECT_EQ(held->metaData[18].name, "_Non-Neuronal_Y");
    EXPECT_EQ(held->metaData[1].values[2][1].label, "Glut");
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(PluginLoaderCombineHDF5Test, AFailedLoadLeavesTheHeldManagerAsItWas)
{
    holdLoadedManager();
    WQM_DataManager* before = held;
    const size_t categories = held->metaData.size();
    // Drops the calls recorded while the first file was loaded, so the later check for an empty
    // list speaks of the failed load alone.
    ui.calls.clear();
    PluginLoaderCombineHDF5 loader(&held, &ui);

    // The damaged file stands between two good ones, so the load has already got past human.h5
    // when it fails and must not leave any of it in the held manager.
    EXPECT_EQ(load(loader, {path("human.h5"), path("damaged.h5"), path("mouse.h5")}, 2),
              FcsVersion1NotSupported);
    EXPECT_EQ(held, before);
    EXPECT_EQ(WQM_DataManager::instance(), before);
    EXPECT_EQ(held->files.size(), 1u);
    EXPECT_EQ(held->metaData.size(), categories);
    EXPECT_TRUE(ui.calls.empty());
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_EQ(prompter.asked()[0].title, "Error loading data");
    EXPECT_THAT(prompter.asked()[0].text.toStdString(),
                HasSubstr(path("damaged.h5").toStdString()));
    EXPECT_EQ(loader.lastError(), prompter.asked()[0].text);

    // Gene names in another order do not match exactly.
    EXPECT_EQ(load(loader, threeSpecies(), 1), FcsFilesDiffer);
    // The refusal for differing names also happens before the held manager is changed, so it still
    // has its one file.
    EXPECT_EQ(held->files.size(), 1u);
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[1].title, "Gene names don't match");
    EXPECT_EQ(prompter.asked()[1].text, "The gene names don't match exactly, choose either "
                                        "intersection or union to combine the files");
}

TEST_F(PluginLoaderCombineHDF5Test, FilesThatCrashTheCheckerAreDamagedUnlessTrusted)
{
    holdLoadedManager();
    WQM_DataManager* before = held;
    const size_t categories = held->metaData.size();
    PluginLoaderCombineHDF5 loader(&held, &ui);

    // A checker that crashes on whatever it reads; the real one comes back however the test ends.
    struct RestoreChecker
    {
        // Reads the current path when restore is constructed, which has to come before the
        // crashing script is installed below.
        QString path = Hdf5FileCheck::checkerPath();
        ~RestoreChecker() { Hdf5FileCheck::setCheckerPath(path); }
    } restore;
    const QString crashing = s_dir->filePath("crashing-checker.sh");
    QFile script(crashing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script sends itself a segmentation fault whatever its arguments are, so the files being
    // intact makes no difference.
    script.write("#!/bin/sh\nkill -SEGV $$\n");
    // Flushes the text to disk; the checker is started as another process and reads the script
    // from there.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Hdf5FileCheck::setCheckerPath(crashing);

    EXPECT_EQ(load(loader, threeSpecies(), 0), FcsVersion1NotSupported);
    EXPECT_EQ(held, before);
    EXPECT_EQ(held->files.size(), 1u);
    EXPECT_EQ(held->metaData.size(), categories);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Error loading data");
    // The crash cannot be pinned on one file, so the message names all three in the order they
    // were passed.
    EXPECT_EQ(prompter.asked()[0].text, "The files " + threeSpecies().join(", ") +
                                            " are damaged and cannot be loaded: it crashed.");

    // Trusted files are not checked.
    ::testing::internal::CaptureStdout();
    // Calls loadFiles() directly because load() has no trust parameter. The crashing checker is
    // still installed, so success shows that it was not run.
    const int code = loader.loadFiles(threeSpecies(), 0, {}, false, Hdf5FileTrust::Trusted);
    output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, FcsNoError) << output;
    EXPECT_EQ(held->files.size(), 3u);
}

// A load that runs out of memory is refused with its reason, whichever stage exhausts it: the
// matrices, one file's values, or the strings the HDF5 library allocates for a file's names.
TEST_F(PluginLoaderCombineHDF5Test, ALoadThatRunsOutOfMemoryIsRefusedWithItsReason)
{
    if (testsupport::sanitizerBuild())
        GTEST_SKIP() << "the sanitizer reserves terabytes of address space for its shadow memory, "
                        "so no address-space limit can be set below what the load needs";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Hides the names() function above within this test. names("g", 3) gives g0, g1, g2.
    auto names = [](const char* stem, int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::fromLatin1(stem) + QString::number(i);
        return out;
    };
    // A file of `cells` cells and `genes` genes without values.
    auto emptyFile = [&](int cells, int genes, const QJsonObject& barcodes) {
        // The index pointer needs one entry more than there are cells; with all of them zero,
        // every cell's range is empty and the value arrays can be empty too.
        return QJsonArray{h5fixture::group(
            "data",
            {barcodes, h5fixture::strings("genes", names("g", genes)),
             h5fixture::numbers("indptr", "u8", std::vector<double>(size_t(cells) + 1, 0)),
             h5fixture::numbers("indices", "u4", {}), h5fixture::numbers("data", "f4", {})})};
    };
    // 1,000 cells whose index pointer claims 60 million values, none of them stored.
    std::vector<double> claimed;
    // Runs to 1000 inclusive for 1,001 entries. The last is 1000 * 60000 = 60,000,000, which
    // agrees with the length given to both value arrays below; at four bytes an element they would
    // take 480 MB together.
    for (int r = 0; r <= 1000; ++r)
        claimed.push_back(double(r) * 60000.0);
    const QJsonArray manyValues{
        h5fixture::group("data", {h5fixture::strings("barcodes", names("v", 1000)),
                                  h5fixture::strings("genes", names("g", 10)),
                                  h5fixture::numbers("indptr", "u8", claimed),
                                  h5fixture::unwritten("indices", "u4", 60e6, true),
                                  h5fixture::unwritten("data", "f4", 60e6, true)})};

    struct Case
    {
        const char* name;
        QStringList paths;
        QString failing; // what the message names
    };
    // Goes first in two of the cases and fits in the limit, so the message must name the second
    // file, the one that really ran out.
    const QString small = dir.filePath("small.h5");
    // In the first case both paths are expected in the message, since the matrices are needed for
    // the load as a whole and not for one file.
    const Case cases[] = {
        // Two matrices of 150,000 cells by 2,500 genes: 1.5 GB.
        {"matrices",
         {dir.filePath("wide1.h5"), dir.filePath("wide2.h5")},
         dir.filePath("wide1.h5") + ", " + dir.filePath("wide2.h5")},
        {"values", {small, dir.filePath("values.h5")}, dir.filePath("values.h5")},
        // A million variable-length names, each allocated by the library as it reads.
        {"names", {small, dir.filePath("names.h5")}, dir.filePath("names.h5")},
    };
    h5fixture::Writer writer;
    writer.add(small, emptyFile(1000, 10, h5fixture::strings("barcodes", names("s", 1000))));
    for (const char* wide : {"wide1.h5", "wide2.h5"})
        writer.add(dir.filePath(wide),
                   emptyFile(150000, 2500, h5fixture::strings("barcodes", names("w", 150000))));
    writer.add(dir.filePath("values.h5"), manyValues);
    writer.add(dir.filePath("names.h5"),
               emptyFile(1000000, 10,
                         h5fixture::variableStrings("barcodes", names("cell-barcode-", 1000000))));
    QString error;
    ASSERT_TRUE(writer.write(&error)) << error.toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 MB beyond what the process holds when the load starts.
        const ProgramRun probe = runProgram(QStringLiteral(VELTRANO_COMBINED_LOAD_PROBE),
                                            QStringList{"32"} + c.paths, 300000);
        // The probe ends with 0 although the load is refused: the outcome is in the lines it
        // prints, and any other ending means the process itself died.
        ASSERT_TRUE(probe.endedWith(0)) << probe;
        const QString output = QString::fromUtf8(probe.out);

        QString code, message, prompt;
        // Picks the three result lines out of whatever else was printed. The numbers passed to
        // mid() are the prefix lengths, for example 12 for "result code ", and must change with
        // the prefixes.
        for (const QString& line : output.split('\n')) {
            if (line.startsWith("result code "))
                code = line.mid(12);
            else if (line.startsWith("result error "))
                message = line.mid(13);
            else if (line.startsWith("result prompt "))
                prompt = line.mid(14);
        }
        EXPECT_EQ(code, QString::number(FcsVersion1NotSupported)) << output.toStdString();
        // Only the beginning is fixed, because the reason after the colon depends on the stage
        // that ran out of memory.
        EXPECT_TRUE(message.startsWith("Error Reading File " + c.failing + ": "))
            << message.toStdString();
        EXPECT_EQ(prompt, "Error loading data: " + message);
    }
}

TEST_F(PluginLoaderCombineHDF5Test, TheOpenDialogPassesItsChoices)
{
    // Has to be set before the dialog is created, which takes its starting directory from it.
    settingsInstance()->setValue("dataDefaultFilePath", s_dir->path());
    PluginLoaderCombineHDF5 loader(&held, &ui);
    std::unique_ptr<QFileDialog> dialog(loader.createOpenDialog());
    // The extra combo box, check box and labels are child widgets, which only Qt's own dialog can
    // show.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), QStringList({"HDF5 Files (*.h5)"}));
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(s_dir->path()).canonicalPath());

    auto* combine = dialog->findChild<QComboBox*>("combineGenes");
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->count(), 3);
    EXPECT_EQ(combine->itemText(0), "intersection");
    EXPECT_EQ(combine->itemText(2), "union");
    auto* single = dialog->findChild<QCheckBox*>("singleDataset");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->text(), "Single dataset");
    EXPECT_EQ(single->layoutDirection(), Qt::RightToLeft);
    QStringList labelTexts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        labelTexts << label->text();
    EXPECT_THAT(labelTexts, Contains(QString("Combine Genes: ")));
    EXPECT_THAT(labelTexts, Contains(QString("Conversion:")));

    // Union of the three files as one entry.
    combine->setCurrentIndex(2);
    single->setChecked(true);
    dialog->findChild<TransformControl*>()->comboBox()->setCurrentIndex(1);
    // human.h5 is named twice, yet three files are selected, so its cells are not counted double
    // in the 7 events below.
    dialog->selectFile("\"human.h5\" \"marmoset.h5\" \"human.h5\" \"mouse.h5\"");
    ASSERT_EQ(dialog->selectedFiles().size(), 3);
    ::testing::internal::CaptureStdout();
    loader.loadFromDialog(dialog.get());
    output = ::testing::internal::GetCapturedStdout();

    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->files.size(), 1u) << output;
    // With the single dataset box ticked, the 3 + 2 + 2 cells form one entry instead of three.
    EXPECT_EQ(held->files[0].header()->eventCount(), 7);
    // The first file's genes come first, then what each later file adds: D from marmoset, E from
    // mouse.
    EXPECT_EQ(held->dimensionNames, QStringList({"A", "B", "C", "D", "E"}));
    // Cell h0 has 10 for gene A, and transform index 1 gives log2(10 + 1), about 3.46.
    EXPECT_NEAR(held->files[0].container()->get(0, 0), std::log2(11.0), 1e-2);
    EXPECT_EQ(QDir(settingsInstance()->value("dataDefaultFilePath").toString()).canonicalPath(),
              QDir(s_dir->path()).canonicalPath());
    EXPECT_EQ(names(held->listDerivedDataPoints()), QStringList({"All Points"}));
}

TEST(TransformControlTest, OffersTheFourTransformsAndGuardsTheCofactor)
{
    QWidget host;
    auto* grid = new QGridLayout(&host);
    // Occupies row 0, so the control has to place itself in row 1, where its label is looked up
    // later.
    grid->addWidget(new QLabel("first row"), 0, 0);
    TransformControl control(grid);
    QComboBox* combo = control.comboBox();
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "None");
    EXPECT_EQ(combo->itemText(1), "2Log(Value+1)");
    EXPECT_EQ(combo->itemText(2), "Sqrt(Value)");
    EXPECT_EQ(combo->itemText(3), "Arcsinh(Value/");
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget()->property("text").toString(), "Conversion:");
    EXPECT_EQ(control.closingLabel()->text(), ")");
    EXPECT_TRUE(control.cofactorEdit()->isHidden());
    EXPECT_EQ(control.transform().type, ValueTransform::None);
    // Transforms that take no cofactor report 0.
    EXPECT_EQ(control.transform().cofactor, 0.0);

    combo->setCurrentIndex(3);
    EXPECT_FALSE(control.cofactorEdit()->isHidden());
    EXPECT_FALSE(control.closingLabel()->isHidden());
    EXPECT_EQ(control.cofactorEdit()->text(), "5");
    EXPECT_EQ(control.transform().type, ValueTransform::Asinh);
    EXPECT_EQ(control.transform().cofactor, 5.0);

    ScriptedPrompter prompter;
    struct Case
    {
        const char* text;
        bool accepted;
        double cofactor; // the stored one afterwards
    };
    // The order matters: 100 is accepted second and is therefore what the three refused texts fall
    // back to. Both 1 and 100 are included in the range.
    for (const Case& c : {Case{"1", true, 1.0}, Case{"100", true, 100.0}, Case{"0.5", false, 100.0},
                          Case{"101", false, 100.0}, Case{"abc", false, 100.0}}) {
        SCOPED_TRACE(c.text);
        const size_t asked = prompter.asked().size();
        control.cofactorEdit()->setText(c.text);
        // QLineEdit does not emit editingFinished for setText(), so the test runs the check
        // itself.
        control.valueChanged();
        EXPECT_EQ(control.transform().cofactor, c.cofactor);
        if (c.accepted) {
            EXPECT_EQ(prompter.asked().size(), asked);
        } else {
            ASSERT_EQ(prompter.asked().size(), asked + 1);
            EXPECT_EQ(prompter.asked().back().title, "Invalid Value");
            EXPECT_EQ(prompter.asked().back().text, "value should be between 1 and 100");
            EXPECT_EQ(control.cofactorEdit()->text(), "100");
        }
    }

    combo->setCurrentIndex(2);
    EXPECT_TRUE(control.cofactorEdit()->isHidden());
    EXPECT_EQ(control.transform().type, ValueTransform::SquareRoot);
    // The 100 accepted earlier is not reported here, because the square root does not use it.
    EXPECT_EQ(control.transform().cofactor, 0.0);
}

} // namespace
