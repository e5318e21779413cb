/*
 * Checks a two-handled slider widget together with the web page that draws it, comparing the
 * widget's values with the page's after each change. Values set from C++ are clamped, announced
 * through qt_rangeSet and qt_valuesSet, and shown by the page. Edits made in the page, by dragging
 * or typing, travel the other way and come out as valuesChanged, which the setters leave silent.
 * Each test makes its own widget and has to wait until the page has built its slider before it can
 * read or drag anything.
 */
#include "views/web/UI_DualSliderWidget.h"

#include "WebViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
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
        EXPECT_TRUE(webtest::waitForPage(view(), kPage));
        // A loaded page need not have its slider yet, so the script object itself is awaited too.
        // The typeof test comes first because reading an undeclared variable would throw.
        EXPECT_TRUE(webtest::waitFor(view(), "typeof sliderElement !== 'undefined' && "
                                             "sliderElement.noUiSlider !== undefined"));
    }
    QWebView* view() { return slider.webView(); }
    QVariant eval(const QString& script) { return webtest::eval(view(), script); }
    // Puts range, values and the two number fields into one string, such as "2,8;3,7.5;3,7.5", so
    // that one comparison also shows whether the fields agree with the slider's values.
    QString pageState()
    {
        return eval("sliderRange.join(',') + ';' + sliderValues.join(',') + ';' + "
                    "lowerField.value + ',' + upperField.value")
            .toString();
    }
    // The centre of a slider handle (0 lower, 1 upper) in view coordinates.
    QPoint handleCentre(int handle)
    {
        // The rectangle is measured from the viewport's corner, which lets it serve as a mouse
        // position in the view. If the script returns no list, the result is (0, 0).
        const QVariantList box =
            eval(QStringLiteral("(function () { var r = sliderElement.querySelectorAll("
                                "'.noUi-handle')[%1].getBoundingClientRect();"
                                "return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                     .arg(handle))
                .toList();
        return QPoint(int(box.value(0).toDouble()), int(box.value(1).toDouble()));
    }

    // Declared before the slider, so it exists before the widget's page can start loading and is
    // destroyed after it.
    webtest::PageLogCollector log;
    UI_DualSliderWidget slider;
};

// Reads the two float arguments of the i-th recorded emission, lower first; it serves all three
// signals the tests spy on.
std::pair<float, float> values(const QSignalSpy& spy, int i)
{
    return {spy.at(i).at(0).toFloat(), spy.at(i).at(1).toFloat()};
}

} // namespace

TEST(UI_DualSliderWidgetTest, StartsWithItsRangeAndValuesAndThePageWithItsOwn)
{
    DualSliderPage page;
    EXPECT_FLOAT_EQ(page.slider.rangeLower(), 0.0f);
    EXPECT_FLOAT_EQ(page.slider.rangeUpper(), 1.0f);
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), 0.25f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 0.75f);
    // The page starts with 0 to 5 while the widget holds 0 to 1 and 0.25 to 0.75. The two agree
    // only once a setter has been called.
    EXPECT_EQ(page.pageState(), "0,5;0,5;0,5");
    EXPECT_EQ(page.view()->height(), 55);
    EXPECT_EQ(page.view()->width(), page.slider.width());
    EXPECT_EQ(webtest::count(page.view(), "#lowerspinbox[type=number][step='0.1']"), 1);
    EXPECT_EQ(webtest::count(page.view(), "#slider.slider.uiItem"), 1);
    EXPECT_EQ(webtest::count(page.view(), "#upperspinbox"), 1);
    // Pips at 0, 25, 50, 75 and 100 per cent, labelled with two decimals.
    EXPECT_EQ(page.eval("Array.prototype.map.call(sliderElement.querySelectorAll("
                        "'.noUi-value'), function (e) { return e.textContent; }).join(' ')")
                  .toString(),
              "0.00 1.25 2.50 3.75 5.00");
    EXPECT_TRUE(page.log.errors().isEmpty()) << page.log.errors().join('\n').toStdString();
}

TEST(UI_DualSliderWidgetTest, SetRangeClampsBothValuesIntoTheNewRangeAndTellsThePage)
{
    DualSliderPage page;
    QSignalSpy changed(&page.slider, &UI_DualSliderWidget::valuesChanged);
    QSignalSpy rangeSet(&page.slider, &UI_DualSliderWidget::qt_rangeSet);
    QSignalSpy valuesSet(&page.slider, &UI_DualSliderWidget::qt_valuesSet);

    page.slider.setRange(2.0f, 8.0f);
    // The starting values 0.25 and 0.75 both lie below the new range, so both end at 2 and the
    // handles coincide.
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), 2.0f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 2.0f);
    ASSERT_EQ(rangeSet.count(), 1);
    EXPECT_EQ(values(rangeSet, 0), std::make_pair(2.0f, 8.0f));
    // Setting a range also sends the clamped values, once, so the page never has to clamp for
    // itself here.
    ASSERT_EQ(valuesSet.count(), 1);
    EXPECT_EQ(values(valuesSet, 0), std::make_pair(2.0f, 2.0f));
    EXPECT_EQ(page.pageState(), "2,8;2,2;2,2");

    page.slider.setValues(3.0f, 7.5f);
    // Now each value is clamped from its own side: 3 rises to 4 and 7.5 falls to 6.
    page.slider.setRange(4.0f, 6.0f);
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), 4.0f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 6.0f);
    EXPECT_EQ(page.pageState(), "4,6;4,6;4,6");
    EXPECT_EQ(changed.count(), 0);
}

TEST(UI_DualSliderWidgetTest, SetValuesClampsIntoTheRangeAndThePageRoundsToTwoDecimals)
{
    DualSliderPage page;
    QSignalSpy changed(&page.slider, &UI_DualSliderWidget::valuesChanged);
    QSignalSpy valuesSet(&page.slider, &UI_DualSliderWidget::qt_valuesSet);
    page.slider.setRange(0.0f, 20.0f);
    page.slider.setValues(-1.0f, 30.0f);
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), 0.0f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 20.0f);
    // The last emission is read because setRange above has already sent one of its own.
    EXPECT_EQ(values(valuesSet, valuesSet.count() - 1), std::make_pair(0.0f, 20.0f));
    EXPECT_EQ(page.pageState(), "0,20;0,20;0,20");

    page.slider.setValues(1.23456f, 9.8765f);
    // The rounded numbers stay in the page: with no valuesChanged, they do not come back to the
    // widget as if a user had entered them.
    EXPECT_EQ(page.pageState(), "0,20;1.23,9.88;1.23,9.88");
    EXPECT_EQ(changed.count(), 0);
}

TEST(UI_DualSliderWidgetTest, DraggingAHandleReportsBothValuesAtEveryStep)
{
    DualSliderPage page;
    page.slider.setRange(0.0f, 10.0f);
    page.slider.setValues(2.0f, 8.0f);
    QSignalSpy changed(&page.slider, &UI_DualSliderWidget::valuesChanged);

    // Taken after setValues, since that call moves the handle.
    const QPoint start = page.handleCentre(1);
    QTest::mousePress(page.view(), Qt::LeftButton, {}, start);
    // QTest::mouseMove sends no pressed buttons, which ends a drag; a move with the button held.
    for (int step = 1; step <= 3; ++step) {
        // Positions are counted from the start of the drag: 15, 30 and 45 pixels to the left.
        const QPoint position = start - QPoint(15 * step, 0);
        QMouseEvent move(QEvent::MouseMove, position, page.view()->mapToGlobal(position),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so an event on the stack is fine here.
        QApplication::sendEvent(page.view(), &move);
    }
    // Released where the last move ended, so letting go adds no fourth change.
    QTest::mouseRelease(page.view(), Qt::LeftButton, {}, start - QPoint(45, 0));

    ASSERT_EQ(changed.count(), 3);
    float previous = 8.0f;
    for (int i = 0; i < changed.count(); ++i) {
        const auto [lower, upper] = values(changed, i);
        EXPECT_FLOAT_EQ(lower, 2.0f);
        // Strictly less, so a move that reported the same value again would fail.
        EXPECT_LT(upper, previous);
        previous = upper;
    }
    EXPECT_FLOAT_EQ(page.slider.upperValue(), previous);
    // The field's decimal text is read as a double and compared with a float, so a small tolerance
    // is needed.
    EXPECT_NEAR(page.eval("Number(upperField.value)").toDouble(), previous, 1e-4);
}

TEST(UI_DualSliderWidgetTest, TypedNumbersAreReportedUnclamped)
{
    DualSliderPage page;
    page.slider.setRange(1.0f, 4.0f);
    page.slider.setValues(1.5f, 3.5f);
    QSignalSpy changed(&page.slider, &UI_DualSliderWidget::valuesChanged);

    // Assigning value from a script fires no change event, so the handler is called directly.
    page.eval("lowerField.value = '-3.5'; lowerField.onchange();");
    page.eval("upperField.value = '12'; upperField.onchange();");
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(values(changed, 0), std::make_pair(-3.5f, 3.5f));
    // The second report still carries the -3.5 typed before, although it lies below the range's
    // lower end of 1.
    EXPECT_EQ(values(changed, 1), std::make_pair(-3.5f, 12.0f));
    EXPECT_FLOAT_EQ(page.slider.lowerValue(), -3.5f);
    EXPECT_FLOAT_EQ(page.slider.upperValue(), 12.0f);
    EXPECT_EQ(page.pageState(), "1,4;-3.5,12;-3.5,12");
    // The slider itself keeps the page's range.
    EXPECT_EQ(
        page.eval("var r = sliderElement.noUiSlider.options.range; r.min + ',' + r.max").toString(),
        "1,4");
}

// A range of one value (a marker whose cells all hold it) still gives a slider to drag.
TEST(UI_DualSliderWidgetTest, AnEmptyRangeStillBuildsTheSlider)
{
    DualSliderPage page;
    page.slider.setRange(0.0f, 10.0f);
    page.slider.setValues(2.0f, 2.0f);
    // noUiSlider refuses a range whose ends are equal, so this call would leave no slider if the
    // range were passed on as it is.
    page.slider.setRange(2.0f, 2.0f);
    EXPECT_TRUE(page.log.errors().isEmpty()) << page.log.errors().join('\n').toStdString();
    ASSERT_TRUE(page.eval("sliderElement.noUiSlider !== undefined").toBool());
    // The slider is given 2 to 3, one unit of room, while the page's own range below stays 2 to 2.
    EXPECT_EQ(
        page.eval("var r = sliderElement.noUiSlider.options.range; r.min + ',' + r.max").toString(),
        "2,3");
    EXPECT_EQ(page.pageState(), "2,2;2,2;2,2");
}

TEST(UI_DualSliderWidgetTest, DisablingLastsThroughRebuilds)
{
    DualSliderPage page;
    const QString disabled =
        "[sliderElement.hasAttribute('disabled'), lowerField.disabled, upperField.disabled]"
        ".join(',')";
    emit page.slider.qt_enable(false);
    EXPECT_EQ(page.eval(disabled).toString(), "true,true,true");
    // A new range rebuilds the slider element's contents, and the disabled state has to survive
    // that until it is lifted explicitly.
    page.slider.setRange(0.0f, 3.0f);
    EXPECT_EQ(page.eval(disabled).toString(), "true,true,true");
    emit page.slider.qt_enable(true);
    EXPECT_EQ(page.eval(disabled).toString(), "false,false,false");
}
