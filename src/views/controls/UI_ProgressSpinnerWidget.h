#pragma once
// A 24 x 24 px turning ring that a map shows at its bottom right while a computation runs; a web
// view of ":/html_ui_elements/spinner.html", a page without scripts. The ring turns only while the
// view is shown (a hidden map, or a map in a tab behind another, does not wake the page).
#include <QWebView>

class UI_ProgressSpinnerWidget : public QWebView
{
    Q_OBJECT
public:
    explicit UI_ProgressSpinnerWidget(QWidget* parent = nullptr);
    ~UI_ProgressSpinnerWidget() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setTurning(bool turning);
};
