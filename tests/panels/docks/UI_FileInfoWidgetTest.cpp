/*
 * Checks that the file information dock creates one text browser in initUI and that each setText
 * replaces the earlier text instead of adding to it.
 */
#include "panels/docks/UI_FileInfoWidget.h"

#include <QGridLayout>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(UI_FileInfoWidgetTest, ShowsTheTextInOneBrowser)
{
    UI_FileInfoWidget dock;
    dock.setText("before the browser exists"); // ignored, no crash
    dock.initUI();
    EXPECT_EQ(dock.windowTitle(), "File Information");
    QTextBrowser* browser = dock.textBrowser();
    ASSERT_NE(browser, nullptr);

    dock.setText("Files: 2\nEvents: 300");
    EXPECT_EQ(browser->toPlainText(), "Files: 2\nEvents: 300");
    dock.setText("Files: 1");
    EXPECT_EQ(browser->toPlainText(), "Files: 1");

    dock.initUI(); // a second call keeps the same browser in the grid
    EXPECT_EQ(dock.textBrowser(), browser);
    EXPECT_EQ(dock.gridLayout()->count(), 1);
    // Counts the child browsers as well, because a duplicate could exist without being in the
    // grid.
    EXPECT_EQ(dock.findChildren<QTextBrowser*>().size(), 1);
}
