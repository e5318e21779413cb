#include "panels/docks/UI_DockableWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct DockFixture : ::testing::Test
{
    QMainWindow window;
    UI_DockableWidget* dock = new UI_DockableWidget(&window);

    DockFixture()
    {
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

TEST_F(DockFixture, StartsWithAnEmptyGridAndClearedFlags)
{
    UI_DockableWidget fresh;
    EXPECT_FALSE(fresh.visibilityRequested());
    EXPECT_FALSE(fresh.isShownByQt());
    ASSERT_NE(fresh.gridLayout(), nullptr);
    EXPECT_EQ(fresh.widget(), fresh.contentWidget());
    EXPECT_EQ(fresh.gridLayout()->parentWidget(), fresh.contentWidget());
    EXPECT_EQ(fresh.gridLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(fresh.gridLayout()->count(), 0);
    EXPECT_TRUE(fresh.selectionBitMasks[0].empty() && fresh.selectionFlags[1].empty());
    EXPECT_EQ(fresh.convertedSizes[0], 0);
    fresh.metaDataUpdated();
}

TEST_F(DockFixture, FlagsFollowRequestsTheViewActionAndQt)
{
    // Showing the window shows the dock, which checks its view action: that counts as a request.
    EXPECT_TRUE(dock->isShownByQt());
    EXPECT_TRUE(dock->visibilityRequested());

    dock->setVisibility(false);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(dock->visibilityRequested());
    EXPECT_FALSE(dock->isShownByQt());

    dock->toggleVisibility();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->visibilityRequested());
    EXPECT_TRUE(dock->isShownByQt());

    // The dock's own close button: the view action unchecks, which is a request too.
    auto* close = dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(dock->visibilityRequested());
    EXPECT_FALSE(dock->isShownByQt());

    // Hidden through the request first, then the close button: both flags stay false, and a
    // toggle brings the dock back.
    dock->setVisibility(true);
    dock->setVisibility(false);
    EXPECT_FALSE(dock->visibilityRequested());
    EXPECT_FALSE(dock->isShownByQt());
    dock->toggleVisibility();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->visibilityRequested());

    dock->toggleViewAction()->trigger();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(dock->visibilityRequested());
}
