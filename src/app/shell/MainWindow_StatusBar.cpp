// The status-bar progress bar that downloads and loading report to.
#include "app/shell/MainWindow.h"

#include "data/progress/ProgressReporter.h"

#include <QGraphicsColorizeEffect>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace {

// One fusion style for the status bar and its progress bar, kept by the window: a widget does not
// own the style it is given, and the bar is made again for every download and load.
QStyle* statusBarStyle(QObject* window)
{
    const QString name = QStringLiteral("statusBarFusionStyle");
    auto* style = window->findChild<QStyle*>(name, Qt::FindDirectChildrenOnly);
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("fusion"));
        style->setParent(window);
        style->setObjectName(name);
    }
    return style;
}

} // namespace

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
    bar->setStyle(statusBarStyle(this));

    QStatusBar* status = statusBar();
    status->setSizeGripEnabled(false);
    status->addWidget(bar, 100);
    status->setStyle(statusBarStyle(this));
    QPalette palette = status->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    status->setPalette(palette);
    status->setAutoFillBackground(true);
    m_statusProgressBar = bar;

    m_statusBarRegistration.reset();
    m_statusBarRegistration.emplace(ProgressReporter::instance(), bar);
}

void MainWindow::removeStatusProgressBar()
{
    m_statusBarRegistration.reset();
    setStatusBar(nullptr); // deletes the status bar and its progress bar
    m_statusProgressBar = nullptr;
}

void MainWindow::showStatusNote(const QString& text)
{
    QStatusBar* status = statusBar();
    status->showMessage(text, 30000);
    if (m_statusProgressBar)
        return;
    // Without a progress bar the status bar is there for the note only and goes with it, as the
    // start-up removes its own; not from inside the bar's own signal, nor once a bar moved in.
    connect(status, &QStatusBar::messageChanged, this, [this, status](const QString& message) {
        if (!message.isEmpty())
            return;
        QTimer::singleShot(0, this, [this, bar = QPointer<QStatusBar>(status)] {
            if (bar && !m_statusProgressBar && bar->currentMessage().isEmpty() &&
                statusBar() == bar)
                setStatusBar(nullptr);
        });
    });
}
