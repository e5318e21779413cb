#include "views/web/UI_MaterialCheckBoxWidget.h"

#include "views/controls/ElidingLabel.h"
#include "views/web/WebPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

UI_MaterialCheckBoxWidget::UI_MaterialCheckBoxWidget(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QGridLayout();
    setLayout(m_layout);
    // On a narrow panel the text gives up its middle letters before the switch leaves the row.
    m_label = new ElidingLabel(QLatin1Char(' ') + text, this);
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_webView = new QWebView(this);
    m_webView->setFixedSize(36, 24);
    prepareWebView(m_webView, this);
    loadWebPage(m_webView, QStringLiteral(":/html_ui_elements/"), QStringLiteral("checkbox.html"));
    m_layout->addWidget(m_webView, 0, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_label, 0, 1, Qt::AlignHCenter);
    // As large as the switch and its text, so that it fits a row of controls.
    m_layout->setContentsMargins(0, 0, 0, 0);
}

UI_MaterialCheckBoxWidget::~UI_MaterialCheckBoxWidget()
{
    deleteWebView(m_webView, this);
    delete m_label;
    delete m_layout;
}

void UI_MaterialCheckBoxWidget::connectJs()
{
    exposeToPage(m_webView->page()->mainFrame(), this);
}

void UI_MaterialCheckBoxWidget::js_clicked()
{
    state = !state;
    emit clicked();
    emit stateChanged(state ? 1 : 0);
}
