/*
 * Stacks a header line above one body widget and shows or hides that body. A click travels from
 * the header's headerClicked signal into hideBody(), which stores the state in the header's hidden
 * flag, swaps the arrow and toggles the body. The flag is the only record of the state, so
 * setBody() consults it when a new body arrives.
 */
#include "panels/docks/UI_ExpanderWidget.h"

#include "panels/docks/UI_ExpanderWidgetHeader.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>

UI_ExpanderWidget::UI_ExpanderWidget(QWidget* parent, bool expanded, bool resizeParent)
    : QWidget(parent), m_resizeTarget(parent), m_resizeParent(resizeParent)
{
    setObjectName(QStringLiteral("UI_ExpanderWidget"));
    m_layout = new QGridLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_header = new UI_ExpanderWidgetHeader(this);
    m_header->setAutoFillBackground(true);
    m_layout->addWidget(m_header, 0, 0);
    connect(m_header, &UI_ExpanderWidgetHeader::headerClicked, this, &UI_ExpanderWidget::hideBody);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#UI_ExpanderWidget {border: 1px solid #B9B9B9;}"));
    // Sent through the connection made above, so it must come after it; no body exists yet, so
    // only the flag and the arrow change.
    if (!expanded)
        emit m_header->headerClicked(true);
}

void UI_ExpanderWidget::setTitle(const QString& text)
{
    m_header->title->setText(text);
}

void UI_ExpanderWidget::setBody(QWidget* body)
{
    if (m_body)
        m_layout->removeWidget(m_body);
    m_body = body;
    if (!m_body)
        return;
    m_layout->addWidget(m_body, 1, 0);
    if (m_header->hidden)
        m_body->hide();
}

bool UI_ExpanderWidget::isCollapsed() const
{
    return m_header->hidden;
}

void UI_ExpanderWidget::hideBody(bool hide)
{
    m_header->hidden = hide;
    m_header->arrow->setStyleSheet(m_header->arrowStyleSheets[hide ? 0 : 1]);
    if (!m_body)
        return;
    m_body->setVisible(!hide);
    if (!m_resizeParent || !m_resizeTarget)
        return;
    // Lets pending layout events run before the size hint is taken; other queued events are
    // handled here too.
    QCoreApplication::processEvents();
    if (m_resizeTarget->layout())
        m_resizeTarget->layout()->activate();
    m_resizeTarget->resize(m_resizeTarget->sizeHint());
}
