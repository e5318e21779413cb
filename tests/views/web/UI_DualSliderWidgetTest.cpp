#include "views/web/UI_DualSliderWidget.h"

#include "WebViewTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kPage = QStringLiteral("qrc:/html_ui_elements/");

struct DualSliderPage
{
    DualSliderPage()
    {
        slider.resize(400, 55);
        slider.show();
        EXPECT_TRUE(webtest::waitForPage(slider.webView(), kPage));
        EXPECT_TRUE(webtest::waitFor(slider.webView(), "typeof sliderElement !== 'undefined' && "
                                                       "sliderElement.noUiSlider !== undefined"));
    }
    QVariant eval(const QString& script) { return webtest::eval(slider.webView(), script); }

    UI_DualSliderWidget slider;
};

} // namespace

TEST(UI_DualSliderWidgetTest, StartsWithItsRangeAndValuesAndThePageWithItsOwn)
{
    DualSliderPage page;
    EXPECT_FLOAT_EQ(page.slider.rangeLower(), 0.0f);
    EXPECT_FLOAT_EQ(page.slider.rangeUpper(), 1.0f);
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), 0.25f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 0.75f);
    EXPECT_EQ(page.eval("sliderRange.join(',') + ';' + sliderValues.join(',')").toString(),
              "0,5;0,5");
    EXPECT_EQ(page.slider.webView()->height(), 55);
    EXPECT_EQ(page.slider.webView()->width(), page.slider.width());
}
