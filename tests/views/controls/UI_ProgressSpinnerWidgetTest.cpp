#include "views/controls/UI_ProgressSpinnerWidget.h"

#include "WebViewTestSupport.h"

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
    const QString style = "(function () { var s = getComputedStyle(document.querySelector("
                          "'.spinner')); return [s.width, s.height, s.top, s.left, "
                          "s.borderTopWidth, s.borderTopColor, s.borderLeftColor, "
                          "s.webkitAnimationName || s.animationName, "
                          "s.webkitAnimationDuration || s.animationDuration].join(' | '); })()";
    EXPECT_EQ(webtest::eval(&spinner, style).toString(),
              "18px | 18px | 0px | 0px | 3px | rgba(60, 150, 250, 0.85098) | "
              "rgba(60, 150, 250, 0.34902) | spinnerTurn | 0.6s"); // alpha in 8 bits

    // The ring is drawn in blue at the view's edge.
    const QImage frame = spinner.grab().toImage();
    int blue = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.alpha() > 0 && c.blue() > c.red() + 40)
                ++blue;
        }
    EXPECT_GT(blue, 20);
}
