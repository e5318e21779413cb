#pragma once
// An on/off switch with a text label; the switch is a Material Design Lite control on a web page
// (":/html_ui_elements/checkbox.html"). The state flips only on clicks in the page: an owner that
// shows another state writes `state` and emits qt_setState with the same value.
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QWebView;

class UI_MaterialCheckBoxWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UI_MaterialCheckBoxWidget(const QString& text, QWidget* parent = nullptr);
    ~UI_MaterialCheckBoxWidget() override;

    QLabel* label() const { return m_label; }
    QWebView* webView() const { return m_webView; }

signals:
    void clicked();
    // 1 for on, 0 for off.
    void stateChanged(int state);
    void qt_setState(bool state);

public slots:
    void connectJs();
    void js_clicked();

private:
    QGridLayout* m_layout = nullptr;
    QWebView* m_webView = nullptr;
    QLabel* m_label = nullptr;

public:
    // Owners write it directly, together with qt_setState.
    bool state = false;
};
