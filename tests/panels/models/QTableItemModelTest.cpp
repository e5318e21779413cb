/*
 * Tests the table model behind the panels: its cells, check states, headers, change signals,
 * greying out and clipboard text. Tables are filled inside a model reset with silent rows, as
 * silent changes rely on the reset to inform the views. Later changes go through setRow or
 * setData, and signal spies and model testers check what they announce. The check state belongs to
 * the row and is shown in column 0, if the model was created with check boxes.
 */
#include "panels/models/QTableItemModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace {

// Gives a braced list of mixed values a type, which is needed where it is an argument of a test
// macro.
std::vector<QVariant> cells(std::initializer_list<QVariant> values)
{
    return std::vector<QVariant>(values);
}

// A three-column table filled through a reset, as the panels fill theirs.
void fill(QTableItemModel& model, const std::vector<std::vector<QVariant>>& rows)
{
    // The number of rows has to be set before they are filled, because setRow ignores a row
    // outside the table.
    model.beginResetModel();
    model.setRowCount(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        model.setRow(r, rows[r], 0, true);
    model.endResetModel();
}

} // namespace

TEST(QTableItemModelTest, PassesTheModelTesterWhileRowsChangeAndSort)
{
    QTableItemModel model(nullptr, true, 3);
    model.columnTitles = {"\nName", "Global\nMean", "Count"};
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // A second tester on the proxy catches changes that the model accepts but that upset the
    // mapping of a sorted view.
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Sorting is turned on while the table is empty, so each later fill and change has to be
    // sorted in as it arrives.
    proxy.sort(1, Qt::AscendingOrder);

    fill(model, {cells({"CD3", 1.5, 7}), cells({"CD4", -2.0, 3}), cells({"CD8", 10.0, 1})});
    EXPECT_EQ(proxy.data(proxy.index(0, 0)).toString(), "CD4");
    // CD4 goes from -2 to 20 and thus from the first to the last proxy row, while its model row
    // stays 1. The 2 is the checked state, and false lets the signal out.
    model.setRow(1, cells({"CD4", 20.0, 3}), 2, false); // re-sorts through dataChanged
    EXPECT_EQ(proxy.data(proxy.index(2, 0)).toString(), "CD4");
    EXPECT_EQ(proxy.data(proxy.index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);

    fill(model, {cells({"A", 1.0, 1}), cells({"B", 0.5, 2})}); // shrink
    fill(model, {});                                           // empty
    fill(model, {cells({"X", 3.0, 1}), cells({"Y", 1.0, 1}), cells({"Z", 2.0, 1}),
                 cells({"W", 0.0, 1})}); // grow
    // Both calls change the state, so the testers see a layout change in each direction while the
    // proxy is sorted.
    model.setGreyedOut(true);
    model.setGreyedOut(false);
    proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(proxy.data(proxy.index(0, 0)).toString(), "Z");
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3);
}

TEST(QTableItemModelTest, DataForEachRoleAndOutOfRangeCells)
{
    QTableItemModel model(nullptr, true, 2);
    fill(model, {cells({"CD3", 1.5})});
    model.setCheckState(0, Qt::Checked);

    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "CD3");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), 2);
    // Only column 0 has a check state; an invalid value keeps the view from drawing a box in the
    // others.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    // Without greying there is no brush, which leaves the background to the view.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());
    model.setGreyedOut(true);
    const QBrush brush = model.data(model.index(0, 1), Qt::BackgroundRole).value<QBrush>();
    EXPECT_EQ(brush.color(), QColor(227, 227, 227, 255));
    EXPECT_EQ(brush.style(), Qt::SolidPattern);

    // Indices outside the table, and of another model, read as invalid instead of failing.
    QTableItemModel other(nullptr, false, 2);
    // The other table has two rows, so its index (1, 0) is valid there but lies beyond the single
    // row of the model under test.
    fill(other, {cells({"x", 1}), cells({"y", 2})});
    EXPECT_FALSE(model.data(other.index(1, 0)).isValid());
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());

    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEnabled));
    // Without check boxes not even column 0 can be ticked.
    EXPECT_FALSE(other.flags(other.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
}

TEST(QTableItemModelTest, HeaderDataGivesTitlesAndTheIndexColumn)
{
    QTableItemModel model(nullptr, false, 2);
    model.columnTitles = {"\nGene", "Diff\nMean"};
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Diff\nMean");
    // The section just after the last title is the index column; sections beyond it have no
    // header.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "\nIndex");
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(-1, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST(QTableItemModelTest, SetRowEmitsOnlyTheChangedSpan)
{
    QTableItemModel model(nullptr, true, 4);
    fill(model, {cells({"a", 1, 2, 3})});
    // Created after the fill, so that it counts only the signals of the cases.
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // The first and last column give the span that the signal is expected to cover.
    struct Case
    {
        const char* what;
        std::vector<QVariant> values;
        uint32_t check;
        bool silent;
        int first, last; // -1: nothing emitted
    };
    // The cases build on each other, each starting from the row the previous one left. The check
    // state counts as column 0, so changing it together with column 3 gives one signal for 0 to 3,
    // unchanged cells included. Values are compared by content: 0, 0.0 and "0" are equal and cause
    // no signal.
    const Case cases[] = {
        {"unchanged", cells({"a", 1, 2, 3}), 0, false, -1, -1},
        {"check state only", cells({"a", 1, 2, 3}), 2, false, 0, 0},
        {"two inner cells", cells({"a", 5, 6, 3}), 2, false, 1, 2},
        {"check state and last cell", cells({"a", 5, 6, 9}), 0, false, 0, 3},
        {"silent change", cells({"b", 0, 0, 0}), 2, true, -1, -1},
        {"another cell type of equal value", cells({"b", 0.0, 0, 0}), 2, false, -1, -1},
        {"a text of equal value", cells({"b", "0", 0, 0}), 2, false, -1, -1},
        {"one inner cell", cells({"b", 0, 4, 0}), 2, false, 2, 2},
    };
    for (const Case& c : cases) {
        spy.clear();
        model.setRow(0, c.values, c.check, c.silent);
        SCOPED_TRACE(c.what);
        if (c.first < 0) {
            EXPECT_EQ(spy.count(), 0);
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy[0][0].toModelIndex(), model.index(0, c.first));
            EXPECT_EQ(spy[0][1].toModelIndex(), model.index(0, c.last));
            // An empty list of roles means that any role may have changed, so the check state is
            // covered as well as the text.
            EXPECT_TRUE(spy[0][2].value<QVector<int>>().isEmpty());
        }
        // Checked for the quiet cases too: silence suppresses the signal, not the change.
        EXPECT_EQ(model.rows[0].cells, c.values);
        EXPECT_EQ(model.rows[0].checkState, c.check);
    }

    // A short value vector clears the remaining cells; a row outside the table is ignored.
    model.setRow(0, cells({"c"}), 2, true);
    // One value for four columns: the last cell held 0 before and must be invalid now, not left
    // over.
    EXPECT_FALSE(model.rows[0].cells[3].isValid());
    model.setRow(5, cells({"x"}), 0, false);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(QTableItemModelTest, SetDataByRole)
{
    QTableItemModel checkable(nullptr, true, 2);
    fill(checkable, {cells({"a", 1})});
    QSignalSpy spy(&checkable, &QAbstractItemModel::dataChanged);

    // Column 1 has no check box, so the call is refused and the row's state stays 0.
    EXPECT_FALSE(checkable.setData(checkable.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(checkable.rows[0].checkState, 0u);
    // The row is unchecked already. Setting the same state reports false and sends no signal, so
    // the count below is 1.
    EXPECT_FALSE(checkable.setData(checkable.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(checkable.setData(checkable.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(checkable.setData(checkable.index(0, 1), 42, Qt::EditRole));
    EXPECT_EQ(checkable.data(checkable.index(0, 1)).toInt(), 42);
    EXPECT_EQ(spy.count(), 1); // edits are silent
    EXPECT_FALSE(checkable.setData(checkable.index(0, 1), "x", Qt::ToolTipRole));

    QTableItemModel plain(nullptr, false, 1);
    fill(plain, {cells({"a"})});
    EXPECT_FALSE(plain.setData(plain.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(plain.setData(plain.index(0, 0), "b", Qt::EditRole));
    // There is no row 3, so the index is invalid and the edit is refused.
    EXPECT_FALSE(plain.setData(plain.index(3, 0), "b", Qt::EditRole));
}

TEST(QTableItemModelTest, SetRowCountKeepsSurvivingRowsAndGreyOutSignalsOnlyOnChange)
{
    QTableItemModel model(nullptr, true, 2);
    fill(model, {cells({"a", 1}), cells({"b", 2})});
    model.setCheckState(1, Qt::Checked);
    model.beginResetModel();
    // The table grows from two rows to three. Rows 0 and 1 keep cells and check state, and the new
    // row gets two empty cells and is unchecked.
    model.setRowCount(3);
    model.endResetModel();
    EXPECT_EQ(model.rows[1].checkState, 2u);
    EXPECT_EQ(model.rows[1].cells, cells({"b", 2}));
    EXPECT_EQ(model.rows[2].cells.size(), 2u);
    EXPECT_EQ(model.rows[2].checkState, 0u);

    // The spy stores the signal's arguments and can do so only for types registered with the
    // meta-type system.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    // Greying is off at first, so this changes nothing and must not signal. Of the two calls with
    // true below, only the first counts.
    model.setGreyedOut(false);
    EXPECT_EQ(layout.count(), 0);
    model.setGreyedOut(true);
    model.setGreyedOut(true);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_TRUE(model.greyedOut());
}

TEST(QTableItemModelTest, ClipboardCopyIsTabSeparatedWithoutHiddenColumns)
{
    QTableItemModel model(nullptr, false, 3);
    // A column titled "_hidden_" is left out of the copy in the header and in the rows, so 7 and
    // -2 do not appear.
    model.columnTitles = {"\nName", "Global\nMean", "_hidden_"};
    fill(model, {cells({"CD3", 1.5, 7}), cells({"CD19", QVariant(), -2})});
    model.copyToClipboard();
    // Titles are quoted and their line breaks become underscores, since a break would end the
    // header line. The invalid cell of CD19 leaves an empty field after its tab, which keeps the
    // columns aligned.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
              QString("\"_Name\"\t\"Global_Mean\"\nCD3\t1.5\nCD19\t\n"));

    QTableItemModel empty(nullptr, false, 2);
    empty.columnTitles = {"a", "b"};
    // A table without rows still gives its header line.
    EXPECT_EQ(empty.tabSeparatedText(), QString("\"a\"\t\"b\"\n"));
}
