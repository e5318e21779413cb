/*
 * Exercises a colormap panel that slides open sideways from a strip button, covering its starting
 * layout, its style sheets and the signals it sends. The fixture puts one panel in a shown parent,
 * and each test drives it through setColormap or real mouse clicks. It then reads the outcome from
 * the buttons' style sheets, the geometry and signal spies. Slides are run to their end by hand,
 * so a test that checks the final position must call finishSlide first.
 */
#include "views/controls/UI_ColormapSelectionWidget.h"

#include "WebViewTestSupport.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the text between "url(" and the next ")", so a sheet with
// url(:/colormaps/Viridis_vert.png) gives ":/colormaps/Viridis_vert.png". The button's sheet must
// name an image for the result to mean anything.
QString image(const QPushButton* button)
{
    const QString sheet = button->styleSheet();
    const int from = sheet.indexOf("url(") + 4;
    return sheet.mid(from, sheet.indexOf(')', from) - from);
}

// Runs the slide to its end (the animation's clock, not a wait).
void finishSlide(UI_ColormapSelectionWidget& panel)
{
    // Setting the time to the full duration writes the end geometry at once and stops the
    // animation, so the caller can check positions on the next line.
    panel.slideAnimation()->setCurrentTime(panel.slideAnimation()->duration());
}

struct UI_ColormapSelectionWidgetTest : ::testing::Test
{
    UI_ColormapSelectionWidgetTest()
    {
        // Starting at x = 600 leaves room for the opening slide of 555 px to the left, which ends
        // at x = 45, still inside the parent.
        panel.move(600, 0);
        parent.resize(1400, 400);
        parent.show();
    }
    // Declared before the panel because the panel takes its address. Members are destroyed in
    // reverse, so the panel is gone before its parent could try to delete it.
    QWidget parent;
    UI_ColormapSelectionWidget panel{&parent};
};

} // namespace

TEST_F(UI_ColormapSelectionWidgetTest, StartsClosedWithViridisAndTheLightStyle)
{
    EXPECT_EQ(panel.size(), QSize(718, 212));
    EXPECT_EQ(panel._leftPanel->geometry(), QRect(0, 0, 164, 178));
    // The right part starts 14 px after the 164 px left part, at 178, and its 540 px make up the
    // total width of 718.
    EXPECT_EQ(panel._rightPanel->geometry(), QRect(178, 0, 540, 212));
    EXPECT_EQ(panel._leftPanel->styleSheet(), panel._lightStyleSheet);
    EXPECT_TRUE(panel._darkStyleSheet.endsWith("QLabel{color: white;}"));
    EXPECT_EQ(panel._highLabel->text(), "high");
    EXPECT_EQ(panel._lowLabel->text(), "low");
    EXPECT_EQ(panel._lowLabel->pos(), QPoint(0, 158));
    EXPECT_FALSE(panel._isOpen);
    EXPECT_EQ(panel.currentColormap(), 6);
    EXPECT_EQ(panel.activeButton()->styleSheet(),
              "QPushButton{background-color: transparent; background-image: "
              "url(:/colormaps/Viridis_vert.png);}");
    EXPECT_EQ(image(panel.colormapButton(0)), ":/colormaps/Spectral_vert.png");
    // The buttons stand 36 px apart, so number 14 starts at 5 + 504 = 509 and ends at 533, within
    // the 540 px of the right part.
    EXPECT_EQ(panel.colormapButton(14)->geometry(), QRect(5 + 36 * 14, 5, 24, 168));
    EXPECT_EQ(image(panel.colormapButton(14)), ":/colormaps/Q_BlGrRd_vert.png");
    // Every image the buttons name is among the resources, 24 x 168 px.
    for (int i = 0; i < UI_ColormapSelectionWidget::colormapCount; ++i)
        for (bool discrete : {false, true}) {
            // A missing resource loads as a null image of size 0 x 0, so the size check also
            // catches a wrong path.
            const QString sheet = panel.buttonStyleSheet(i, discrete);
            const int from = sheet.indexOf("url(") + 4;
            EXPECT_EQ(QImage(sheet.mid(from, sheet.indexOf(')', from) - from)).size(),
                      QSize(24, 168))
                << sheet.toStdString();
        }
    EXPECT_EQ(panel.discreteCheckBox()->pos(), QPoint(5, 180));
    EXPECT_FALSE(panel.discreteCheckBox()->state);
}

TEST_F(UI_ColormapSelectionWidgetTest, SetColormapWithAnUnchangedFlagRestylesOnlyTheStrip)
{
    // The first spy counts states passed on to the check box, the second choices announced to the
    // outside. Setting a map from code may cause the former but not the latter.
    QSignalSpy shown(panel.discreteCheckBox(), &UI_MaterialCheckBoxWidget::qt_setState);
    QSignalSpy selected(&panel, &UI_ColormapSelectionWidget::colormapSelected);
    panel.setColormap(2, false);
    EXPECT_EQ(image(panel.activeButton()), ":/colormaps/PiYG_vert.png");
    EXPECT_EQ(image(panel.colormapButton(2)), ":/colormaps/PiYG_vert.png");
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(selected.count(), 0);

    // The flag changes from false to true here, so the check box is told once and the other
    // buttons are restyled too, as button 9 shows below.
    panel.setColormap(4, true);
    EXPECT_EQ(image(panel.activeButton()), ":/colormaps/Magma_vert_disc.png");
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_TRUE(panel.discreteCheckBox()->state);
    EXPECT_EQ(image(panel.colormapButton(9)), ":/colormaps/GnBu_vert_disc.png");

    // Index 15 is not accepted, and map 4 from the previous call stays current.
    panel.setColormap(15, false);
    EXPECT_EQ(panel.currentColormap(), 4);
}

TEST_F(UI_ColormapSelectionWidgetTest, TheStripOpensAndClosesThePanel)
{
    // Taken before the first click, as both the open and the closed position are measured against
    // it.
    const QRect closed = panel.geometry();
    QTest::mouseClick(panel.activeButton(), Qt::LeftButton);
    // The flag turns with the click itself, before the slide has moved the panel to its new place.
    EXPECT_TRUE(panel._isOpen);
    finishSlide(panel);
    EXPECT_EQ(panel.geometry(), closed.translated(-555, 0));
    QTest::mouseClick(panel.activeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel._isOpen);
    finishSlide(panel);
    EXPECT_EQ(panel.geometry(), closed);
}

TEST_F(UI_ColormapSelectionWidgetTest, ChoosingAMapWhileDiscreteAnnouncesItOnceAndCloses)
{
    panel.setColormap(6, true);
    QTest::mouseClick(panel.activeButton(), Qt::LeftButton);
    finishSlide(panel);
    // Created after the setup, so only the click on button 3 can be counted.
    QSignalSpy selected(&panel, &UI_ColormapSelectionWidget::colormapSelected);
    QTest::mouseClick(panel.colormapButton(3), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 3);
    EXPECT_EQ(image(panel.activeButton()), ":/colormaps/PuOr_vert_disc.png");
    EXPECT_FALSE(panel._isOpen);
    // The closing slide has only been started, so its target is read instead of the panel's
    // position: the corner where the fixture put the panel.
    EXPECT_EQ(panel.slideAnimation()->endValue().toRect().topLeft(), QPoint(600, 0));
}

TEST_F(UI_ColormapSelectionWidgetTest, TickingTheSwitchShowsTheDiscreteFormsAndLeavesThePanelOpen)
{
    QWebView* view = panel.discreteCheckBox()->webView();
    // The switch lives in a web page that loads asynchronously. Without this wait the script below
    // could look for an element that is not there yet.
    ASSERT_TRUE(webtest::waitForPage(view, QStringLiteral("qrc:/html_ui_elements/")));
    // Opened first so that the later check of _isOpen can tell a tick, which leaves the panel
    // open, from a choice of map, which closes it.
    QTest::mouseClick(panel.activeButton(), Qt::LeftButton);
    QSignalSpy discrete(&panel, &UI_ColormapSelectionWidget::discreteSelected);
    webtest::eval(view, "document.getElementById('_switch').click()");
    ASSERT_EQ(discrete.count(), 1);
    EXPECT_TRUE(discrete.at(0).at(0).toBool());
    EXPECT_TRUE(panel.discrete());
    EXPECT_TRUE(panel._isOpen);
    EXPECT_TRUE(image(panel.activeButton()).endsWith("_disc.png"));
    for (int i = 0; i < UI_ColormapSelectionWidget::colormapCount; ++i)
        EXPECT_TRUE(image(panel.colormapButton(i)).endsWith("_vert_disc.png")) << i;
}
