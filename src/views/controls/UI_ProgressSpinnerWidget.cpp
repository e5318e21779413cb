#include "views/controls/UI_ProgressSpinnerWidget.h"

#include "views/web/WebPage.h"

#include <QWebFrame>
#include <QWebPage>

UI_ProgressSpinnerWidget::UI_ProgressSpinnerWidget(QWidget* parent) : QWebView(parent)
{
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(24, 24);
    setContentsMargins(0, 0, 0, 0);
    loadWebPage(this, QStringLiteral(":/html_ui_elements/"), QStringLiteral("spinner.html"));
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
}
