/*
 * Shows the active colour map beside a panel of all maps, and slides the whole widget sideways to
 * open or close that panel. The parts are placed at fixed pixel positions, which fitValueLabels
 * shifts when the value labels need more room. setColormap updates the current map, the discrete
 * state and the button images, and sends neither selection signal. The click slots call it first
 * and then emit colormapSelected or discreteSelected with the stored result.
 */
#include "views/controls/UI_ColormapSelectionWidget.h"

#include "views/renderer/RendererResources.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalMapper>

#include <algorithm>

namespace {

constexpr int slideDistance = 555;
constexpr int slideDuration = 500;
constexpr int labelWidth = 30;

} // namespace

UI_ColormapSelectionWidget::UI_ColormapSelectionWidget(QWidget* parent) : QWidget(parent)
{
    initRendererResources();
    // The renderer's colour-map textures use the same index order.
    for (int i = 0; i < colormapCount; ++i)
        _colormapImages[size_t(i)] =
            QStringLiteral(":/colormaps/") + colormapName(i) + QStringLiteral("_vert");
    const QString labelRule =
        QStringLiteral("QLabel{border: none; background-color: transparent; text-align: right;}");
    _lightStyleSheet = QStringLiteral("QWidget{border: 1px solid rgba(200, 200, 200, 1.0); "
                                      "background-color: rgba(255, 255, 255, 0.02); padding: 0px; "
                                      "margin: 0px;}") +
                       labelRule + QStringLiteral("QLabel{color: black;}");
    _darkStyleSheet = QStringLiteral("QWidget{border: 1px solid rgba(35, 35, 35, 1.0); "
                                     "background-color: rgba(255, 255, 255, 0.02); padding: 0px; "
                                     "margin: 0px;}") +
                      labelRule + QStringLiteral("QLabel{color: white;}");
    // Comes last, because the buttons and panels take the image names and style sheets filled in
    // above.
    buildUi();
}

UI_ColormapSelectionWidget::~UI_ColormapSelectionWidget() = default;

// The index is not checked here, so it must be below colormapCount. Discrete maps use a second
// image whose name ends in "_vert_disc.png" instead of "_vert.png".
QString UI_ColormapSelectionWidget::buttonStyleSheet(int index, bool discrete) const
{
    return QStringLiteral("QPushButton{background-color: transparent; background-image: url(") +
           _colormapImages[size_t(index)] + (discrete ? QStringLiteral("_disc") : QString()) +
           QStringLiteral(".png);}");
}

void UI_ColormapSelectionWidget::buildUi()
{
    // The width is the sum of the left panel, spacer and right panel: 164 + 14 + 540 = 718.
    setFixedSize(718, 212);

    _leftPanel = new QWidget(this);
    _leftPanel->setFixedSize(164, 178);
    _leftPanel->move(0, 0);
    m_spacer = new QWidget(this);
    m_spacer->setFixedSize(14, 178);
    m_spacer->move(164, 0);
    _rightPanel = new QWidget(this);
    _rightPanel->setFixedSize(540, 212);
    _rightPanel->move(178, 0);
    _leftPanel->setStyleSheet(_lightStyleSheet);
    _rightPanel->setStyleSheet(_lightStyleSheet);

    _lowLabel = new QLabel(QStringLiteral("low"), _leftPanel);
    _lowLabel->setFixedWidth(labelWidth);
    _lowLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _lowLabel->move(0, 158);
    _highLabel = new QLabel(QStringLiteral("high"), _leftPanel);
    _highLabel->setFixedWidth(labelWidth);
    _highLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _highLabel->move(0, 5);

    _activeButton = new QPushButton(_leftPanel);
    _activeButton->setFixedSize(24, 168);
    _activeButton->move(35, 5);
    _activeButton->setStyleSheet(buttonStyleSheet(_currentColormap, _discrete));

    auto* mapper = new QSignalMapper(this);
    for (int i = 0; i < colormapCount; ++i) {
        auto* button = new QPushButton(_rightPanel);
        button->setFixedSize(24, 168);
        // Buttons are 24 wide with gaps of 12, so button 2 starts at 77. The panel's 540 pixels
        // hold 15 of them: the fifteenth ends at 533, and a sixteenth would start at 545.
        button->move(5 + 36 * i, 5);
        button->setStyleSheet(buttonStyleSheet(i, _discrete));
        // map() is overloaded, and the cast picks the version without arguments. The mapper then
        // turns the sending button into its index for colormapClicked.
        connect(button, &QPushButton::released, mapper,
                static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
        mapper->setMapping(button, i);
        _colormapButtons[size_t(i)] = button;
    }
    connect(_activeButton, &QPushButton::released, this,
            &UI_ColormapSelectionWidget::activeColormapClicked);
    connect(mapper, &QSignalMapper::mappedInt, this, &UI_ColormapSelectionWidget::colormapClicked);

    _discreteCheckBox =
        new UI_MaterialCheckBoxWidget(QStringLiteral("Discrete Colormap"), _rightPanel);
    _discreteCheckBox->state = false;
    emit _discreteCheckBox->qt_setState(false);
    _discreteCheckBox->move(5, 180);
    // Connected after the starting state is set, so building the widget does not report a user's
    // choice.
    connect(_discreteCheckBox, &UI_MaterialCheckBoxWidget::stateChanged, this,
            &UI_ColormapSelectionWidget::discreteColormapClicked);

    _slideAnimation = new QPropertyAnimation(this, "geometry", this);
    _slideAnimation->setDuration(slideDuration);
    _slideAnimation->setEasingCurve(QEasingCurve::InOutCubic);
}

// To be called after the label texts change. A text needing 42 pixels gives 12 extra: the widget
// grows to 730, the right panel moves to 190 and the active button to 47, which keeps its gap of 5
// from the labels. Shorter texts bring the width back, but never below labelWidth.
void UI_ColormapSelectionWidget::fitValueLabels()
{
    int needed = labelWidth;
    for (QLabel* label : {_lowLabel, _highLabel})
        needed = std::max(needed, label->fontMetrics().horizontalAdvance(label->text()) + 1);
    const int extra = needed - labelWidth;
    if (extra == m_labelExtra)
        return;
    m_labelExtra = extra;
    setFixedSize(718 + extra, 212);
    _leftPanel->setFixedSize(164 + extra, 178);
    m_spacer->move(164 + extra, 0);
    _rightPanel->move(178 + extra, 0);
    _lowLabel->setFixedWidth(needed);
    _highLabel->setFixedWidth(needed);
    _activeButton->move(35 + extra, 5);
}

// An index outside the range changes nothing, not even the discrete state.
void UI_ColormapSelectionWidget::setColormap(int index, bool discrete)
{
    if (index < 0 || index >= colormapCount)
        return;
    _currentColormap = index;
    _activeButton->setStyleSheet(buttonStyleSheet(index, discrete));
    // The panel's buttons depend only on the discrete state, so they are restyled only when it
    // changes; the active button above is updated for each valid call.
    if (discrete == _discrete)
        return;
    _discrete = discrete;
    _discreteCheckBox->state = discrete;
    emit _discreteCheckBox->qt_setState(discrete);
    for (int i = 0; i < colormapCount; ++i)
        _colormapButtons[size_t(i)]->setStyleSheet(buttonStyleSheet(i, discrete));
}

void UI_ColormapSelectionWidget::slideOpen()
{
    // Stopped first, so that the new slide starts from where the widget stands now.
    _slideAnimation->stop();
    _slideAnimation->setDuration(slideDuration);
    _slideAnimation->setStartValue(geometry());
    _slideAnimation->setEndValue(geometry().translated(-slideDistance, 0));
    _slideAnimation->start();
    _isOpen = true;
}

void UI_ColormapSelectionWidget::slideClose()
{
    _slideAnimation->stop();
    _slideAnimation->setDuration(slideDuration);
    _slideAnimation->setStartValue(geometry());
    _slideAnimation->setEndValue(geometry().translated(slideDistance, 0));
    _slideAnimation->start();
    _isOpen = false;
}

void UI_ColormapSelectionWidget::activeColormapClicked()
{
    if (_isOpen)
        slideClose();
    else
        slideOpen();
}

// The discrete state is kept, and the signal goes out before the panel starts to close.
void UI_ColormapSelectionWidget::colormapClicked(int id)
{
    setColormap(id, _discrete);
    emit colormapSelected(_currentColormap);
    slideClose();
}

// Keeps the current map and swaps its look; a nonzero state counts as checked. The panel stays as
// it is.
void UI_ColormapSelectionWidget::discreteColormapClicked(int checked)
{
    setColormap(_currentColormap, checked != 0);
    emit discreteSelected(_discrete);
}
