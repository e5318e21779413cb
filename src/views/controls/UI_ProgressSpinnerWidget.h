#pragma once
// A 24 x 24 px turning ring that a map shows at its bottom right while a computation runs; a web
// view of ":/html_ui_elements/spinner.html", a page without scripts.
#include <QWebView>

class UI_ProgressSpinnerWidget : public QWebView
{
    Q_OBJECT
public:
    explicit UI_ProgressSpinnerWidget(QWidget* parent = nullptr);
};
