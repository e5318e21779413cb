#pragma once
// A scoped, frameless, window-modal progress dialog around one OpenMP loop. Every iteration calls
// setItemDone(); thread 0 (the GUI thread that forked the loop) updates the dialog, which also
// processes pending events. After the loop the owner calls close() and lets the object go.
#include "data/progress/ProgressReporter.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QWidget;

class ParallelProgressDialog final : public LoopProgress
{
public:
    ParallelProgressDialog(uint64_t itemCount, const QString& label, QWidget* parent);
    ~ParallelProgressDialog() override;
    ParallelProgressDialog(const ParallelProgressDialog&) = delete;
    ParallelProgressDialog& operator=(const ParallelProgressDialog&) = delete;

    // Marks the item done; on OpenMP thread 0 the dialog shows the number of finished items.
    void setItemDone(uint64_t index) override;
    void close() override;

    uint64_t doneCount() const { return m_doneCount.load(std::memory_order_relaxed); }
    QProgressDialog* dialog() const { return m_dialog; }

private:
    std::vector<uint8_t> m_doneFlags;
    std::atomic<uint64_t> m_doneCount{0};
    QString m_label;
    QPointer<QProgressDialog> m_dialog; // null once a deleted parent took it along
    std::atomic<bool> m_running{true};
};
