/*
 * Holds a range and two values in C++ and mirrors them to a slider page shown in a QWebView.
 * Values set by the owner are clamped, stored and sent to the page through the qt_ signals. Values
 * reported by the page arrive in js_valuesChanged, which stores them and passes them on to the
 * owner. The page follows the widget's width on every resize, while its height stays fixed.
 */
#include "views/web/UI_DualSliderWidget.h"

#include "views/web/WebPage.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

UI_DualSliderWidget::UI_DualSliderWidget(QWidget* parent) : QWidget(parent)
{
    initUI();
}

UI_DualSliderWidget::~UI_DualSliderWidget()
{
    // The view goes first, while this object is still whole. Deleting it also takes it out of the
    // widget's child list, so QWidget's destructor does not delete it again.
    deleteWebView(m_webView, this);
    delete m_layout;
}

void UI_DualSliderWidget::initUI()
{
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QGridLayout();
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The view's fixed width would otherwise become the widget's minimum, so that a slider once
    // wide could never be made narrower again.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(m_layout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_webView = new QWebView(this);
    m_webView->setFixedHeight(55);
    m_webView->setFixedWidth(width());
    // Must come before loadWebPage: the connection to connectJs() has to exist when the load
    // clears the window object, or the page's scripts would run without "Qt".
    prepareWebView(m_webView, this);
    loadWebPage(m_webView, QStringLiteral(":/html_ui_elements/"),
                QStringLiteral("dualslider.html"));
    m_layout->addWidget(m_webView, 0, 0, Qt::AlignHCenter);
}

QSize UI_DualSliderWidget::sizeHint() const
{
    return minimumSizeHint();
}

QSize UI_DualSliderWidget::minimumSizeHint() const
{
    // The fallback equals the view's fixed height, so the hint is the same before and after the
    // view exists.
    return QSize(narrowestWidth, m_webView ? m_webView->height() : 55);
}

void UI_DualSliderWidget::setRange(float lower, float upper)
{
    m_rangeLower = lower;
    m_rangeUpper = upper;
    // The new bounds are already stored here, so the old values are clamped into the new range:
    // 0.25 and 0.75 become 0.25 and 0.5 after setRange(0, 0.5). The range is sent before the
    // values, so the page knows the bounds when the values arrive.
    m_lowerValue = clampedToRange(m_lowerValue);
    m_upperValue = clampedToRange(m_upperValue);
    emit qt_rangeSet(m_rangeLower, m_rangeUpper);
    emit qt_valuesSet(m_lowerValue, m_upperValue);
}

void UI_DualSliderWidget::setValues(float lower, float upper)
{
    m_lowerValue = clampedToRange(lower);
    m_upperValue = clampedToRange(upper);
    emit qt_valuesSet(m_lowerValue, m_upperValue);
}

float UI_DualSliderWidget::clampedToRange(float value) const
{
    // Both values are clamped against both bounds: a value left outside a narrowed range would put
    // the lower handle above the upper one.
    return std::min(std::max(value, m_rangeLower), m_rangeUpper);
}

void UI_DualSliderWidget::connectJs()
{
    exposeToPage(m_webView->page()->mainFrame(), this);
}

void UI_DualSliderWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A fixed-width view is not stretched by the layout, so its width is set again on each resize.
    m_webView->setFixedWidth(width());
}

void UI_DualSliderWidget::js_debug(QString text)
{
    writePageDebugLine(text);
}

void UI_DualSliderWidget::js_valuesChanged(float lower, float upper)
{
    m_lowerValue = lower;
    m_upperValue = upper;
    emit valuesChanged(lower, upper);
}
