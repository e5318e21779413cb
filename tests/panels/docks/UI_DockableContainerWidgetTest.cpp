/*
 * Exercises the tabbed dock with a small settings page and a stub analysis. The first test follows
 * the tab widget from null, through its creation by the first addTab, to its reuse by the second.
 * The other test builds pages with and without an analysis, clicks a tab in a shown dock and
 * deletes a page, checking that visibility and the tab count follow.
 */
#include "panels/docks/UI_DockableContainerWidget.h"

#include "panels/docks/UI_SettingsWidget.h"

#include "engine/analyses/WQM_Analysis.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A settings page that records how the base drives it.
class CountingSettingsWidget : public UI_SettingsWidget
{
public:
    explicit CountingSettingsWidget(WQM_Analysis* analysis) : UI_SettingsWidget(analysis)
    {
        // initUI runs from this constructor because a virtual call made while the base is being
        // constructed would not reach the override below.
        if (m_analysis)
            initUI();
    }
    void initUI() override { ++built; }
    void refreshInputData() override { ++refreshed; }
    int built = 0;
    int refreshed = 0;
};

class IdleAnalysis : public WQM_Analysis
{
public:
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>>, std::string) override
    {
        return nullptr;
    }
    void setRenderedImages(std::vector<std::vector<unsigned char>*>) override {}
};

} // namespace

TEST(UI_DockableContainerWidgetTest, FirstTabGoesBelowTheGridAndLaterTabsJoinIt)
{
    UI_DockableContainerWidget dock;
    dock.setWindowTitle("Settings");
    EXPECT_EQ(dock.tabWidget(), nullptr);
    auto* banner = new QLabel("banner");
    dock.gridLayout()->addWidget(banner, 0, 0);

    dock.addTab(new QLabel("first"), "Overview");
    QTabWidget* tabs = dock.tabWidget();
    ASSERT_NE(tabs, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    // The position is looked up by layout index. The banner holds row 0, so the tab widget has to
    // land in row 1.
    dock.gridLayout()->getItemPosition(dock.gridLayout()->indexOf(tabs), &row, &column, &rowSpan,
                                       &columnSpan);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);

    dock.addTab(new QLabel("second"), "Cluster & more");
    EXPECT_EQ(dock.tabWidget(), tabs);
    EXPECT_EQ(dock.gridLayout()->count(), 2);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Overview");
    EXPECT_EQ(tabs->tabText(1), "Cluster & more");
}

TEST(UI_DockableContainerWidgetTest, SettingsPagesAreAddedSwitchedAndRemoved)
{
    UI_DockableContainerWidget dock;

    auto* idle = new CountingSettingsWidget(nullptr);
    EXPECT_EQ(idle->built, 0); // no analysis, nothing to build
    // Declared after the dock and so destroyed before it; the page that points at it is deleted
    // earlier still.
    IdleAnalysis analysis;
    auto* page = new CountingSettingsWidget(&analysis);
    EXPECT_EQ(page->built, 1);
    EXPECT_EQ(page->analysis(), &analysis);
    dock.addTab(idle, "First");
    dock.addTab(page, "Second");
    dock.show();
    // The window must be laid out before tabRect(1) can give a usable click point.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));

    QTabWidget* tabs = dock.tabWidget();
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(idle->isVisible());

    // Called through the base type to show that the call reaches the override.
    static_cast<UI_SettingsWidget*>(page)->refreshInputData();
    EXPECT_EQ(page->refreshed, 1);

    // The owner removes a page by deleting it; its tab goes with it.
    delete page;
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "First");
    EXPECT_EQ(tabs->currentWidget(), idle);
}
