#include "views/web/UI_MaterialCheckBoxWidget.h"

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
    m_label = new QLabel(QLatin1Char(' ') + text, this);
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_webView = new QWebView(this);
    m_webView->setFixedSize(36, 24);
    prepareWebView(m_webView, this);
    loadWebPage(m_webView, QStringLiteral(":/html_ui_elements/"), QStringLiteral("checkbox.html"));
    m_layout->addWidget(m_webView, 0, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_label, 0, 1, Qt::AlignHCenter);
    // As high as the switch itself, so that it fits a row of controls.
    const QMargins margins = m_layout->contentsMargins();
    m_layout->setContentsMargins(margins.left(), 0, margins.right(), 0);
}

UI_MaterialCheckBoxWidget::~UI_MaterialCheckBoxWidget()
{
    delete m_webView;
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
