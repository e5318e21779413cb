/*
 * Runs the switch page inside the widget and checks that the widget's state, its signals and the
 * page's script agree. Each test builds a SwitchPage, which shows the widget, waits for the page
 * and for the upgraded switch, and only then starts to record signals in events. pageState reads
 * the result back from the page, so a test can compare the C++ side with the DOM after a click or
 * a signal.
 */
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include "WebViewTestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SwitchPage
{
    SwitchPage()
    {
        box.show();
        EXPECT_TRUE(webtest::waitForPage(view(), QStringLiteral("qrc:/html_ui_elements/")));
        // Material Design Lite upgrades the switch once the page has loaded.
        EXPECT_TRUE(webtest::waitFor(view(), "document.getElementById('switch').MaterialSwitch "
                                             "!== undefined"));
        // Connected after both waits, so events starts empty and signals emitted during loading
        // are not in it.
        QObject::connect(&box, &UI_MaterialCheckBoxWidget::clicked,
                         [this] { events.append(QStringLiteral("clicked")); });
        QObject::connect(&box, &UI_MaterialCheckBoxWidget::stateChanged, [this](int state) {
            events.append(QStringLiteral("state %1").arg(state));
        });
    }
    QWebView* view() { return box.webView(); }
    // Joins the script's own value and the class on the switch element; "true true" means that the
    // logic and the drawn look agree.
    QString pageState()
    {
        return webtest::eval(view(), "isOn() + ' ' + document.getElementById('switch')"
                                     ".classList.contains('is-checked')")
            .toString();
    }

    UI_MaterialCheckBoxWidget box{QStringLiteral("Continously")};
    QStringList events;
};

} // namespace

TEST(UI_MaterialCheckBoxWidgetTest, ShowsTheTextWithALeadingSpaceBesideA36By24Switch)
{
    SwitchPage page;
    EXPECT_EQ(page.box.label()->text(), " Continously");
    EXPECT_EQ(page.view()->size(), QSize(36, 24));
    EXPECT_FALSE(page.box.state);
    EXPECT_EQ(page.pageState(), "false false");
}

TEST(UI_MaterialCheckBoxWidgetTest, EveryClickInThePageFlipsTheStateAfterAnnouncingTheClick)
{
    SwitchPage page;
    // (18, 12) is the centre of the 36 by 24 view.
    QTest::mouseClick(page.view(), Qt::LeftButton, {}, QPoint(18, 12));
    EXPECT_TRUE(page.box.state);
    EXPECT_EQ(page.pageState(), "true true");
    QTest::mouseClick(page.view(), Qt::LeftButton, {}, QPoint(18, 12));
    EXPECT_FALSE(page.box.state);
    // Each click gives a pair, with clicked before the new state. On is reported as 1, not as
    // Qt::Checked, which is 2.
    EXPECT_EQ(page.events, QStringList({"clicked", "state 1", "clicked", "state 0"}));
}

TEST(UI_MaterialCheckBoxWidgetTest, TheOwnerSetsTheShownStateThroughTheSignal)
{
    SwitchPage page;
    page.box.state = true;
    emit page.box.qt_setState(true);
    EXPECT_EQ(page.pageState(), "true true");
    // The next click starts from the state the owner wrote.
    webtest::eval(page.view(), "document.getElementById('_switch').click()");
    // Only the click's own pair is listed: neither writing state nor emitting qt_setState was
    // reported as a click or a change.
    EXPECT_EQ(page.events, QStringList({"clicked", "state 0"}));
    EXPECT_EQ(page.pageState(), "false false");
    // The switch is already off; a handler that merely toggled would turn it on here.
    emit page.box.qt_setState(false);
    EXPECT_EQ(page.pageState(), "false false");
}
