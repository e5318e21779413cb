// The side-file commands of the window (meta-data, excluded markers, annotations, links), the
// HDF5 export of a point data set and the template classification.
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TemplateAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/docks/UI_SettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using datafiles::answerPostLoad;
using datafiles::chooseFiles;
using datafiles::optionRowWidget;
using ::testing::HasSubstr;

namespace {

// Two genes (the items) by three samples (the dimensions s1, s2, s3).
const char* const kGenesBySample = "gene_id\\sample_id,s1,s2,s3\n"
                                   "g1,1,2,3\n"
                                   "g2,4,5,6\n";

// Loads the small table through the window's own open command, so each test begins with one file
// and with the connections that command sets up.
class MainWindowAuxFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Settings outlast a single test. Clearing the folder ensures that the later comparisons
        // with dir.path() cannot succeed on a value left by an earlier run.
        settingsInstance()->setValue(QStringLiteral("dataDefaultFilePath"), QString());
        window = std::make_unique<MainWindow>();
        // Answers are used in the order they are queued, first the file dialog and then the box
        // after loading. Both must be ready before the command, which waits for them.
        chooseFiles(prompter, {write(QStringLiteral("data.csv"), kGenesBySample)});
        answerPostLoad(prompter, QStringLiteral("OK"));
        window->openFileCSV();
        ASSERT_NE(window->dataManager, nullptr);
        ASSERT_EQ(window->dataManager->files.size(), 1u);
        // Remembers how many prompts the load itself caused, so newPrompts() can leave them out.
        asked = prompter.asked().size();
    }
    void TearDown() override
    {
        // The order matters: the window goes first, then its widgets waiting for deferred
        // deletion, and the manager last, since they may still refer to its data.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removes the shared instance, so the next test starts without this one's files, meta-data
        // and clusters.
        delete WQM_DataManager::instance();
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }
    // Needs a loaded data set; SetUp() asserts the pointer before any test body runs.
    WQM_DataManager& manager() { return *window->dataManager; }
    // The prompts since the data set was loaded.
    std::vector<ScriptedPrompter::Prompt> newPrompts() const
    {
        // Returns copies, so a result stays valid and unchanged when further prompts are recorded.
        return {prompter.asked().begin() + std::ptrdiff_t(asked), prompter.asked().end()};
    }
    bool hasClusterSet(const QString& name)
    {
        for (const WQM_DerivedDataClusters* set : manager().listDerivedDataClusters())
            if (QString::fromStdString(set->name()) == name)
                return true;
        return false;
    }

    // Declared first and therefore destroyed last, so the folder with its files outlives the
    // window and the prompter.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
    size_t asked = 0;
};

TEST_F(MainWindowAuxFilesTest, MetaDataFollowsTheIdColumnAndBuildsClusterSets)
{
    // Column 1 names the items in another order than the data; column 2 matches nothing.
    const QString path = write(QStringLiteral("meta.csv"), "kind,cell,other\n"
                                                           "A,g2,x\n"
                                                           "B,g1,y\n");
    struct Case
    {
        // The field counts columns from 1 and the key column from 0, so "2" becomes 1 and "3"
        // becomes 2. By the same step "-1" becomes -2, which means data order, while an empty
        // field gives -1 and leaves the search to the reader.
        const char* field;
        int keyColumn;
        const char* firstItemsKind; // label of g1 in the category "kind"; null: none added
    };
    const Case cases[] = {
        {"", -1, "B"},     // the reader finds the "cell" column
        {"2", 1, "B"},     // the "cell" column named
        {"-1", -2, "A"},   // data order: line 1 describes g1
        {"3", 2, nullptr}, // "other" names no item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Cuts the list back to its first entry, so that every case starts without the categories
        // added by the previous one.
        manager().metaData.resize(1);
        // Both spies are made anew for each case, so their counts start at zero.
        QSignalSpy refreshed(window->hub, &UI_Interface::dataRefreshedSignal);
        QSignalSpy metaData(window->hub, &UI_Interface::metaDataUpdatedSignal);
        // This runs while the dialog is open. The field must be empty each time, so an entry from
        // the case before is not carried over.
        chooseFiles(prompter, {path}, [&](QFileDialog& dialog) {
            auto* field = qobject_cast<QLineEdit*>(optionRowWidget(dialog, "ID Column"));
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->text().isEmpty());
            field->setText(QString::fromLatin1(c.field));
        });
        ::testing::internal::CaptureStdout();
        // The chosen column is only printed, so the output is captured around the command and
        // searched for the number.
        window->openFileMetaData();
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_THAT(output, HasSubstr("Identifying Column is set to " +
                                      std::to_string(c.keyColumn) + "\n"));
        EXPECT_GE(refreshed.count(), 1);
        EXPECT_GE(metaData.count(), 1);
        // Both announcements are expected even in this case, where no line matches an item and the
        // list keeps its single entry.
        if (!c.firstItemsKind) {
            EXPECT_EQ(manager().metaData.size(), 1u);
            continue;
        }
        ASSERT_GE(manager().metaData.size(), 2u);
        EXPECT_EQ(manager().metaData[1].name, "kind");
        // g1 is item 0. Matched by the "cell" column it gets the second line, "B,g1,y", hence "B";
        // in data order it gets the first line, hence "A".
        EXPECT_EQ(manager().metaData[1].values.at(0).at(0).label, c.firstItemsKind);
        EXPECT_TRUE(hasClusterSet(QStringLiteral("kind")));
    }
    EXPECT_EQ(settingsInstance()->value(QStringLiteral("dataDefaultFilePath")).toString(),
              dir.path());
}

TEST_F(MainWindowAuxFilesTest, ExclusionListsAreAnnouncedWheneverTheirNamesChange)
{
    // One spy and one manager serve all cases, so each row is judged against the names left by the
    // row before it.
    QSignalSpy announced(window->hub, &UI_Interface::exclusionListUpdatedSignal);
    struct Case
    {
        const char* text; // null: a file that cannot be opened
        QSet<QString> expected;
        bool announced;
    };
    // Names are matched exactly: "S2" and "unknown" are no samples, which leaves s1 and s3. The
    // second row gives the same two and stays silent. The third also has two names but other ones,
    // so comparing sizes alone would miss it. The unreadable file at the end empties the list, and
    // that is a change too.
    const Case cases[] = {
        {"s1\ns3\nS2\nunknown\n", {"s1", "s3"}, true},
        {"s1\ns3\n", {"s1", "s3"}, false},
        {"s2\ns3", {"s2", "s3"}, true}, // as many names as before, other ones
        {"nothing\n", {}, true},
        {"s1\n", {"s1"}, true},
        {nullptr, {}, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        const QString path = c.text ? write(QStringLiteral("excluded%1.txt").arg(k), c.text)
                                    : dir.filePath(QStringLiteral("absent.txt"));
        ++k;
        // Drops the announcements of the previous case, so that the count below is this case's
        // own.
        announced.clear();
        chooseFiles(prompter, {path}, [](QFileDialog& dialog) {
            // AnyFile accepts a name that does not exist, which the last case depends on.
            EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
            EXPECT_EQ(dialog.nameFilters(), QStringList{"Marker Selection Files (*.*)"});
        });
        window->openFileExclusionList();
        EXPECT_EQ(manager().exclusionList, c.expected);
        EXPECT_EQ(announced.count(), c.announced ? 1 : 0);
    }
    // This command does not move the data folder.
    EXPECT_EQ(settingsInstance()->value(QStringLiteral("dataDefaultFilePath")).toString(),
              dir.path());
}

TEST_F(MainWindowAuxFilesTest, AnnotationsAndLinksComeFromTheirTables)
{
    // "S2" finds the sample s2 here, so annotation names are matched regardless of case, unlike
    // those of the exclusion list. s2 is the second sample, hence index 1 below.
    chooseFiles(prompter, {write(QStringLiteral("anno.csv"), "name,annotation\nS2,chr1:5-9\n")});
    window->openFileMarkerAnnotation();
    EXPECT_EQ(manager().header()->dimensions().at(1).annotation, "chr1:5-9");

    chooseFiles(prompter, {write(QStringLiteral("pairs.csv"), "g1,g2\n")});
    window->openLinkedSamples();
    ASSERT_EQ(manager().itemLinks.size(), 1u);
    // The line "g1,g2" links item 0 to item 1 of file 0, so the entry to look for under g1 is {0,
    // 1}.
    EXPECT_EQ(manager().itemLinks[0].at(0).groupLinks.count(PointRef{0, 1}), 1u);

    // Linked labels of a category chosen below the dialog's rows.
    chooseFiles(prompter, {write(QStringLiteral("meta.csv"), "cell,kind\ng1,A\ng2,B\n")});
    window->openFileMetaData();
    // Clears the links made so far, so that what is found below can only come from the label
    // table.
    for (auto& links : manager().itemLinks[0])
        links = ItemLinks();
    chooseFiles(
        prompter, {write(QStringLiteral("labels.csv"), "from,to\nA,B\n")}, [](QFileDialog& dialog) {
            auto* categories = qobject_cast<QComboBox*>(optionRowWidget(dialog, "MetaData:"));
            ASSERT_NE(categories, nullptr);
            EXPECT_EQ(categories->count(), 1);
            EXPECT_EQ(categories->currentText(), "kind");
        });
    window->openLinkedMetaData();
    // g1 is labelled A and g2 is labelled B, so the line "A,B" again links item 0 to item 1. Links
    // by label are kept in crossLinks, apart from the groupLinks of the sample pairs.
    EXPECT_EQ(manager().itemLinks[0].at(0).crossLinks.count(PointRef{0, 1}), 1u);
    // A problem would have shown up as a warning box; file dialogs alone mean that every table was
    // accepted.
    for (const ScriptedPrompter::Prompt& prompt : newPrompts())
        EXPECT_EQ(prompt.kind, ScriptedPrompter::Kind::Dialog);
}

TEST_F(MainWindowAuxFilesTest, SaveToHdf5WritesTheChosenDataSet)
{
    const QString path = dir.filePath(QStringLiteral("export.h5"));
    chooseFiles(prompter, {path}, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        auto* dataSets = qobject_cast<QComboBox*>(optionRowWidget(dialog, "Dataset:"));
        ASSERT_NE(dataSets, nullptr);
        EXPECT_EQ(dataSets->currentText(), "All Points");
        // All four options start unticked, so a plain export includes none of them. One is ticked
        // afterwards for this export.
        for (const char* text :
             {"Save values with reduced precision", "include metadata",
              "write alternative dimension names", "write dimension annotations"}) {
            QCheckBox* box = datafiles::checkBoxWithText(dialog, QString::fromLatin1(text));
            ASSERT_NE(box, nullptr) << text;
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
        }
        datafiles::checkBoxWithText(dialog, "include metadata")->setChecked(true);
    });
    // The label is asked for after the file dialog has been accepted, so its answer is queued
    // second.
    prompter.answerText(QStringLiteral("cells"));
    ::testing::internal::CaptureStdout();
    window->saveToHDF5();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("finished\n"));
    ASSERT_EQ(newPrompts().size(), 2u);
    EXPECT_EQ(newPrompts()[1].title, "HDF5 Label");
    EXPECT_EQ(newPrompts()[1].text, "Label");

    // A second manager reads the file back, so the checks below see what was written and not what
    // the window still holds in memory.
    WQM_DataManager reloaded;
    ASSERT_EQ(reloaded.loadHdf5File(path, 0, ValueTransform(), false, Hdf5FileTrust::Trusted), 0);
    EXPECT_EQ(reloaded.files.at(0).header()->itemNames(), QStringList({"g1", "g2"}));
    // Item 1 is g2 with the row "4,5,6", and its third value is 6.
    EXPECT_EQ(reloaded.files.at(0).container()->get(1, 2), 6.0f);

    // A cancelled label leaves the writer without a group name: the user hears why nothing was
    // written.
    const QString unlabelled = dir.filePath(QStringLiteral("unlabelled.h5"));
    chooseFiles(prompter, {unlabelled});
    prompter.answerCancel();
    window->saveToHDF5();
    // Two prompts came from the first export and three from this one: the file dialog, the label
    // and the warning, which is therefore at index 4.
    ASSERT_EQ(newPrompts().size(), 5u);
    EXPECT_EQ(newPrompts()[4].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_THAT(newPrompts()[4].text.toStdString(), HasSubstr(unlabelled.toStdString()));
    EXPECT_FALSE(QFile::exists(unlabelled));
}

TEST_F(MainWindowAuxFilesTest, ClassifyDataAddsATemplateAnalysisWithAPageUnderAUniqueName)
{
    const QString templates = write(QStringLiteral("templates.csv"), "1,2,3\n4,5,6\n");
    chooseFiles(prompter, {templates}, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog.nameFilters(), QStringList{"cvs table (*.csv)"});
    });
    // Cancelling the name does not cancel the command: the analysis is still made, under the
    // default name. The t-SNE commands, by contrast, make nothing in that case.
    prompter.answerCancel();
    window->classifyData();
    // Rows of different lengths give an analysis without templates.
    chooseFiles(prompter, {write(QStringLiteral("ragged.csv"), "1,2,3\n4,5\n")});
    prompter.answerText(QString());
    ::testing::internal::CaptureStdout();
    window->classifyData();
    // rfind() with position 0 can match only at the very start, so this checks that the output
    // begins with the error.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind(
                  "ERROR: Not all csv lines are of the same size.", 0),
              0u);

    const std::vector<ScriptedPrompter::Prompt> prompts = newPrompts();
    // Two prompts for each command: the file dialog and then the name.
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[1].title, "Analysis Name");
    EXPECT_EQ(prompts[1].text, "Please name the new Template Matching Analysis.\n Please use "
                               "unique names to identify your analysis in the system.");
    ASSERT_EQ(window->analyses.size(), 2u);
    auto* first = dynamic_cast<WQM_TemplateAnalysis*>(window->analyses[0]);
    auto* second = dynamic_cast<WQM_TemplateAnalysis*>(window->analyses[1]);
    // Stops here if either analysis is of another type, because both pointers are dereferenced
    // below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name(), "Template Matching Analysis");
    EXPECT_EQ(second->name(), "Template Matching Analysis(2)");
    // Two lines of three values give two templates. The second file has lines of three and two
    // values and gives none, yet its analysis and page are still added.
    EXPECT_EQ(first->templates.size(), 2u);
    EXPECT_TRUE(second->templates.empty());
    ASSERT_EQ(window->settingsPanels.size(), 2u);
    QTabWidget* pages = window->settingsDock->tabWidget();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), "Template Matching Analysis");
    EXPECT_EQ(pages->tabText(1), "Template Matching Analysis(2)");
    // Pages and panels share the same order, so a panel's index can also be used for its tab.
    EXPECT_EQ(pages->widget(1), static_cast<QWidget*>(window->settingsPanels[1]));
    EXPECT_TRUE(window->viewDocks.empty());
}

} // namespace
