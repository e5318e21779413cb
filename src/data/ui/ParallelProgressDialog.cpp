#include "data/ui/ParallelProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>

#include <omp.h>

#include <algorithm>
#include <limits>

namespace {

int clampToInt(uint64_t value)
{
    return static_cast<int>(std::min<uint64_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

ParallelProgressDialog::ParallelProgressDialog(uint64_t itemCount, const QString& label,
                                               QWidget* parent)
    : m_doneFlags(itemCount, 0), m_label(label)
{
    // Without a widget application (tools, benchmarks) the loop runs without a dialog.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_dialog = new QProgressDialog(parent);
    m_dialog->setMaximum(clampToInt(itemCount));
    m_dialog->setMinimum(0);
    m_dialog->setLabelText(m_label);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(150);
    // Frameless, but still a dialog window: plain widget flags would turn it into a child painted
    // into the parent, which can be neither a window nor modal.
    m_dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_dialog->update();
}

ParallelProgressDialog::~ParallelProgressDialog()
{
    m_running.store(false);
    if (!m_dialog)
        return;
    // An exception may have left the loop before close(): cancel here rather than wait for a
    // cancellation that would never come.
    if (!m_dialog->wasCanceled())
        m_dialog->cancel();
    delete m_dialog.data();
}

void ParallelProgressDialog::setItemDone(uint64_t index)
{
    if (!m_running.load(std::memory_order_relaxed))
        return;
    if (index < m_doneFlags.size() && !m_doneFlags[index]) {
        m_doneFlags[index] = 1;
        m_doneCount.fetch_add(1, std::memory_order_relaxed);
    }
    const QCoreApplication* app = QCoreApplication::instance();
    if (omp_get_thread_num() == 0 && app && QThread::currentThread() == app->thread() && m_dialog) {
        m_dialog->setValue(clampToInt(doneCount()));
        m_dialog->update();
        m_dialog->raise();
    }
}

void ParallelProgressDialog::close()
{
    if (m_dialog)
        m_dialog->cancel();
}
