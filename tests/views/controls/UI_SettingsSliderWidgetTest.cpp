/*
 * Tests a settings panel that sits at the bottom edge of its parent, slides out of view and back,
 * and opens a separate dock for further option pages. Position depends on two flags, open and
 * handle shown, together with the parent size last given to fitToParent. Tests therefore fit the
 * panel first, trigger a slide and finish its animation before they read the geometry. The dock
 * tests cover a panel inside a main window and one without.
 */
#include "views/controls/UI_SettingsSliderWidget.h"

#include "panels/docks/UI_DockableContainerWidget.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Runs the panel's animation to its end without waiting for its clock.
void finishAnimation(UI_SettingsSliderWidget& panel)
{
    // Nothing happens unless a slide is running, so the helper may follow a call that started
    // none.
    QPropertyAnimation* animation = panel.geometryAnimation;
    if (animation->state() == QAbstractAnimation::Running)
        animation->setCurrentTime(animation->duration());
}

// A parent of 800 x 600 with its panel. The widget comes first because the panel's initialiser
// uses its address, and as the parent it also deletes the panel.
struct Map
{
    QWidget widget;
    UI_SettingsSliderWidget* panel = new UI_SettingsSliderWidget(&widget);
    Map() { widget.resize(800, 600); }
};

} // namespace

TEST(SettingsSliderWidgetTest, SitsAlongTheParentsBottomEdge)
{
    Map map;
    // Until the first fitToParent the stored size is the invalid QSize, -1 by -1.
    EXPECT_EQ(map.panel->parentSize(), QSize(-1, -1));
    EXPECT_TRUE(map.panel->isOpen());
    EXPECT_EQ(map.panel->height(), 110);
    map.panel->fitToParent(QSize(800, 600));
    // The top lies at 600 - 110 = 490, so the panel's lower edge meets the parent's.
    EXPECT_EQ(map.panel->geometry(), QRect(0, 490, 800, 110));
    map.panel->slideDown();
    finishAnimation(*map.panel);
    // Fitting again must respect the closed state and leave the panel just below the visible area
    // at y = 600, not bring it back to 490.
    map.panel->fitToParent(QSize(800, 600));
    EXPECT_EQ(map.panel->y(), 600);
}

TEST(SettingsSliderWidgetTest, SlidesAndLiftsTheHandleAsTheFlagsSay)
{
    Map map;
    UI_SettingsSliderWidget& panel = *map.panel;
    panel.fitToParent(QSize(800, 600));
    panel.showHandle(); // open: hovering changes nothing
    EXPECT_EQ(panel.geometryAnimation->state(), QAbstractAnimation::Stopped);

    panel.handleButton->click(); // closes (500 ms)
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(panel.geometryAnimation->duration(), 500);
    EXPECT_EQ(panel.geometryAnimation->easingCurve().type(), QEasingCurve::InOutCubic);
    finishAnimation(panel);
    EXPECT_EQ(panel.geometry(), QRect(0, 600, 800, 110));
    EXPECT_EQ(panel.handleButton->styleSheet(), panel.openArrowStyle);

    // Now that the panel is closed, hovering lifts it by 15 px, from 600 to 585, in a shorter
    // animation than the slide.
    panel.showHandle();
    EXPECT_EQ(panel.geometryAnimation->duration(), 300);
    const QVariant end = panel.geometryAnimation->endValue();
    panel.showHandle(); // a second hover starts nothing new
    // The target is compared while the first lift is still running; a second lift on top of it
    // would have moved the target further up.
    EXPECT_EQ(panel.geometryAnimation->endValue(), end);
    finishAnimation(panel);
    EXPECT_EQ(panel.y(), 585);
    EXPECT_TRUE(panel.isHandleShown());

    // The slide starts at 585 instead of 600 and must still end at the open position, 490.
    panel.handleButton->click(); // opens from the lifted position
    finishAnimation(panel);
    EXPECT_EQ(panel.y(), 490);
    EXPECT_EQ(panel.handleButton->styleSheet(), panel.closeArrowStyle);
    panel.toggle();
    finishAnimation(panel);
    EXPECT_TRUE(panel.isHandleShown()); // sliding keeps the hover flag
    // Only this call clears the hover flag, after which the closed panel sinks back to y = 600.
    panel.hideHandle();
    finishAnimation(panel);
    EXPECT_FALSE(panel.isHandleShown());
    EXPECT_EQ(panel.y(), 600);
}

TEST(SettingsSliderWidgetTest, ExtendedSettingsDockCollectsThePagesAndToggles)
{
    QMainWindow window;
    auto* map = new QWidget(&window);
    window.setCentralWidget(map);
    window.show();
    // The main window is active before the options dock is asked for; the next test clears the
    // active window and gets a dock without a parent.
    QApplication::setActiveWindow(&window);
    auto* panel = new UI_SettingsSliderWidget(map);
    auto* samples = new QLabel("samples");
    auto* statistics = new QLabel("statistics");
    // One page is added before the dock is opened and one after, and both must end up as tabs in
    // the order they were added.
    panel->addOptionsWidget(samples, "Select Samples");

    QSignalSpy screenshots(panel, &UI_SettingsSliderWidget::screenshotButtonPressed);
    // The button and the direct call each send the signal once, which makes two.
    panel->cameraButton->click();
    panel->openScreenshotDialog();
    EXPECT_EQ(screenshots.count(), 2);

    panel->optionsButton->click();
    UI_DockableContainerWidget* dock = panel->extendedSettingsDock();
    EXPECT_EQ(dock->windowTitle(), "Extended Settings");
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
    panel->addOptionsWidget(statistics, "Sample Statistics");
    ASSERT_EQ(dock->tabWidget()->count(), 2);
    EXPECT_EQ(dock->tabWidget()->tabText(0), "Select Samples");
    EXPECT_EQ(dock->tabWidget()->tabText(1), "Sample Statistics");
    // A second request hides the dock again, whether it comes from the button or from this call.
    panel->openOptions();
    EXPECT_FALSE(dock->isVisible());
}

TEST(SettingsSliderWidgetTest, OptionsWithoutAMainWindowMakeAFreeDock)
{
    QApplication::setActiveWindow(nullptr);
    QWidget map;
    auto* panel = new UI_SettingsSliderWidget(&map);
    panel->openOptions();
    EXPECT_EQ(panel->extendedSettingsDock()->parentWidget(), nullptr);
    // Checks the requested state, which switches on with the first call and off with the second.
    EXPECT_TRUE(panel->extendedSettingsDock()->visibilityRequested());
    panel->openOptions();
    EXPECT_FALSE(panel->extendedSettingsDock()->visibilityRequested());
}
