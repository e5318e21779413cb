/*
 * Tests a small web view that draws a turning ring, first its size and look, then that its
 * animation runs only while the view is shown. The page is queried through scripts once it has
 * loaded, and the drawn picture and the number of timer events confirm what the scripts report.
 * Each test must wait for the page before it asks for styles.
 */
#include "views/controls/UI_ProgressSpinnerWidget.h"

#include "WebViewTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

TEST(UI_ProgressSpinnerWidgetTest, ShowsTheTurningRingInA24PixelView)
{
    UI_ProgressSpinnerWidget spinner;
    spinner.show();
    ASSERT_TRUE(webtest::waitForPage(&spinner, QStringLiteral("qrc:/html_ui_elements/")));
    EXPECT_EQ(spinner.size(), QSize(24, 24));
    EXPECT_TRUE(spinner.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(spinner.page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    ASSERT_EQ(webtest::count(&spinner, ".spinner"), 1);
    // Joins the computed styles into one string so that a single comparison covers them. The
    // prefixed animation properties are tried first and the plain ones used if they are empty.
    const QString style = "(function () { var s = getComputedStyle(document.querySelector("
                          "'.spinner')); return [s.width, s.height, s.top, s.left, "
                          "s.borderTopWidth, s.borderTopColor, s.borderLeftColor, "
                          "s.webkitAnimationName || s.animationName, "
                          "s.webkitAnimationDuration || s.animationDuration].join(' | '); })()";
    // The alpha values are multiples of 1/255: 217 / 255 = 0.85098 and 89 / 255 = 0.34902.
    EXPECT_EQ(webtest::eval(&spinner, style).toString(),
              "18px | 18px | 0px | 0px | 3px | rgba(60, 150, 250, 0.85098) | "
              "rgba(60, 150, 250, 0.34902) | spinnerTurn | 0.6s"); // alpha in 8 bits

    // The ring is drawn in blue at the view's edge.
    const QImage frame = spinner.grab().toImage();
    int blue = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            // The ring's blue of 250 is far above its red of 60, so the margin of 40 still holds
            // for softened edges, while white and grey pixels do not count.
            if (c.alpha() > 0 && c.blue() > c.red() + 40)
                ++blue;
        }
    EXPECT_GT(blue, 20);
}

namespace {

// Timer events delivered anywhere in the process while the event loop runs for `ms`.
int timerEventsDuring(int ms)
{
    // Installed on the application object, the filter sees events before their receivers do. It
    // returns false so that each one is still delivered and the counting does not disturb the
    // animation.
    struct Counter : QObject
    {
        int timers = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                ++timers;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QTest::qWait(ms);
    QCoreApplication::instance()->removeEventFilter(&counter);
    return counter.timers;
}

} // namespace

// Compares the animation name and the timer activity in three states: never shown, shown and
// hidden again. At 16 ms a frame, 400 ms would bring about 25 events, so asking for more than 5
// leaves room for a slow machine, and up to 2 are allowed at rest.
TEST(UI_ProgressSpinnerWidgetTest, TheRingTurnsOnlyWhileTheViewIsShown)
{
    const QString animation =
        "(function () { var s = getComputedStyle(document.querySelector('.spinner')); "
        "return s.webkitAnimationName || s.animationName; })()";
    UI_ProgressSpinnerWidget spinner;
    // Hidden from the start, as a map makes it: the page loads without turning.
    ASSERT_TRUE(webtest::waitForPage(&spinner, QStringLiteral("qrc:/html_ui_elements/")));
    EXPECT_EQ(webtest::eval(&spinner, animation).toString(), "none");
    EXPECT_LE(timerEventsDuring(400), 2);

    spinner.show();
    EXPECT_EQ(webtest::eval(&spinner, animation).toString(), "spinnerTurn");
    // About one frame every 16 ms while it turns.
    EXPECT_GT(timerEventsDuring(400), 5);

    spinner.hide();
    EXPECT_EQ(webtest::eval(&spinner, animation).toString(), "none");
    // Lets timers that were already due run out, so they are not counted against the stopped ring.
    QTest::qWait(50);
    EXPECT_LE(timerEventsDuring(400), 2);

    // A parent hidden with it stops it as well.
    QWidget parent;
    UI_ProgressSpinnerWidget child(&parent);
    parent.show();
    ASSERT_TRUE(webtest::waitForPage(&child, QStringLiteral("qrc:/html_ui_elements/")));
    EXPECT_EQ(webtest::eval(&child, animation).toString(), "spinnerTurn");
    // The child is not hidden itself here; it only loses its visibility through the parent, and
    // that must be enough to stop the ring.
    parent.hide();
    EXPECT_EQ(webtest::eval(&child, animation).toString(), "none");
}
