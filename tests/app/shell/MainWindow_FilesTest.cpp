// Opening FCS, CSV and HDF5 files from the window, with their option rows and the post-load
// dialog, and what a new load does to the data and views of the previous one.
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/shell/UI_Interface.h"
#include "data/formats/fcs/FcsError.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/TransformControl.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/docks/UI_ExpanderWidget.h"
#include "panels/docks/UI_SettingsWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using datafiles::answerPostLoad;
using datafiles::checkBoxWithText;
using datafiles::chooseFiles;
using datafiles::optionRowWidget;

namespace {

// Rows are genes and columns are samples, so without transposing the items would be g1 and g2.
// Transposed, the three samples become the items and the two genes the dimensions.
const char* const kSamplesByGene = "gene_id\\sample_id,s1,s2,s3\n"
                                   "g1,1,2,3\n"
                                   "g2,4,5,6\n";
// Shares its first column with the rows of the expression table. The symbols in the second column
// are what the CSV test expects as dimension names once this table has been picked up.
const char* const kGenesTable = "gene_id,gene_symbol\n"
                                "g1,Snap25\n"
                                "g2,Gad1\n";

// A file that cannot be opened yields the text "<missing>" rather than an empty string, so a
// comparison fails with a readable message and an absent file is not mistaken for an empty one.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QStringLiteral("<missing>");
}

QAction* action(const MainWindow& window, const char* name)
{
    QAction* found = window.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found ? found : new QAction(const_cast<MainWindow*>(&window));
}

// Reads a value as it is stored after loading, with any transform already applied. Rows count from
// 0 within each file, so file 1, row 0 is the first event of the second file.
float value(const WQM_DataManager* manager, size_t file, uint64_t row, uint32_t column)
{
    return manager->files.at(file).container()->get(row, column);
}

class MainWindowFilesTest : public ::testing::Test
{
protected:
    // The settings and marker states are reached through global accessors and outlive a test, so
    // they are cleared before the window is built and can read them.
    void SetUp() override
    {
        // If this fails, the test body is skipped but TearDown still runs. It then resets a window
        // that was never created, which does nothing.
        ASSERT_TRUE(dir.isValid());
        // An empty folder lets a test tell whether a load stored one, and makes the first file
        // dialog start in the home directory.
        settingsInstance()->setValue(QStringLiteral("dataDefaultFilePath"), QString());
        defaultMarkerStates()->markerStates.clear();
        window = std::make_unique<MainWindow>();
    }
    // The order matters: first the window, then the objects it left for deferred deletion, and
    // last the data manager, so that no pending view outlives the data it may refer to.
    void TearDown() override
    {
        window.reset();
        // No event loop runs between tests, so objects released with deleteLater() would linger
        // into the next test unless their deletion events are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete WQM_DataManager::instance();
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }
    // A key that was never written and one that was cleared both read as an empty string.
    QString storedFolder() const
    {
        return settingsInstance()->value(QStringLiteral("dataDefaultFilePath")).toString();
    }
    // A CSV data set loaded through the command, its post-load dialog closed with OK.
    void openCsv(const QString& path)
    {
        // Answers are queued before the command runs, because the command blocks in its dialogs.
        // They are queued in the order the window asks: first the file, then the post-load dialog.
        chooseFiles(prompter, {path});
        answerPostLoad(prompter, QStringLiteral("OK"));
        window->openFileCSV();
        // An answer left over means that an expected dialog never appeared. The assertion leaves
        // this helper but not the calling test, which carries on with its own checks.
        ASSERT_EQ(prompter.pendingAnswers(), 0u);
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the
    // prompter and the folder even if TearDown has not released it.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowFilesTest, FcsFilesLoadOnceEachWithArcsinhOfTheChosenMarkersAndTheSampleTag)
{
    // Three files with three channels each. The first has two events, which lets the test check
    // that the sample tag is the same for all events of one file.
    const QStringList paths =
        datafiles::writeFcsFiles(dir.path(), QStringLiteral("sample"),
                                 {{{1, 10, 100}, {2, 20, 200}}, {{3, 30, 300}}, {{4, 40, 400}}});
    // The marker chooser starts from the states stored beside the files: only g1.
    write(QLatin1String(markerStatesFileName), "0 1 0");
    // The spy has to exist before the load, since it counts just the signals emitted after its
    // creation.
    QSignalSpy metaData(window->hub, &UI_Interface::metaDataUpdatedSignal);

    // The first path is given twice. Four choices must give three loaded files, and the file after
    // the repeat gets index 2, not 3.
    chooseFiles(prompter, {paths[0], paths[1], paths[0], paths[2]});
    // The callback runs while the dialog is open, before OK is pressed. A failed ASSERT inside it
    // leaves the callback alone.
    answerPostLoad(prompter, QStringLiteral("OK"), [](QDialog& dialog) {
        EXPECT_TRUE(dialog.isModal());
        EXPECT_EQ(dialog.minimumWidth(), 450);
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_NE(datafiles::buttonWithText(dialog, QStringLiteral("Start A-tSNE")), nullptr);
        EXPECT_NE(datafiles::buttonWithText(dialog, QStringLiteral("Start HSNE")), nullptr);
        auto* expander = dialog.findChild<UI_ExpanderWidget*>();
        ASSERT_NE(expander, nullptr);
        EXPECT_TRUE(expander->body()->isHidden());
        QCheckBox* asinh =
            checkBoxWithText(dialog, QStringLiteral("Apply Hyperbolic ArcSin 5 Transform."));
        ASSERT_NE(asinh, nullptr);
        // Three clicks in all: the first shows the marker chooser, the second hides it again, and
        // the third leaves the transform switched on for when OK is pressed.
        asinh->click();
        EXPECT_FALSE(expander->body()->isHidden());
        asinh->click();
        EXPECT_TRUE(expander->body()->isHidden());
        asinh->click();
        // g1 alone is ticked in the chooser.
        std::vector<bool> ticked;
        // The boxes come back in child order, one for each marker, so the vector can be compared
        // position by position with the stored states "0 1 0".
        for (QCheckBox* box : expander->body()->findChildren<QCheckBox*>())
            ticked.push_back(box->isChecked());
        EXPECT_EQ(ticked, (std::vector<bool>{false, true, false}));
        checkBoxWithText(dialog, QStringLiteral("Add Unique Sample Tag as Channel."))->click();
    });
    window->openFileFCS();

    // The file dialog and the post-load dialog are the two prompts, so no error was shown in
    // between.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].directory, QDir::homePath());
    EXPECT_EQ(prompter.asked()[0].filter, "Cytometry Files (*.fcs)");
    EXPECT_EQ(prompter.asked()[1].title, "Succes");
    EXPECT_EQ(storedFolder(), QFileInfo(paths[0]).absolutePath());

    const WQM_DataManager* manager = window->dataManager;
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->files.size(), 3u);
    ASSERT_EQ(manager->dimensionNames.size(), 4);
    EXPECT_EQ(manager->dimensionNames[3], "VLTRN_ST");
    // The first event of each distinct file, before any transform.
    const float raw[3][3] = {{1, 10, 100}, {3, 30, 300}, {4, 40, 400}};
    for (size_t file = 0; file < 3; ++file) {
        SCOPED_TRACE(file);
        EXPECT_FLOAT_EQ(value(manager, file, 0, 0), raw[file][0]);
        // The transform is asinh(x / 5). For the first file the raw 10 becomes asinh(2), about
        // 1.444, and the allowed difference is 1 percent of that. Columns 0 and 2 must keep their
        // raw values because their markers were not ticked.
        EXPECT_NEAR(value(manager, file, 0, 1), std::asinh(raw[file][1] / 5.0f),
                    0.01f * std::asinh(raw[file][1] / 5.0f));
        EXPECT_FLOAT_EQ(value(manager, file, 0, 2), raw[file][2]);
        EXPECT_FLOAT_EQ(value(manager, file, 0, 3), float(file));
    }
    // The second event of the first file carries the same tag as its first event, so the tag
    // follows the file and not the row.
    EXPECT_FLOAT_EQ(value(manager, 0, 1, 3), 0.0f);
    // The legend names each file with its index.
    const QString legend = readText(dir.filePath(QStringLiteral("VLTRN_ST.txt")));
    EXPECT_EQ(legend, manager->loadedFilesText());
    // One line for each distinct file, so the repeated path adds none.
    EXPECT_EQ(legend.count('\n'), 3);
    EXPECT_TRUE(legend.startsWith(paths[0] + ": 0\n")) << legend.toStdString();

    // The FCS command announces no meta-data change of its own.
    EXPECT_EQ(metaData.count(), 0);
    EXPECT_TRUE(window->hasData && window->canNewTsne && window->canNewHsne);
    EXPECT_TRUE(action(*window, "actionNewTsneAnalysis")->isEnabled());
    EXPECT_TRUE(action(*window, "actionNewHsneAnalysis")->isEnabled());
    // The dialog is gone as soon as the command returns, without the event loop having to run.
    EXPECT_EQ(window->postLoadDialog, nullptr);
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());
}

TEST_F(MainWindowFilesTest, AFailingFcsFileStopsTheLoadAfterTheFilesBeforeIt)
{
    const QStringList good =
        datafiles::writeFcsFiles(dir.path(), QStringLiteral("good"), {{{1, 2}}, {{3, 4}}});
    // Carries the version mark of an FCS 1.0 file followed by blanks, 210 bytes in all, so the
    // reader refuses it for its version.
    const QString bad =
        write(QStringLiteral("bad.fcs"), QByteArray("FCS1.0    ") + QByteArray(200, ' '));
    // The bad file sits in the middle, which shows both halves of the rule: what came before it
    // stays loaded, and what comes after it is not read.
    chooseFiles(prompter, {good[0], bad, good[1]});
    window->openFileFCS();

    // The file dialog and the error are all that is asked. After a failure there is no post-load
    // dialog.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::Critical);
    EXPECT_EQ(prompter.asked()[1].title, "Error");
    EXPECT_EQ(prompter.asked()[1].text, QStringLiteral("Could not open file ") + bad +
                                            fcsErrorMessage(FcsVersion1NotSupported));
    ASSERT_NE(window->dataManager, nullptr);
    EXPECT_EQ(window->dataManager->files.size(), 1u);
    // One file is in the manager, yet the window does not count as having data, so new analyses
    // stay unavailable after a partial load.
    EXPECT_FALSE(window->hasData || window->canNewTsne || window->canNewHsne);
}

TEST_F(MainWindowFilesTest, ARefusedFcsFileSaysWhyBelowTheCodesText)
{
    // A valid file serves as the template, so each case below differs from it in one respect.
    const QString good =
        datafiles::writeFcsFiles(dir.path(), QStringLiteral("whole"), {{{1, 2}, {3, 4}}})[0];
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // In an FCS header, the eight characters from byte 18 give the offset of the last byte of the
    // TEXT segment, padded with blanks.
    const int textEnd = bytes.mid(18, 8).trimmed().toInt();

    struct Case
    {
        QString name;
        QByteArray bytes;
        int code;
        QString reason; // empty: the code's text alone
    };
    // Cutting three bytes off the end leaves the TEXT segment whole but the DATA segment short.
    // Cutting at ten bytes before the end of TEXT breaks the TEXT segment itself. The last case
    // swaps six bytes for six others, so the offsets in the header still hold.
    const Case cases[] = {
        {QStringLiteral("short-data.fcs"), bytes.left(bytes.size() - 3), FcsUnknownError,
         QStringLiteral("the DATA segment ends beyond the end of the file")},
        {QStringLiteral("short-text.fcs"), bytes.left(textEnd - 10), FcsUnknownError,
         QStringLiteral("the TEXT segment lies outside the file")},
        {QStringLiteral("version1.fcs"), "FCS1.0" + bytes.mid(6), FcsVersion1NotSupported,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = write(c.name, c.bytes);
        // The prompter keeps its record across the cases, so each case counts from where the
        // previous one stopped.
        const size_t asked = prompter.asked().size();
        chooseFiles(prompter, {path});
        window->openFileFCS();

        ASSERT_EQ(prompter.asked().size(), asked + 2);
        const ScriptedPrompter::Prompt& error = prompter.asked().back();
        EXPECT_EQ(error.kind, ScriptedPrompter::Kind::Critical);
        EXPECT_EQ(error.title, "Error");
        QString expected = QStringLiteral("Could not open file ") + path + fcsErrorMessage(c.code);
        if (!c.reason.isEmpty())
            expected +=
                QStringLiteral("\n\nError reading file ") + path + QStringLiteral(": ") + c.reason;
        EXPECT_EQ(error.text, expected);
        // The expected text above is built with the same function the window may use, so the
        // wording is also checked against a literal here.
        if (c.code == FcsUnknownError) {
            EXPECT_TRUE(error.text.startsWith(QStringLiteral("Could not open file ") + path +
                                              QStringLiteral("Unknown Error.\n")));
        }
    }
}

TEST_F(MainWindowFilesTest, ACancelledFileDialogChangesNothing)
{
    // The three open commands share one signature, so they can be run in turn through a member
    // pointer.
    for (void (MainWindow::*command)() :
         {&MainWindow::openFileFCS, &MainWindow::openFileCSV, &MainWindow::openFileHDF5}) {
        prompter.answerCancel();
        (window.get()->*command)();
    }
    // One prompt for each command: a cancelled dialog is followed by neither an error nor a
    // post-load dialog.
    EXPECT_EQ(prompter.asked().size(), 3u);
    EXPECT_EQ(window->dataManager, nullptr);
    EXPECT_TRUE(storedFolder().isEmpty());
}

TEST_F(MainWindowFilesTest, CsvLoadsWithItsOptionRowsAndCompanionTable)
{
    const QString path = write(QStringLiteral("data.csv"), kSamplesByGene);
    // This table is not chosen in the dialog. The load has to find it in the folder of the chosen
    // file.
    write(QStringLiteral("rows-genes.csv"), kGenesTable);
    QSignalSpy metaData(window->hub, &UI_Interface::metaDataUpdatedSignal);

    chooseFiles(prompter, {path}, [](QFileDialog& dialog) {
        // The option rows are widgets placed inside the dialog, which works with Qt's own file
        // dialog but not with the platform's.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontResolveSymlinks));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_NE(dialog.findChild<TransformControl*>(), nullptr);
        auto* cpm = qobject_cast<QCheckBox*>(optionRowWidget(dialog, "Normalize to CPM: "));
        auto* transpose = qobject_cast<QCheckBox*>(optionRowWidget(dialog, "Transpose: "));
        ASSERT_NE(cpm, nullptr);
        ASSERT_NE(transpose, nullptr);
        EXPECT_FALSE(cpm->isChecked() || transpose->isChecked());
        cpm->setChecked(true);
        transpose->setChecked(true);
    });
    answerPostLoad(prompter, QStringLiteral("Start h-SNE"), [](QDialog& dialog) {
        auto* title = dialog.findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Files loaded succesfully.");
        // This attribute is set when a widget is given a font of its own, so it tells an explicit
        // title font from an inherited one.
        EXPECT_TRUE(title->testAttribute(Qt::WA_SetFont));
        EXPECT_EQ(title->font().pointSize(), 12);
        EXPECT_EQ(checkBoxWithText(dialog, "Apply Hyperbolic ArcSin 5 Transform."), nullptr);
        EXPECT_NE(datafiles::buttonWithText(dialog, "Start t-SNE"), nullptr);
    });
    window->openFileCSV();

    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].filter, "Comma Separated Values Files (*.csv)");
    const WQM_DataManager* manager = window->dataManager;
    ASSERT_EQ(manager->files.size(), 1u);
    const WQM_FileHeader& header = *manager->files[0].header();
    // Transposed: the samples are the items, the genes' symbols the dimension names.
    EXPECT_EQ(header.itemNames(), QStringList({"s1", "s2", "s3"}));
    EXPECT_EQ(header.longNames(), QStringList({"Snap25", "Gad1"}));
    // Each sample is scaled to a total of one million. s1 holds 1 and 4, so its values should be
    // near 200000 and 800000. The sum is checked to within 1 percent.
    for (uint64_t row = 0; row < 3; ++row)
        EXPECT_NEAR(value(manager, 0, row, 0) + value(manager, 0, row, 1), 1e6, 1e4) << row;
    EXPECT_EQ(metaData.count(), 1);
    // "Start h-SNE" only closes the dialog.
    EXPECT_TRUE(window->analyses.empty());
    EXPECT_EQ(window->postLoadDialog, nullptr);
}

TEST_F(MainWindowFilesTest, Hdf5LoadsTheFirstChosenFileWithTheSpeedMemoryRow)
{
    // 40 cells by 12 genes, the sizes that the event and dimension counts below come from.
    const QString path =
        datafiles::writeSingleCellHdf5(dir.path(), QStringLiteral("cells.h5"), 40, 12);
    chooseFiles(prompter, {path}, [](QFileDialog& dialog) {
        auto* slider = qobject_cast<QSlider*>(optionRowWidget(dialog, "Speed"));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 11);
        EXPECT_EQ(slider->value(), 0);
        // The third argument picks another widget from the same row, here the label that names the
        // other side of the slider.
        auto* memory = qobject_cast<QLabel*>(optionRowWidget(dialog, "Speed", 2));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->text(), "Memory");
        // Moves the slider to its far end, so the load runs with a setting other than the default
        // and must still bring in all 40 cells.
        slider->setValue(11);
        EXPECT_NE(optionRowWidget(dialog, "Normalize to CPM: "), nullptr);
    });
    // Escape: the sample tag is still added.
    answerPostLoad(prompter, QString(), [](QDialog& dialog) {
        checkBoxWithText(dialog, QStringLiteral("Add Unique Sample Tag as Channel."))->click();
    });
    window->openFileHDF5();

    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].filter, "HDF5 Files (*.h5)");
    const WQM_DataManager* manager = window->dataManager;
    ASSERT_EQ(manager->files.size(), 1u);
    EXPECT_EQ(manager->files[0].header()->eventCount(), 40);
    // The 12 genes plus the sample tag, which is appended last.
    EXPECT_EQ(manager->dimensionNames.size(), 13);
    EXPECT_EQ(manager->dimensionNames.last(), "VLTRN_ST");
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("VLTRN_ST.txt"))), path + ": 0\n");
    EXPECT_TRUE(window->analyses.empty());
}

TEST_F(MainWindowFilesTest, ADamagedOrRefusedHdf5FileLeavesTheLoadedDataAndViewsAsTheyWere)
{
    openCsv(write(QStringLiteral("data.csv"), kSamplesByGene));
    window->heatMapViewTriggered();
    // Kept to compare identity: a failed load must leave this very object in place, not an equal
    // copy.
    WQM_DataManager* before = window->dataManager;
    ASSERT_EQ(window->viewDocks.size(), 1u);
    // A QPointer becomes null when its object is destroyed, so it can be tested safely even if the
    // load removed the dock.
    const QPointer<UI_DockableWidget> dock = window->viewDocks[0];

    struct Case
    {
        QString path;
        QString explanation; // what follows the code's text, empty for none
    };
    const Case cases[] = {
        // The HDF5 library over-reads on this one.
        {testsupport::dataFile(QStringLiteral("fuzz-corpus/hdf5/damaged-v0-7432dc9469072329.h5")),
         QStringLiteral("\n\nThe file ")},
        // No HDF5 file at all: the reader refuses it, and its reason is named.
        {write(QStringLiteral("text.h5"), "gene,count\n"),
         QStringLiteral("\n\nError Reading File ") + dir.filePath(QStringLiteral("text.h5"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const size_t asked = prompter.asked().size();
        chooseFiles(prompter, {c.path});
        window->openFileHDF5();
        // Without this, a dock that had merely been scheduled for deletion would still look alive
        // in the checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(prompter.asked().size(), asked + 2);
        const ScriptedPrompter::Prompt& error = prompter.asked().back();
        EXPECT_EQ(error.kind, ScriptedPrompter::Kind::Critical);
        const QString expected = QStringLiteral("Could not open file ") + c.path +
                                 fcsErrorMessage(FcsVersion1NotSupported) + c.explanation;
        // For the refused file the whole message is known and compared in full. For the damaged
        // one, just the beginning and one phrase are fixed.
        if (!c.explanation.startsWith(QStringLiteral("\n\nThe file "))) {
            EXPECT_EQ(error.text, expected);
        } else {
            EXPECT_TRUE(error.text.startsWith(expected)) << error.text.toStdString();
            EXPECT_TRUE(error.text.contains("is damaged and cannot be loaded"))
                << error.text.toStdString();
        }
        EXPECT_EQ(window->dataManager, before);
        EXPECT_EQ(WQM_DataManager::instance(), before);
        EXPECT_EQ(before->files.size(), 1u);
        EXPECT_EQ(window->viewDocks.size(), 1u);
        EXPECT_FALSE(dock.isNull());
    }
}

TEST_F(MainWindowFilesTest, OpeningNewDataTakesTheOldAnalysesViewsAndPagesDownFirst)
{
    const QString path = write(QStringLiteral("data.csv"), kSamplesByGene);
    openCsv(path);
    window->heatMapViewTriggered();
    window->heatMapViewClusterClusterTriggered();
    // Two rows of three values, matching the three columns of the loaded table.
    const QString templates = write(QStringLiteral("templates.csv"), "1,2,3\n4,5,6\n");
    chooseFiles(prompter, {templates});
    // classifyData() asks for the template file first and then for a name, so the answers are
    // queued in that order. It adds one analysis and one settings page.
    prompter.answerText(QStringLiteral("Types"));
    window->classifyData();
    ASSERT_EQ(window->analyses.size(), 1u);
    ASSERT_EQ(window->viewDocks.size(), 2u);
    ASSERT_EQ(window->settingsPanels.size(), 1u);
    const QPointer<UI_DockableWidget> heatMap = window->viewDocks[0];
    const QPointer<UI_DockableWidget> clusterMap = window->viewDocks[1];
    const QPointer<UI_SettingsWidget> page = window->settingsPanels[0];

    // Loading the same path again still counts as new data.
    openCsv(path);
    EXPECT_TRUE(window->analyses.empty());
    EXPECT_TRUE(window->viewDocks.empty());
    EXPECT_TRUE(window->settingsPanels.empty());
    EXPECT_EQ(window->settingsDock->tabWidget()->count(), 0);
    // The new data's announcements reached none of them; they go once the event loop runs.
    EXPECT_TRUE(heatMap->isHidden());
    // Up to here the docks exist but are hidden, so the check above may dereference one. Sending
    // the deferred deletions destroys them, which the null pointers then confirm.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(heatMap.isNull());
    EXPECT_TRUE(clusterMap.isNull());
    EXPECT_TRUE(page.isNull());
    // One file and not two: the second load replaces the data instead of adding to it.
    EXPECT_EQ(window->dataManager->files.size(), 1u);
}

TEST_F(MainWindowFilesTest, TheSampleDataComesFromTheApplicationDirectory)
{
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("HumanMTG-subset.h5"));
    // A copy left by an earlier run would make the first call succeed, and that call is meant to
    // fail.
    QFile::remove(path);
    window->downloadSampleData();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Critical);
    EXPECT_EQ(prompter.asked()[0].text,
              QStringLiteral("Could not open file ") + path + "\n\nError Reading File " + path);

    datafiles::writeSingleCellHdf5(QCoreApplication::applicationDirPath(),
                                   QStringLiteral("HumanMTG-subset.h5"), 30, 8);
    // The data lies in the application directory, but the tag legend is expected in the stored
    // folder, so that folder is pointed at the temporary one.
    settingsInstance()->setValue(QStringLiteral("dataDefaultFilePath"), dir.path());
    answerPostLoad(prompter, QStringLiteral("OK"), [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Succes");
        EXPECT_FALSE(dialog.findChild<QLabel*>()->testAttribute(Qt::WA_SetFont));
        checkBoxWithText(dialog, QStringLiteral("Add Unique Sample Tag as Channel."))->click();
    });
    window->downloadSampleData();
    // Removed before the assertions, since a fatal one would return early and leave the file in
    // the application directory.
    QFile::remove(path);

    // One error from the first call and one post-load dialog from the second, so neither call
    // opened a file dialog.
    ASSERT_EQ(prompter.asked().size(), 2u);
    ASSERT_EQ(window->dataManager->files.size(), 1u);
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("VLTRN_ST.txt"))), path + ": 0\n");
    // The dialog stays, hidden, until the next load; the action states are left alone.
    ASSERT_NE(window->postLoadDialog, nullptr);
    EXPECT_TRUE(window->postLoadDialog->isHidden());
    EXPECT_FALSE(window->hasData);
}

} // namespace
