/*
 * Tests the metadata tree, the functions that label cells and create categories, and the look of
 * the metadata list. The fixture loads files with two categories and connects a recorder to the
 * manager and its selections. updateTree turns category names into tree levels; selecting items
 * then fills the shared selection and the per-file clusters and announces the change. In the other
 * direction, selectionRefreshed clears the tree when the selection was changed elsewhere.
 * Labelling and creating ask through dialogs, so their answers are queued beforehand in a scripted
 * prompter.
 */
#include "panels/metadata/UI_MetaDataTreeSelectionWidget.h"
#include "panels/metadata/MetaDataLabelling.h"
#include "panels/metadata/MetaDataListWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using derivedfixture::FileSpec;
using ::testing::ElementsAre;

namespace {

// Two files of 4 and 3 cells with the categories "class" and "subclass".
class MetaDataTreeTest : public derivedfixture::DataManagerTest
{
protected:
    // One cell's label and colour in both categories.
    struct Cell
    {
        const char* cls;
        const char* clsColor;
        const char* sub;
        const char* subColor;
    };

    // The outer index is the file and the inner one the cell, the same shape as the values of a
    // category, so a label is found at values[file][cell].
    void load(const std::vector<std::vector<Cell>>& files)
    {
        std::vector<FileSpec> specs;
        for (size_t f = 0; f < files.size(); ++f)
            specs.push_back({QStringLiteral("file%1.h5").arg(f),
                             derivedfixture::Matrix(files[f].size(), std::vector<float>{1.f})});
        manager = derivedfixture::loadFiles(specs);
        // The manager and the selections share one recorder, so the order of calls across all of
        // them can be checked.
        manager->callback = &ui;
        manager->getSelection(0)->callback = &ui;
        manager->getSelection(1)->callback = &ui;
        manager->getSelectionPerFile(0)->callback = &ui;
        MetaDataCategory cls, sub;
        cls.name = "class";
        sub.name = "subclass";
        for (const auto& cells : files) {
            cls.values.emplace_back();
            sub.values.emplace_back();
            for (const Cell& c : cells) {
                cls.values.back().push_back({c.cls, c.clsColor, 0});
                sub.values.back().push_back({c.sub, c.subColor, 0});
            }
        }
        // The manager already has an entry at index 0, so "class" becomes 1 and "subclass" 2. The
        // tests rely on these indices.
        manager->metaData.push_back(cls);
        manager->metaData.push_back(sub);
    }

    // Looks at direct children only and returns null if none has the label.
    QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& label)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == label)
                return parent->child(i);
        return nullptr;
    }

    QTreeWidgetItem* top(const QString& label)
    {
        for (int i = 0; i < widget.tree->topLevelItemCount(); ++i)
            if (widget.tree->topLevelItem(i)->text(0) == label)
                return widget.tree->topLevelItem(i);
        return nullptr;
    }

    WQM_DataManager* manager = nullptr;
    RecordingUiInterface ui;
    UI_MetaDataTreeSelectionWidget widget;
};

} // namespace

TEST_F(MetaDataTreeTest, BuildsOneLevelPerCategoryWithNAAndRepeatedLabels)
{
    load({{{"A", "#FF0000", "A1", "#00FF00"},
           {"A", "#FF0000", "A2", "#0000FF"},
           {"B", "#00FF00", "NA", "#000000"},
           {"C", "#0000FF", "C", "#0000FF"}},
          {{"A", "#FF0000", "A1", "#00FF00"}, {"D", "#123456", "D1", "#654321"}}});
    widget.updateTree({"class", "missing", "subclass"});
    // The unknown name "missing" is skipped without leaving an empty level.
    EXPECT_THAT(widget.levels, ElementsAre(1, 2));

    // The labels A, B, C and D each give one item, although A occurs in both files.
    ASSERT_EQ(widget.tree->topLevelItemCount(), 4);
    QTreeWidgetItem* a = top("A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(a->text(1), "#FF0000");
    // The third column holds the index of the item's category: 1 for "class", 2 for "subclass".
    EXPECT_EQ(a->text(2), "1");
    ASSERT_EQ(a->childCount(), 2);
    ASSERT_NE(child(a, "A1"), nullptr);
    EXPECT_FALSE(child(a, "A1")->isExpanded());
    EXPECT_EQ(child(a, "A1")->text(2), "2");
    EXPECT_EQ(top("B")->childCount(), 0); // "NA" makes no item
    // A label repeated on the next level is one item, collapsed by the second level.
    EXPECT_EQ(top("C")->childCount(), 0);
    EXPECT_FALSE(top("C")->isExpanded());
    // The middle of the icon is sampled, as its edge need not have the label's colour.
    EXPECT_EQ(top("A")->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor("#FF0000"));
}

TEST_F(MetaDataTreeTest, EmptyWithoutCategoriesOrKnownNames)
{
    load({{{"A", "#FF0000", "A1", "#00FF00"}}});
    widget.updateTree({"nothing"});
    EXPECT_EQ(widget.tree->topLevelItemCount(), 0);
    // Keeps only the entry at index 0, so that even "class" is no longer known.
    manager->metaData.resize(1);
    widget.updateTree({"class"});
    EXPECT_TRUE(widget.levels.empty());
}

TEST_F(MetaDataTreeTest, SelectingLabelsSelectsTheirCellsOnceAndAnnounces)
{
    load({{{"A", "#FF0000", "A1", "#00FF00"},
           {"A", "#FF0000", "A1", "#ABCDEF"}, // same label, other colour: not A1
           {"A", "#FF0000", "A2", "#0000FF"},
           {"B", "#00FF00", "B1", "#000000"}},
          {{"A", "#FF0000", "A1", "#00FF00"}}});
    widget.updateTree({"class", "subclass"});
    // Fills the second selection beforehand, so that finding it empty later proves that the tree
    // cleared it.
    manager->getSelection(1)->points = {{0, 3}};

    child(top("A"), "A1")->setSelected(true);
    WQM_DerivedDataPoints* selection = manager->getSelection(0);
    // A reference is a file and a cell. Cell 1 of file 0 is missing because an item stands for
    // label and colour together, and its A1 has another colour.
    EXPECT_EQ(selection->points, (std::vector<PointRef>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(manager->getSelection(1)->points.empty());
    WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
    EXPECT_EQ(perFile->members[0], (std::vector<PointRef>{{0, 0}}));
    EXPECT_EQ(perFile->members[1], (std::vector<PointRef>{{1, 0}}));
    // The origin names who made the change, by which the widget can tell its own selection from a
    // foreign one.
    EXPECT_EQ(selection->origin, &widget);

    // Parent and child together: every cell of A once, the parent's cells first.
    ui.calls.clear();
    // A1 is still selected. A has four cells and A1 two of them, so the union must hold 4
    // references and not 6. Cell (0, 1) is in now, since its class label and colour are those of
    // A.
    top("A")->setSelected(true);
    const std::vector<PointRef> expected{{0, 0}, {0, 1}, {0, 2}, {1, 0}};
    // A sorted copy is compared, which leaves the selection's own order alone.
    std::vector<PointRef> sorted = selection->points;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(selection->points.size(), 4u);
    EXPECT_THAT(ui.operations(),
                ElementsAre(UiOp::DataRefreshed, UiOp::DataRefreshed, UiOp::DataRefreshed,
                            UiOp::SelectionRefreshFinished, UiOp::DataRefreshed,
                            UiOp::DataRefreshed, UiOp::SelectionRefreshFinished));

    // A change made elsewhere clears the tree and the per-file clusters.
    selection->origin = manager;
    widget.selectionRefreshed(selection);
    EXPECT_TRUE(widget.tree->selectedItems().isEmpty());
    EXPECT_TRUE(perFile->members[0].empty());
    EXPECT_EQ(selection->points.size(), 4u); // the selection itself is not the tree's to change
}

TEST_F(MetaDataTreeTest, LabellingASelectionReusesOrAddsLabelIndices)
{
    load({{{"A", "#FF0000", "A1", "#00FF00"}, {"B", "#00FF00", "B1", "#000000"}}});
    MetaDataCategory& cls = manager->metaData[1];
    // Three bytes per label index: index 0 is red at positions 0 to 2, index 1 green at 3 to 5.
    cls.labelColors = {255, 0, 0, 0, 255, 0};
    // The key is the pair of label and colour, so one label can have several indices.
    cls.labelIndexMap = {{{"A", "#FF0000"}, 0}, {{"B", "#00FF00"}, 1}};
    // Selects the second cell, which is labelled B at first.
    manager->getSelection(0)->points = {{0, 1}};

    ScriptedPrompter prompter;
    prompter.answerCancel(); // the label question cancelled: nothing happens
    labelSelectionInMetaData("class");
    EXPECT_EQ(manager->metaData[1].values[0][1].label, "B");

    prompter.answerText("");
    prompter.answerText("A"); // an empty answer is asked again
    prompter.answerColor(QColor("#ff0000"));
    labelSelectionInMetaData("class");
    // Questions 0 and 1 were the cancelled one and the one left empty, so the repeated label
    // question is number 2 and the colour number 3.
    EXPECT_EQ(prompter.asked().at(2).title, "New Label");
    EXPECT_EQ(prompter.asked().at(3).title, "Select a Color");
    EXPECT_EQ(manager->metaData[1].values[0][1].label, "A");
    // The colour is stored in upper case. The map compares text, so "#ff0000" would miss the
    // existing key and add a second red A.
    EXPECT_EQ(manager->metaData[1].values[0][1].color, "#FF0000");
    EXPECT_EQ(manager->metaData[1].values[0][1].labelIndex, 0u);
    EXPECT_EQ(manager->metaData[1].labelColors.size(), 6u);

    prompter.answerText("A");
    prompter.answerColor(QColor("#0000ff")); // same label, other colour: a new index
    labelSelectionInMetaData("class");
    // The pair A and blue is not in the map, so it gets the next free index, 6 / 3 = 2, and its
    // three bytes bring the array to 9.
    EXPECT_EQ(manager->metaData[1].values[0][1].labelIndex, 2u);
    EXPECT_EQ(manager->metaData[1].labelColors.size(), 9u);

    prompter.answerText("C");
    prompter.answerCancel(); // colour cancelled: nothing changes
    labelSelectionInMetaData("class");
    EXPECT_EQ(manager->metaData[1].values[0][1].label, "A");

    labelSelectionInMetaData("no such category"); // asks nothing
    // All queued answers have been used up, each by the question it was meant for.
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
    EXPECT_EQ(findMetaDataCategory("subclass"), 2);
    EXPECT_EQ(findMetaDataCategory("<Select Meta-Data>"), 0);
}

TEST_F(MetaDataTreeTest, CreatingACategoryAsksAgainForTakenNamesAndCancels)
{
    load({{{"A", "#FF0000", "A1", "#00FF00"}, {"B", "#00FF00", "B1", "#000000"}}});
    ScriptedPrompter prompter;
    prompter.answerText("class");
    prompter.answerText("donor");
    ui.calls.clear();
    // "class" is taken, so the question comes again under another title, and the second answer is
    // accepted.
    EXPECT_EQ(createMetaDataCategory(), "donor");
    EXPECT_EQ(prompter.asked().at(0).title, "Category Name");
    EXPECT_EQ(prompter.asked().at(1).title, "Category Name already exists");
    const MetaDataCategory& donor = manager->metaData.back();
    EXPECT_EQ(donor.name, "donor");
    // The new category has an entry for each cell of each file from the start, so
    // values[file][cell] can be read before anything is labelled.
    ASSERT_EQ(donor.values.size(), 1u);
    EXPECT_EQ(donor.values[0].size(), 2u);
    EXPECT_EQ(donor.values[0][1].color, "#000000");
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::DataRefreshed, UiOp::MetaDataUpdated));

    const size_t count = manager->metaData.size();
    prompter.answerCancel();
    // Cancelling gives an empty name and leaves the list of categories as it was.
    EXPECT_EQ(createMetaDataCategory(), QString());
    EXPECT_EQ(manager->metaData.size(), count);
}

TEST(MetaDataListWidgetTest, ShowsTextRightAlignedWithTheIconOnTheRight)
{
    // viewOptions() is protected in the view class, so a local subclass makes it readable.
    struct Probe : MetaDataListWidget
    {
        QStyleOptionViewItem options() const { return viewOptions(); }
    } list;
    EXPECT_EQ(list.options().displayAlignment, Qt::AlignRight);
    EXPECT_EQ(list.options().decorationPosition, QStyleOptionViewItem::Right);
    EXPECT_TRUE(list.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(list.frameShape(), QFrame::NoFrame);
}
