/*
 * Pushes the wait cursor on Qt's override stack and pops it again, so nested guards unwind in
 * order.
 */
#include "data/util/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

// The cast gives null without a GUI application; the answer is kept so that the destructor pops
// only what was pushed.
WaitCursor::WaitCursor() : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
{
    if (m_active)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    if (m_active)
        QGuiApplication::restoreOverrideCursor();
}
