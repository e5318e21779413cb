// The map's context menu with its selection and cluster files (dialogs answered through the
// prompt layer, files in a temporary folder), the new map on a selection, and the meta-data
// legend that selects cells by label.
#include "ScatterplotWidgetGLFixture.h"
#include "ScriptedPrompter.h"
#include "data/manager/WQM_DataManager.h"
#include "panels/metadata/MetaDataListWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The tests drive the real widget with mouse events, while a ScriptedPrompter answers each menu or
// dialog from a queue, in the order the answers were queued, and records what was asked.
// Selections and categories live in the WQM_DataManager singleton, so helpers and widget work on
// the same data. The widget's menu mark outlasts a right click: a test that goes on with left
// clicks must first spend one on clearing it.
class ScatterplotMenuGLTest : public ScatterplotWidgetGLTest
{
protected:
    // Right-clicks the map: the menu's entries. The test queues the choice (and the answers of
    // what it asks) beforehand.
    QStringList rightClick(ScriptedPrompter& prompter)
    {
        // The count before the click is also the index of the first prompt the click causes, which
        // is the menu. Dialogs opened by the chosen entry follow it, so with a fresh prompter the
        // menu is asked()[0] and its dialog asked()[1].
        const size_t before = prompter.asked().size();
        mouse(QEvent::MouseButtonPress, at(0.5, 0.5), Qt::RightButton, Qt::RightButton,
              Qt::NoModifier);
        mouse(QEvent::MouseButtonRelease, at(0.5, 0.5), Qt::RightButton, Qt::NoButton,
              Qt::NoModifier);
        // No new prompt means that no menu opened. The marker text keeps that case apart from a
        // menu with an empty list of entries.
        if (prompter.asked().size() == before)
            return {QStringLiteral("<no menu>")};
        return prompter.asked()[before].items;
    }

    // Categories of the loaded files: labels[f][row] with colours colors[f][row].
    MetaDataCategory&
    addCategory(const QString& name, bool numeric,
                const std::vector<std::vector<std::pair<QString, QString>>>& labels)
    {
        // Builds the category as the manager stores it: one value per row, each with the index of
        // its label and colour pair. The outer vector goes by file and the inner one by row, so
        // their order must match the loaded files. The returned reference lasts until the next
        // category is appended to the manager's vector.
        WQM_DataManager* manager = WQM_DataManager::instance();
        MetaDataCategory category;
        category.name = name;
        category.numeric = numeric;
        for (const auto& file : labels) {
            std::vector<MetaDataValue> values;
            for (const auto& [label, color] : file) {
                // The key is the pair, so one label in two colours gets two indices, while a
                // repeated pair reuses its first one.
                auto found = category.labelIndexMap.find({label, color});
                if (found == category.labelIndexMap.end()) {
                    // labelColors holds three bytes per pair, so its size divided by 3 is the next
                    // free index: 0 when empty, 1 after the first pair, 2 after the second. The
                    // index must be taken before the new bytes are appended, or it would be one
                    // too high.
                    found = category.labelIndexMap
                                .insert({{label, color}, category.labelColors.size() / 3})
                                .first;
                    const QColor c(color);
                    category.labelColors.insert(
                        category.labelColors.end(),
                        {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())});
                }
                values.push_back({label, color, found->second});
            }
            category.values.push_back(values);
        }
        manager->metaData.push_back(category);
        // The widget holds its own list of categories, which has to be refreshed after the
        // manager's data was changed directly.
        widget->_metaDataCategories = manager->metaDataCategories();
        return manager->metaData.back();
    }

    // Right-clicks the map and chooses `action` (none when empty); the menu's entries.
    QStringList choose(ScriptedPrompter& prompter, const QString& action = QString())
    {
        // The menu's answer is queued behind whatever is already waiting, so this helper suits
        // entries that ask nothing more. Where a dialog follows, the test queues the menu entry
        // first, then the dialog's answers, and calls rightClick itself.
        if (action.isEmpty())
            prompter.answerCancel();
        else
            prompter.answerText(action);
        return rightClick(prompter);
    }

    // Gives the manager's live points, index 0 being selection 1. Writing through the reference
    // changes the selection directly, without going through the widget.
    std::vector<PointRef>& global(int index)
    {
        return WQM_DataManager::instance()->getSelection(index)->points;
    }

    static QStringList legendTexts(const MetaDataListWidget* legend)
    {
        QStringList texts;
        for (int i = 0; i < legend->count(); ++i)
            texts << legend->item(i)->text();
        return texts;
    }
};

// Pairs of x and y: rows 0 to 3 are the corners (0,0), (10,0), (0,10) and (10,10) of a square, row
// 4 is its centre (5,5).
const std::vector<float> kFivePoints = {0, 0, 10, 0, 0, 10, 10, 10, 5, 5};

std::vector<PointRef> refs(int16_t file, std::initializer_list<uint64_t> rows)
{
    std::vector<PointRef> points;
    for (uint64_t row : rows)
        points.push_back({file, row});
    return points;
}

} // namespace

// Walks one map through successive states and compares the whole list of entries each time, so an
// entry too many or in the wrong place fails as well as a missing one. The steps build on each
// other and cannot be reordered.
TEST_F(ScatterplotMenuGLTest, TheMenuOffersWhatTheSelectionAndTheClustersAllow)
{
    openClusteredMap();
    ScriptedPrompter prompter;
    // Nothing selected, no cluster selected: loading and the cluster entries.
    EXPECT_EQ(choose(prompter),
              (QStringList{"Load Selection(s)", "Save Clusters", "Copy Clusters to MetaData"}));
    // While the menu is marked shown a left press is ignored, and its release only clears the
    // mark.
    EXPECT_TRUE(widget->_menuShown);
    // This click and the next one hit the same spot. The first is used up by the menu mark and
    // selects nothing; the second selects the cluster there.
    click(at(0.105, 0.105));
    EXPECT_FALSE(widget->_menuShown);
    EXPECT_TRUE(selected(0).empty());
    EXPECT_EQ(emitted(), noSignals);

    click(at(0.105, 0.105));
    EXPECT_EQ(choose(prompter),
              (QStringList{"new tSNE on Selection", "Save Selections", "Load Selection(s)",
                           "Save Clusters", "Copy Clusters to MetaData"}));
    click(at(0.5, 0.5)); // clears the menu mark
    // Control adds the second cluster to the selected one. With one cluster selected the list
    // above had no merge entry; with two it appears.
    click(at(0.895, 0.895), Qt::ControlModifier);
    widget->_colorMode = UI_ScatterplotWidget::MetaDataColorMode;
    widget->_metaDataIndex = 1;
    EXPECT_EQ(choose(prompter),
              (QStringList{"new tSNE on Selection", "Label Selection in MetaData",
                           "Save Selections", "Load Selection(s)", "Merge Clusters",
                           "Save Clusters", "Copy Clusters to MetaData"}));

    // Out-of-date clusters offer no cluster entries.
    widget->_renderer->_clusteringDirty = true;
    // Leaving the meta-data colours takes the labelling entry away, so what else is missing from
    // the next list is due to the dirty flag. No left click comes between the menus here: a right
    // click opens the menu even while the mark is set.
    widget->_colorMode = UI_ScatterplotWidget::MarkerColorMode;
    EXPECT_EQ(choose(prompter),
              (QStringList{"new tSNE on Selection", "Save Selections", "Load Selection(s)"}));
    // A read-only map still has its menu; a map of the built-in hierarchy has none.
    widget->_renderer->_haloSize = -1.0f;
    EXPECT_EQ(choose(prompter).size(), 3);
    analysis->level = 0;
    // Calls rightClick directly because no menu is expected, so a queued answer would be left
    // over.
    EXPECT_EQ(rightClick(prompter), QStringList{"<no menu>"});
}

// Writes two selections to a file, empties them and reads them back, then tries the cancelled and
// failing dialogs. Each block has its own prompter, so the indices into asked() start at 0 again.
TEST_F(ScatterplotMenuGLTest, SelectionsAreSavedAndLoadedThroughTheRememberedFolder)
{
    openMap(kFivePoints);
    // The menu offers saving when something is selected, hence the drag. The two selections to be
    // saved are then set directly, so the expected file content does not depend on what the drag
    // caught.
    drag(at(0.05, 0.05), at(0.95, 0.2));
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sets")));
    const QString sets = QDir(folder.path()).filePath(QStringLiteral("sets"));
    global(0) = refs(0, {0, 1});
    global(1) = refs(0, {4});
    {
        // With no folder remembered the dialog opens in the home folder.
        ScriptedPrompter prompter;
        prompter.answerText(QStringLiteral("Save Selections"));
        prompter.answerText(QDir(sets).filePath(QStringLiteral("both")));
        rightClick(prompter);
        ASSERT_EQ(prompter.asked().size(), 2u);
        const ScriptedPrompter::Prompt& dialog = prompter.asked()[1];
        EXPECT_EQ(dialog.kind, ScriptedPrompter::Kind::SaveFileName);
        EXPECT_EQ(dialog.title, QString());
        EXPECT_EQ(dialog.directory, QDir::home().absolutePath());
        EXPECT_EQ(dialog.filter, QStringLiteral("Text Files (*.txt)"));
    }
    // The name was entered as "both", without a suffix; the saved file carries ".txt".
    const QString file = QDir(sets).filePath(QStringLiteral("both.txt"));
    ASSERT_TRUE(QFile::exists(file));
    // The setting keeps the folder of the chosen file, not the file itself, and the load dialog
    // below opens there.
    EXPECT_EQ(settingsInstance()->value(QStringLiteral("dataExportDefaultFilePath")).toString(),
              sets);

    // Both selections are emptied so that the points found afterwards can only come from the file.
    global(0).clear();
    global(1).clear();
    click(at(0.5, 0.5)); // clears the menu mark
    // Drops the signals recorded so far; the check after loading then sees one update and one
    // finish for the whole file, though it fills two selections.
    emitted();
    {
        ScriptedPrompter prompter;
        prompter.answerText(QStringLiteral("Load Selection(s)"));
        prompter.answerText(file);
        rightClick(prompter);
        ASSERT_EQ(prompter.asked().size(), 2u);
        EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::OpenFileName);
        EXPECT_EQ(prompter.asked()[1].directory, sets);
    }
    EXPECT_EQ(global(0), refs(0, {0, 1}));
    EXPECT_EQ(global(1), refs(0, {4}));
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));

    // A cancelled dialog changes nothing; files that cannot be written or read are reported.
    {
        // The widget's methods are called directly, so no menu is among the prompts. The five are:
        // 0 the cancelled save dialog, 1 the save dialog naming a folder that does not exist, 2
        // its warning, 3 the open dialog, 4 the warning about the junk file.
        ScriptedPrompter prompter;
        prompter.answerCancel();
        widget->saveSelections();
        prompter.answerText(QDir(folder.path()).filePath(QStringLiteral("missing/x.txt")));
        widget->saveSelections();
        const QString junk = QDir(folder.path()).filePath(QStringLiteral("junk.txt"));
        QFile out(junk);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a selection file\n");
        out.close();
        prompter.answerText(junk);
        widget->loadSelections();
        ASSERT_EQ(prompter.asked().size(), 5u);
        EXPECT_EQ(prompter.asked()[2].kind, ScriptedPrompter::Kind::Warning);
        EXPECT_EQ(prompter.asked()[4].kind, ScriptedPrompter::Kind::Warning);
    }
    EXPECT_EQ(emitted(), noSignals);
    EXPECT_EQ(global(0), refs(0, {0, 1}));
}

// Takes the two clusters through export, copying and merging. Merging comes last because it
// reduces them to one, while the export check counts two files.
TEST_F(ScatterplotMenuGLTest, ClustersAreExportedMergedAndCopiedIntoMetaData)
{
    openClusteredMap();
    QTemporaryDir folder;
    settingsInstance()->setValue(QStringLiteral("dataExportDefaultFilePath"), folder.path());
    // The same name serves twice: as the file name the save dialog suggests and as the name of the
    // category made by copying.
    const QString setName = QStringLiteral("Map - Density-based Clustering");
    {
        ScriptedPrompter prompter;
        prompter.answerText(QStringLiteral("Save Clusters"));
        prompter.answerText(QDir(folder.path()).filePath(QStringLiteral("blobs")));
        rightClick(prompter);
        ASSERT_EQ(prompter.asked().size(), 2u);
        const ScriptedPrompter::Prompt& dialog = prompter.asked()[1];
        EXPECT_EQ(dialog.directory, QDir(folder.path()).filePath(setName + ".fcs"));
        EXPECT_EQ(dialog.filter, QStringLiteral("Cytometry Files (*.fcs);;Binary File (*.bin)"));
    }
    // One FCS file per cluster beside the chosen name.
    EXPECT_EQ(QDir(folder.path()).entryList({"*.fcs"}, QDir::Files).size(), 2);
    click(at(0.5, 0.5));
    {
        // The exporter knows no binary format: reported, nothing written.
        ScriptedPrompter prompter;
        prompter.answerText(QDir(folder.path()).filePath(QStringLiteral("blobs.bin")));
        widget->saveClusters();
        // The dialog and the warning; the menu is not involved because saveClusters is called
        // directly.
        ASSERT_EQ(prompter.asked().size(), 2u);
        EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::Warning);
    }
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("blobs.bin"))));

    {
        ScriptedPrompter prompter;
        choose(prompter, QStringLiteral("Copy Clusters to MetaData"));
    }
    const std::vector<MetaDataCategory>& categories = WQM_DataManager::instance()->metaData;
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(),
                            [&](const MetaDataCategory& c) { return c.name == setName; }));

    // The first click clears the mark left by the copy menu. Without it the next click would be
    // swallowed and just one cluster would end up selected, too few to merge.
    click(at(0.5, 0.5));
    click(at(0.105, 0.105));
    click(at(0.895, 0.895), Qt::ControlModifier);
    {
        ScriptedPrompter prompter;
        choose(prompter, QStringLiteral("Merge Clusters"));
    }
    EXPECT_EQ(widget->_renderer->_clusterSet->clusterCount(), 1);
}

// Requests the new map twice for the same selection, once through the menu and once by a direct
// call, to show that the second gets a name and a point set of its own.
TEST_F(ScatterplotMenuGLTest, ANewMapOnTheSelectionCopiesGlobalSelectionOne)
{
    openMap(kFivePoints);
    drag(at(0.05, 0.05), at(0.95, 0.2));
    // The global selection, not the map's own, is copied.
    global(0) = refs(0, {2, 3, 4});
    struct Request
    {
        int type;
        QString name;
        WQM_Analysis* parent;
        int option;
    };
    std::vector<Request> requests;
    // The lambda runs inside the emitting call, so requests is already filled when choose or
    // startAnalysisOnSelection returns.
    QObject::connect(widget.get(), &UI_ScatterplotWidget::newAnalysisOnSelection,
                     [&](int type, QString name, WQM_Analysis* parent, int option) {
                         requests.push_back({type, name, parent, option});
                     });
    ::testing::internal::CaptureStdout();
    {
        ScriptedPrompter prompter;
        choose(prompter, QStringLiteral("new tSNE on Selection"));
    }
    std::fflush(stdout);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("New Analysis on Selection\n"),
              std::string::npos);
    widget->startAnalysisOnSelection(1);
    ASSERT_EQ(requests.size(), 2u);
    const QStringList names = {requests[0].name, requests[1].name};
    // The second request finds "Map Selection-1" taken and appends another "-1".
    EXPECT_EQ(names, (QStringList{"Map Selection-1", "Map Selection-1-1"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[size_t(i)].type, 1);
        EXPECT_EQ(requests[size_t(i)].parent, analysis.get());
        EXPECT_EQ(requests[size_t(i)].option, 0);
        WQM_DerivedDataPoints* set =
            WQM_DataManager::instance()->getDerivedDataPoints(names[i], true);
        // Rows 2 to 4 were written to the global selection after the drag, so finding them here
        // shows which selection was the source.
        EXPECT_EQ(set->points, refs(0, {2, 3, 4}));
    }
}

TEST_F(ScatterplotMenuGLTest, LabellingTheSelectionAsksForALabelAndAColour)
{
    openMap(kFivePoints);
    // All five rows share one label and colour pair, so the category starts with a single colour
    // entry.
    addCategory(QStringLiteral("type"), false,
                {std::vector<std::pair<QString, QString>>(5, {"", "#000000"})});
    drag(at(0.05, 0.05), at(0.95, 0.2));
    global(0) = refs(0, {0, 1});
    widget->_colorMode = UI_ScatterplotWidget::MetaDataColorMode;
    widget->_metaDataIndex = 1;
    ScriptedPrompter prompter;
    // The answers are queued in the order they are asked for: menu entry, label text, colour.
    prompter.answerText(QStringLiteral("Label Selection in MetaData"));
    prompter.answerText(QStringLiteral("T cell"));
    prompter.answerColor(QColor(255, 0, 0));
    rightClick(prompter);
    const MetaDataCategory& category = WQM_DataManager::instance()->metaData[1];
    EXPECT_EQ(category.values[0][0].label, QStringLiteral("T cell"));
    EXPECT_EQ(category.values[0][1].label, QStringLiteral("T cell"));
    // Row 2 is outside the selection and keeps its label.
    EXPECT_EQ(category.values[0][2].label, QString());
}

TEST_F(ScatterplotMenuGLTest, TheLegendListsTheMapsLabelsInTenRowsAtMost)
{
    // Twelve labels on the map's file; the label "L11" only on a second file, off the map.
    std::vector<std::pair<QString, QString>> onMap, offMap;
    // Two digits with a leading zero, "L01" to "L11", make alphabetical and numeric order agree,
    // so that item 11 of the legend is "L11".
    for (int i = 0; i < 12; ++i)
        onMap.push_back({QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), "#102030"});
    onMap[0] = {QStringLiteral("  padded  "), "#FF0000"};
    // "L11" has the same colour on both files, so selecting its entry must also reach row 0 of
    // file 1. "L99" occurs on file 1 alone, which the map does not show, and gets no entry.
    offMap = {{"L11", "#102030"}, {"L99", "#00FF00"}};
    std::vector<float> coordinates;
    for (int i = 0; i < 12; ++i)
        coordinates.insert(coordinates.end(), {float(i), float(i % 3)});
    openMap(coordinates, 2, 2);
    addCategory(QStringLiteral("cell type"), false, {onMap, offMap});
    widget->showMetaDataLegend(1);
    MetaDataListWidget* legend = widget->_metaDataLegend;
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_FALSE(widget->_colormapPanel->isVisible());
    EXPECT_EQ(legend->windowTitle(), QStringLiteral("Meta-Data Legend"));
    EXPECT_EQ(legend->count(), 12);
    EXPECT_EQ(legend->item(0)->text(), QStringLiteral("padded"));
    EXPECT_EQ(legend->item(0)->data(UI_ScatterplotWidget::legendLabelRole).toString(),
              QStringLiteral("  padded  "));
    EXPECT_EQ(legend->item(0)->data(UI_ScatterplotWidget::legendColorRole).toString(),
              QStringLiteral("#FF0000"));
    EXPECT_FALSE(legendTexts(legend).contains(QStringLiteral("L99")));
    EXPECT_EQ(legend->width(), 295);
    // The height follows from the list's own metrics, since row height depends on font and style.
    // With a frame of 1 and rows of 17, the accepted heights are 2 + 170 = 172 and 2 + 187 = 189;
    // all twelve rows would need 206.
    const int frame = legend->frameWidth(), row = legend->sizeHintForRow(0);
    EXPECT_TRUE(legend->height() == 2 * frame + 10 * row ||
                legend->height() == 2 * frame + 11 * row)
        << legend->height();

    // Selecting entries selects the cells of every file that carry them, by the stored label.
    legend->item(0)->setSelected(true);
    // The second entry is added to the first: the padded label gives row 0 of file 0, "L11" gives
    // row 11 of file 0 and row 0 of file 1.
    legend->item(11)->setSelected(true);
    EXPECT_EQ(global(0), (std::vector<PointRef>{{0, 0}, {0, 11}, {1, 0}}));
    // One update per selection change, no finish.
    EXPECT_EQ(emitted(), firstSelectionSignals(2, 0));

    // A left press on the map clears the legend's selection and no selection changes.
    mouse(QEvent::MouseButtonPress, at(0.5, 0.5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Press and release are sent separately so that these checks see the effect of the press
    // alone.
    EXPECT_TRUE(legend->selectedItems().isEmpty());
    EXPECT_EQ(global(0), (std::vector<PointRef>{{0, 0}, {0, 11}, {1, 0}}));
    mouse(QEvent::MouseButtonRelease, at(0.5, 0.5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);

    // Index 0 hides the legend; the category added by the test is at index 1.
    widget->showMetaDataLegend(0);
    EXPECT_FALSE(legend->isVisible());
}

// Values are compared as numbers: as text "3" would come after "10". "abc" is no number and is
// skipped, and "100" belongs to the file off the map.
TEST_F(ScatterplotMenuGLTest, ANumericLegendShowsTheSmallestAndTheLargestValue)
{
    openMap(kFivePoints, 2, 1);
    addCategory(QStringLiteral("age"), true,
                {{{"3", "#000001"},
                  {"1.50", "#000002"},
                  {"abc", "#000003"},
                  {"10", "#000004"},
                  {"1.5", "#000005"}},
                 {{"100", "#000006"}}});
    widget->showMetaDataLegend(1);
    EXPECT_EQ(legendTexts(widget->_metaDataLegend), (QStringList{"1.5", "10"}));
    // "1.50" and "1.5" are equal as numbers; the colour shows that the entry stands for the row
    // written "1.5".
    EXPECT_EQ(widget->_metaDataLegend->item(0)->data(UI_ScatterplotWidget::legendColorRole),
              QStringLiteral("#000005"));

    // With a single value the smallest and the largest coincide, and the legend still shows two
    // entries.
    addCategory(QStringLiteral("one value"), true,
                {std::vector<std::pair<QString, QString>>(5, {"7", "#123456"}), {}});
    widget->showMetaDataLegend(2);
    EXPECT_EQ(legendTexts(widget->_metaDataLegend), (QStringList{"7", "7"}));
}

TEST_F(ScatterplotMenuGLTest, LegendSelectionsOfAComparisonKeepTheSelectionsToOneSpecies)
{
    openMap(kFivePoints, 2, 3);
    WQM_DataManager::instance()->datasetKind = 2;
    addCategory(
        QStringLiteral("type"), false,
        {{{"a", "#FF0000"}, {"b", "#00FF00"}, {"a", "#FF0000"}, {"b", "#00FF00"}, {"a", "#0000FF"}},
         {{"a", "#FF0000"}, {"b", "#00FF00"}, {"b", "#00FF00"}}});
    widget->showMetaDataLegend(1);
    MetaDataListWidget* legend = widget->_metaDataLegend;
    // Same label, two colours: two entries.
    EXPECT_EQ(legendTexts(legend), (QStringList{"a", "a", "b"}));
    // Selection 1 starts with a cell of file 0 and selection 2 with one of file 1, the two species
    // of the comparison. Choosing a legend entry replaces the first and must not leave the second
    // on the other species.
    global(0) = refs(0, {1});
    global(1) = refs(1, {0});
    const WQM_DerivedDataPoints* second = WQM_DataManager::instance()->getSelection(1);
    // Entries with the same label are ordered by colour text, "#0000FF" before "#FF0000", so item
    // 0 is the blue "a", which row 4 alone carries.
    legend->item(0)->setSelected(true);
    // "a" in blue: only the one cell of that colour.
    EXPECT_EQ(global(0), refs(0, {4}));
    // Selection 2 held cells of the other species: emptied and announced by this map.
    EXPECT_TRUE(global(1).empty());
    EXPECT_EQ(second->origin, widget.get());
}
