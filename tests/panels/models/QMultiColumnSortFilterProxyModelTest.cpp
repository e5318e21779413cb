/*
 * Tests the proxy that filters rows by several conditions at once and sorts them. The fixture
 * fills a checkable table and puts the proxy on top; a test sets the proxy's public condition
 * members, calls invalidateFilter and compares the names still shown. A row must meet all the
 * conditions set. A model tester watches the proxy throughout and aborts on an inconsistent
 * change.
 */
#include "panels/models/QMultiColumnSortFilterProxyModel.h"

#include "panels/models/QTableItemModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rows: name, value, label.
struct ProxyFixture : ::testing::Test
{
    QTableItemModel model{nullptr, true, 3};
    QMultiColumnSortFilterProxyModel proxy;
    // Declared after the model and the proxy, so it is created once they exist and destroyed
    // before them.
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal};

    ProxyFixture()
    {
        const std::vector<std::vector<QVariant>> rows = {
            {"CD3", 0.0, "T cell"},     {"CD19", -0.5, "B cell"},  {"CD4", 2.5, "T helper"},
            {"CD8a", 10.0, "T killer"}, {"HLA", "n/a", "antigen"},
        };
        // The silent rows below send no signals of their own, so the reset is what announces the
        // content.
        model.beginResetModel();
        model.setRowCount(rows.size());
        // Even rows are ticked: CD3, CD4 and HLA.
        for (size_t r = 0; r < rows.size(); ++r)
            model.setRow(r, rows[r], r % 2 == 0 ? Qt::Checked : Qt::Unchecked, true);
        model.endResetModel();
        proxy.setSourceModel(&model);
    }

    // Names come in the proxy's order, so a comparison checks the sorting as well as the filter.
    QStringList shown()
    {
        QStringList names;
        for (int r = 0; r < proxy.rowCount(); ++r)
            names << proxy.data(proxy.index(r, 0)).toString();
        return names;
    }
};

} // namespace

TEST_F(ProxyFixture, CombinesColumnConditions)
{
    struct Case
    {
        const char* what;
        std::function<void(QMultiColumnSortFilterProxyModel&)> set;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no condition", [](auto&) {}, {"CD3", "CD19", "CD4", "CD8a", "HLA"}},
        {"minimum 0 is strict; a text counts as 0",
         [](auto& p) { p.minimumValues[1] = 0.0; },
         {"CD4", "CD8a"}},
        {"absolute minimum",
         [](auto& p) {
             // CD19 has -0.5 and passes through its absolute value 0.5, while CD3 with 0 stays
             // hidden.
             p.minimumValues[1] = 0.25;
             p.absoluteColumns.insert(1);
         },
         {"CD19", "CD4", "CD8a"}},
        {"maximum is strict", [](auto& p) { p.maximumValues[1] = 2.5; }, {"CD3", "CD19"}},
        {"empty expression matches all",
         [](auto& p) { p.regularExpressions[2] = QRegExp(""); },
         {"CD3", "CD19", "CD4", "CD8a", "HLA"}},
        {"expression anywhere in the text",
         [](auto& p) { p.regularExpressions[2] = QRegExp("cell"); },
         {"CD3", "CD19"}},
        {"wildcard expression",
         [](auto& p) {
             // The text must hold "cd" and later an "a" in either case, which only CD8a does.
             p.regularExpressions[0] = QRegExp("cd*a", Qt::CaseInsensitive, QRegExp::Wildcard);
         },
         {"CD8a"}},
        {"checked only", [](auto& p) { p.checkedOnly = true; }, {"CD3", "CD4", "HLA"}},
        {"excluded names are exact",
         [](auto& p) {
             p.excludeNames = true;
             // Only CD3 is excluded: "cd4" differs from CD4 in case, and "CD8" is just the
             // beginning of CD8a.
             p.excludedNames = {"CD3", "cd4", "CD8"};
         },
         {"CD19", "CD4", "CD8a", "HLA"}},
        {"all conditions together",
         [](auto& p) {
             // The ticks leave CD3, CD4 and HLA, the minimum -1 lies below the values of the first
             // two, and "T " drops HLA with its "antigen".
             p.checkedOnly = true;
             p.minimumValues[1] = -1.0;
             p.regularExpressions[2] = QRegExp("T ");
         },
         {"CD3", "CD4"}},
    };
    for (const Case& c : cases) {
        // One proxy serves all cases, so each starts by going back to the default flags and empty
        // conditions; a leftover one would hide rows in the next case.
        QMultiColumnSortFilterProxyModel fresh;
        proxy.checkedOnly = fresh.checkedOnly;
        proxy.excludeNames = fresh.excludeNames;
        proxy.excludedNames.clear();
        proxy.minimumValues.clear();
        proxy.maximumValues.clear();
        proxy.absoluteColumns.clear();
        proxy.regularExpressions.clear();
        c.set(proxy);
        // The conditions are plain members, and setting them does not tell the proxy to filter
        // again.
        proxy.invalidateFilter();
        EXPECT_EQ(shown(), c.expected) << c.what;
    }
}

TEST_F(ProxyFixture, CheckedOnlyHidesEverythingWithoutACheckColumn)
{
    // The rows are set as checked, but a model without a check column reports no check state, so
    // the proxy finds none ticked.
    QTableItemModel plain(nullptr, false, 1);
    plain.beginResetModel();
    plain.setRowCount(2);
    plain.setRow(0, {"a"}, Qt::Checked, true);
    plain.setRow(1, {"b"}, Qt::Checked, true);
    plain.endResetModel();
    proxy.setSourceModel(&plain);
    proxy.checkedOnly = true;
    proxy.invalidateFilter();
    EXPECT_EQ(proxy.rowCount(), 0);
}

TEST_F(ProxyFixture, SortsNumbersByValueAndTextsByCharacters)
{
    // Numbers as numbers (9 before 10), texts character by character, as numericAwareLess does
    // for pairs of the same kind.
    model.beginResetModel();
    model.setRowCount(5);
    const std::vector<std::vector<QVariant>> rows = {
        {"b10", 10.0, ""}, {"a9", 9.0, ""}, {"B2", -3.0, ""}, {"b9", 1e-3, ""}, {"10", 2.0, ""}};
    for (size_t r = 0; r < rows.size(); ++r)
        model.setRow(r, rows[r], 0, true);
    model.endResetModel();

    // By value the order is -3, 0.001, 2, 9, 10; as text, 10 would come before 9.
    proxy.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(shown(), QStringList({"B2", "b9", "10", "a9", "b10"}));
    // Digits come before capitals and capitals before small letters. "b10" precedes "b9" because
    // '1' is less than '9'.
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shown(), QStringList({"10", "B2", "a9", "b10", "b9"}));
    // The sorting must survive a change of the filter: above 1 remain 10, 9 and 2, still
    // descending.
    proxy.sort(1, Qt::DescendingOrder);
    proxy.minimumValues[1] = 1.0;
    proxy.invalidateFilter();
    EXPECT_EQ(shown(), QStringList({"b10", "a9", "10"}));
}
