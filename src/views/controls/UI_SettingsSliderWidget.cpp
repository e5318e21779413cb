/*
 * Builds the sliding strip and moves it between three resting places: fully up, lifted by the
 * handle's height, or just below the parent's bottom edge. Moves go through animateTo, which
 * drives one geometry animation, while `open` and `handleShown` record the place being headed for.
 * fitToParent must have supplied the parent's size before a move has a meaningful target. The
 * settings dock is made on first use from the pages registered until then; later pages go straight
 * into it.
 */
#include "views/controls/UI_SettingsSliderWidget.h"

#include "panels/docks/UI_DockableContainerWidget.h"
#include "views/controls/ViewControlResources.h"

#include <QApplication>
#include <QGridLayout>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

QString buttonStyle(const char* icon)
{
    return QStringLiteral("background-color: transparent; background-image: url(:/Icons/%1); "
                          "background-repeat: none; border: none;")
        .arg(QLatin1String(icon));
}

} // namespace

UI_SettingsSliderWidget::UI_SettingsSliderWidget(QWidget* parent)
    : QWidget(parent), repaintTarget(parent)
{
    initViewControlResources();
    setMinimumHeight(panelHeight);
    setMaximumHeight(panelHeight);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(QColor(0, 0, 0, 190)));
    setPalette(palette);
    setAutoFillBackground(true);
    // Clicks and drags on the strip, on a control or between them, are the strip's own: none
    // reaches the map below it.
    setAttribute(Qt::WA_NoMousePropagation);

    geometryAnimation = new QPropertyAnimation(this, "geometry", this);
    geometryAnimation->setDuration(500);
    geometryAnimation->setEasingCurve(QEasingCurve::InOutCubic);

    panelGrid = new QGridLayout(this);
    panelGrid->setSpacing(0);
    panelGrid->setContentsMargins(0, 0, 0, 0);
    auto* buttonGrid = new QGridLayout();
    buttonGrid->setContentsMargins(10, 10, 10, 10);
    buttonGrid->setSpacing(10);

    cameraButton = new QPushButton(this);
    cameraButton->setFixedSize(24, 24);
    cameraButton->setStyleSheet(buttonStyle("cameraBt"));
    buttonGrid->addWidget(cameraButton, 1, 0, Qt::AlignRight | Qt::AlignTop);
    connect(cameraButton, &QPushButton::clicked, this,
            &UI_SettingsSliderWidget::screenshotButtonPressed);

    optionsButton = new QPushButton(this);
    optionsButton->setFixedSize(24, 24);
    optionsButton->setStyleSheet(buttonStyle("optionsBt"));
    buttonGrid->addWidget(optionsButton, 0, 0, Qt::AlignRight | Qt::AlignTop);
    connect(optionsButton, &QPushButton::clicked, this, &UI_SettingsSliderWidget::openOptions);

    panelGrid->addLayout(buttonGrid, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);

    handleButton = new QPushButton(this);
    handleButton->setFixedSize(100, handleHeight);
    openArrowStyle = buttonStyle("openArrow");
    closeArrowStyle = buttonStyle("closeArrow");
    // The strip starts open, so the handle starts with the closing arrow; later changes come from
    // toggleHandleStyle.
    handleButton->setStyleSheet(closeArrowStyle);
    panelGrid->addWidget(handleButton, 0, 1, Qt::AlignHCenter);
    connect(handleButton, &QPushButton::clicked, this, &UI_SettingsSliderWidget::toggle);

    // 15 for the handle row and 95 for the controls add up to the usual 110 pixels.
    panelGrid->setRowStretch(0, 15);
    panelGrid->setRowStretch(1, 95);
    const int stretches[3] = {1, 8, 1};
    for (int c = 0; c < 3; ++c) {
        panelGrid->setColumnStretch(c, stretches[c]);
        panelGrid->setColumnMinimumWidth(c, 100);
    }

    // The arrow changes when a move has run to its end. A move stopped midway by a new request
    // does not emit finished, so the arrow waits for the move that replaces it.
    connect(geometryAnimation, &QPropertyAnimation::finished, this,
            &UI_SettingsSliderWidget::toggleHandleStyle);
    if (repaintTarget)
        connect(geometryAnimation, &QPropertyAnimation::finished, repaintTarget,
                QOverload<>::of(&QWidget::update));
}

UI_SettingsSliderWidget::~UI_SettingsSliderWidget()
{
    delete settingsDock;
}

void UI_SettingsSliderWidget::fitToParent(QSize size)
{
    // Stored before the width changes: a new width can raise a resize event in which a derived
    // panel calls setPanelHeight, and that works from parentHeight. In a parent 600 high, an open
    // strip of 110 sits at y 490 and a closed one at 600.
    parentWidth = size.width();
    parentHeight = size.height();
    move(0, open ? parentHeight - height() : parentHeight);
    setFixedWidth(parentWidth);
}

void UI_SettingsSliderWidget::setPanelHeight(int height)
{
    if (height == panelHeight)
        return;
    panelHeight = height;
    setFixedHeight(height);
    // Below zero, fitToParent has not run yet and there is no edge to align to; the first fit
    // places the strip.
    if (parentHeight < 0)
        return;
    // The strip keeps its place along the bottom edge: open, lifted to the handle, or closed.
    geometryAnimation->stop();
    // The stopped move was heading for a rectangle of the old height. Growing from 110 to 145 in a
    // parent 600 high puts an open strip at 455, a lifted one at 585 and a closed one at 600.
    int y = parentHeight;
    if (open)
        y = parentHeight - height;
    else if (handleShown)
        y = parentHeight - handleHeight;
    move(x(), y);
}

void UI_SettingsSliderWidget::animateTo(int duration, int y)
{
    // One animation: a request while it runs retargets it instead of queueing another.
    geometryAnimation->stop();
    geometryAnimation->setDuration(duration);
    // Starting from the present geometry makes a reversed move turn round where it is instead of
    // jumping.
    geometryAnimation->setStartValue(geometry());
    geometryAnimation->setEndValue(QRect(x(), y, width(), panelHeight));
    geometryAnimation->start();
}

void UI_SettingsSliderWidget::showHandle()
{
    // The second test keeps repeated calls from restarting the 300 ms lift.
    if (open || handleShown)
        return;
    animateTo(300, parentHeight - handleHeight);
    handleShown = true;
}

void UI_SettingsSliderWidget::hideHandle()
{
    if (open || !handleShown)
        return;
    animateTo(300, parentHeight);
    handleShown = false;
}

void UI_SettingsSliderWidget::slideUp()
{
    animateTo(500, parentHeight - panelHeight);
    // Set as the move starts, so a click on the handle while it runs reverses it, and
    // toggleHandleStyle finds the final state at its end.
    open = true;
}

void UI_SettingsSliderWidget::slideDown()
{
    animateTo(500, parentHeight);
    open = false;
}

void UI_SettingsSliderWidget::toggle()
{
    if (open)
        slideDown();
    else
        slideUp();
}

void UI_SettingsSliderWidget::toggleHandleStyle()
{
    handleButton->setStyleSheet(open ? closeArrowStyle : openArrowStyle);
}

UI_DockableContainerWidget* UI_SettingsSliderWidget::extendedSettingsDock()
{
    if (settingsDock)
        return settingsDock;
    // The active window may be absent or of another kind; the cast then yields null and the dock
    // joins no dock area.
    auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
    settingsDock = new UI_DockableContainerWidget(window);
    settingsDock->setWindowTitle(QStringLiteral("Extended Settings"));
    for (int i = 0; i < optionWidgets.size(); ++i)
        settingsDock->addTab(optionWidgets[i], optionTitles[i]);
    if (window) {
        // Joined to a dock area first and then floated, so the window manages the dock although it
        // appears on its own. It stays hidden until openOptions asks for it.
        window->addDockWidget(Qt::RightDockWidgetArea, settingsDock);
        settingsDock->setFloating(true);
        settingsDock->setVisibilityRequested(false);
        settingsDock->hide();
    }
    return settingsDock;
}

void UI_SettingsSliderWidget::openOptions()
{
    UI_DockableContainerWidget* dock = extendedSettingsDock();
    // Flips the requested state rather than testing isVisible(), and records the new wish before
    // acting on it.
    const bool show = !dock->visibilityRequested();
    dock->setVisibilityRequested(show);
    dock->setVisible(show);
}

void UI_SettingsSliderWidget::openScreenshotDialog()
{
    emit screenshotButtonPressed();
}

void UI_SettingsSliderWidget::addOptionsWidget(QWidget* widget, const QString& title)
{
    // The two lists run in parallel: entry i of one titles entry i of the other. They keep the
    // pages registered before the dock exists, in the order of its tabs.
    optionWidgets.append(widget);
    optionTitles.append(title);
    if (settingsDock)
        settingsDock->addTab(widget, title);
}
