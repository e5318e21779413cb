#include "views/controls/UI_ProgressSpinnerWidget.h"

#include "views/web/WebPage.h"

#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

UI_ProgressSpinnerWidget::UI_ProgressSpinnerWidget(QWidget* parent) : QWebView(parent)
{
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(24, 24);
    setContentsMargins(0, 0, 0, 0);
    // The ring of a page that finishes loading after the view was shown or hidden follows the view.
    connect(this, &QWebView::loadFinished, this, [this] { setTurning(isVisible()); });
    loadWebPage(this, QStringLiteral(":/html_ui_elements/"), QStringLiteral("spinner.html"));
    hideScrollBars(this);
}

UI_ProgressSpinnerWidget::~UI_ProgressSpinnerWidget()
{
    // The web view's own destruction ends its page's load; this part is gone by then.
    disconnect(this, &QWebView::loadFinished, this, nullptr);
}

void UI_ProgressSpinnerWidget::showEvent(QShowEvent* event)
{
    QWebView::showEvent(event);
    setTurning(true);
}

void UI_ProgressSpinnerWidget::hideEvent(QHideEvent* event)
{
    QWebView::hideEvent(event);
    setTurning(false);
}

void UI_ProgressSpinnerWidget::setTurning(bool turning)
{
    QWebElement ring = page()->mainFrame()->findFirstElement(QStringLiteral(".spinner"));
    if (ring.isNull())
        return;
    if (turning)
        ring.addClass(QStringLiteral("turning"));
    else
        ring.removeClass(QStringLiteral("turning"));
}
