// The status-bar progress bar that downloads and loading report to.
#include "app/shell/MainWindow.h"

#include "data/progress/ProgressReporter.h"

#include <QGraphicsColorizeEffect>
#include <QPalette>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyleFactory>

void MainWindow::createStatusProgressBar()
{
    auto* effect = new QGraphicsColorizeEffect();
    effect->setColor(QColor(64, 128, 185, 255));
    effect->setStrength(1.0);
    auto* bar = new QProgressBar();
    bar->setFixedHeight(14);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    bar->setOrientation(Qt::Horizontal);
    bar->setGraphicsEffect(effect);
    bar->setStyle(QStyleFactory::create(QStringLiteral("fusion")));

    QStatusBar* status = statusBar();
    status->setSizeGripEnabled(false);
    status->addWidget(bar, 100);
    status->setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QPalette palette = status->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    status->setPalette(palette);
    status->setAutoFillBackground(true);
    m_statusProgressBar = bar;

    ProgressReporter* reporter = ProgressReporter::instance();
    if (reporter->statusBar != bar) {
        // A run that an earlier call left open on this thread (a loader that threw) cannot end
        // any more: close it instead of waiting for ever.
        if (!reporter->waitUntilIdle())
            reporter->finish();
        reporter->statusBar = bar;
    }
}

void MainWindow::removeStatusProgressBar()
{
    ProgressReporter* reporter = ProgressReporter::instance();
    if (reporter->statusBar) {
        if (!reporter->waitUntilIdle())
            reporter->finish();
        reporter->statusBar = nullptr;
    }
    setStatusBar(nullptr); // deletes the status bar and its progress bar
    m_statusProgressBar = nullptr;
}
