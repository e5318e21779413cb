#pragma once
// A two-handle range slider with a number field at each end, drawn by a web page
// (":/html_ui_elements/dualslider.html") so that it looks like the other web views. The host and
// the page keep their values separately: the host stores what its owner sets (clamped into the
// range) and what the page reports (as typed, unclamped).
#include <QWidget>

class QGridLayout;
class QResizeEvent;
class QWebView;

class UI_DualSliderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UI_DualSliderWidget(QWidget* parent = nullptr);
    ~UI_DualSliderWidget() override;

    // Stores the range and clamps both values into it, then sends range and values to the page.
    // Emits no valuesChanged.
    void setRange(float lower, float upper);
    // Stores the values clamped into the range and sends them to the page. Emits no valuesChanged.
    void setValues(float lower, float upper);

    float rangeLower() const { return m_rangeLower; }
    float rangeUpper() const { return m_rangeUpper; }
    float lowerValue() const { return m_lowerValue; }
    float upperValue() const { return m_upperValue; }
    QWebView* webView() const { return m_webView; }

    // The page follows the widget's width, so the widget asks for no more than its two number
    // fields and a short slider; it takes the width its layout gives it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static constexpr int narrowestWidth = 180;

signals:
    // The user moved a handle or typed a number.
    void valuesChanged(float lower, float upper);
    void qt_valuesSet(float lower, float upper);
    void qt_rangeSet(float lower, float upper);
    // The owner emits it to enable or disable the slider and both number fields.
    void qt_enable(bool enabled);

public slots:
    void connectJs();
    void resizeEvent(QResizeEvent* event) override;
    void js_debug(QString text);
    void js_valuesChanged(float lower, float upper);

private:
    void initUI();
    float clampedToRange(float value) const;

    QGridLayout* m_layout = nullptr;
    QWebView* m_webView = nullptr;
    float m_rangeLower = 0.0f;
    float m_rangeUpper = 1.0f;
    float m_lowerValue = 0.25f;
    float m_upperValue = 0.75f;
};
