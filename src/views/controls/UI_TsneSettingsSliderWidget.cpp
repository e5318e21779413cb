/*
 * Fills the strip with the controls that suit its analysis: the constructor classifies the
 * analysis once and builds one of three layouts from shared building steps. User input then leaves
 * as parent* signals, with slider integers scaled to the units sent out. On a resize,
 * fitContentToWidth shares out the columns, lowers the controls' minimum widths, lets the rows
 * wrap and makes the strip as high as they need. The marker and meta-data lists start empty and
 * are filled by the update methods. Without an analysis no controls exist, which is why many
 * methods test their pointers.
 */
#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "data/model/MetaDataCategory.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/controls/ElidingLabel.h"
#include "views/controls/WrappingRowLayout.h"
#include "views/renderer/WQM_PointRenderer.h"
#include "views/web/UI_DualSliderWidget.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kTextStyle = "QRadioButton{color: white;}QLabel{color: white;}"
                               "QCheckBox{color: white;}QGroupBox{color: white;}";

// The stored point-style value of `key` in "sliderSettings", or `fallback`.
int sliderSetting(const char* key, int fallback)
{
    // The fallback covers three cases: no settings store, a missing key, and a stored text that is
    // not a number.
    QSettings* ini = iniSettings(false);
    if (!ini)
        return fallback;
    ini->beginGroup(QStringLiteral("sliderSettings"));
    const QVariant value = ini->value(QLatin1String(key));
    // Closes the group again, since the settings object comes from elsewhere and would otherwise
    // resolve later keys inside "sliderSettings".
    ini->endGroup();
    bool ok = false;
    const int number = value.toInt(&ok);
    return value.isValid() && ok ? number : fallback;
}

// A point-style slider narrower than this no longer reads as a slider.
const int kSliderMinimumWidth = 60;
// The side columns of a narrow strip: the camera button with its margins, which also holds the
// run buttons.
const int kNarrowestSideColumn = 44;
// The height of the strip below its handle row, as the strip is built.
const int kContentHeight = 95;
// The run and restart buttons' side.
const int kRunButtonSide = 35;

QSlider* horizontalSlider(QWidget* parent, int minimum, int maximum, int value)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // The range comes before the value because setValue clamps to the current range, by default 0
    // to 99: a point size of 110 would become 99. A stored value outside the range ends at the
    // nearer limit.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setMinimumWidth(kSliderMinimumWidth);
    return slider;
}

} // namespace

UI_TsneSettingsSliderWidget::UI_TsneSettingsSliderWidget(WQM_Analysis* analysis, int sigmaStep,
                                                         QWidget* parent)
    : UI_SettingsSliderWidget(parent), analysis(analysis), sigmaStep(sigmaStep)
{
    // Leaves a bare strip with its camera, options and handle buttons.
    if (!analysis)
        return;
    m_kind = analysisKind();
    switch (m_kind) {
    case BuiltInMapKind:
        buildDemoMapLayout();
        break;
    case PlotKind:
        buildPlotLayout();
        break;
    default:
        buildMapLayout();
        break;
    }
    // The strip's own buttons stay on top of the controls, whatever the width.
    cameraButton->raise();
    optionsButton->raise();
    handleButton->raise();
}

int UI_TsneSettingsSliderWidget::analysisKind() const
{
    // The level separates the two kinds of t-SNE map: zero and up gives the built-in layout, a
    // negative one the plain layout. A plot gets its own layout only in the comparison view; a
    // null or other analysis counts as a plain map.
    if (const auto* tsne = dynamic_cast<const WQM_TsneAnalysis*>(analysis))
        return tsne->level >= 0 ? BuiltInMapKind : PlainMapKind;
    if (const auto* plot = dynamic_cast<const WQM_2DPlotAnalysis*>(analysis))
        return plot->comparisonView ? PlotKind : PlainMapKind;
    return PlainMapKind;
}

void UI_TsneSettingsSliderWidget::applyTextStyle(QWidget* widget)
{
    widget->setStyleSheet(QString::fromLatin1(kTextStyle));
}

void UI_TsneSettingsSliderWidget::buildPointStyleRow(WrappingRowLayout* row, QWidget* owner)
{
    // Sliders hold integers and the signals carry scaled values: size 110 becomes 0.011, opacity
    // 60 becomes 0.6 and halo 40 becomes 0.4. The defaults apply when "sliderSettings" has no
    // usable entry.
    pointSizeSlider = horizontalSlider(owner, 50, 200, sliderSetting("pointSize", 110));
    pointOpacitySlider = horizontalSlider(owner, 20, 100, sliderSetting("pointOpacity", 60));
    auto* halo = horizontalSlider(owner, 10, 50, sliderSetting("haloSize", 40));
    haloSlider = halo;
    const std::pair<const char*, QSlider*> row3[3] = {{"Point Size", pointSizeSlider},
                                                      {"Point Opacity", pointOpacitySlider},
                                                      {"Halo Size", halo}};
    // Each label stays with its slider when the row wraps.
    for (const auto& [label, slider] : row3)
        row->addGroup({new ElidingLabel(QLatin1String(label), owner), slider});
    emit parentSetpointSize(float(pointSizeSlider->value() * 0.0001));
    emit parentSetpointOpacity(float(pointOpacitySlider->value() * 0.01));
    setpointHaloSize(halo->value());
    connect(pointSizeSlider, &QSlider::valueChanged, this,
            &UI_TsneSettingsSliderWidget::setpointSize);
    connect(pointOpacitySlider, &QSlider::valueChanged, this,
            &UI_TsneSettingsSliderWidget::setpointOpacity);
    connect(halo, &QSlider::valueChanged, this, &UI_TsneSettingsSliderWidget::setpointHaloSize);
}

void UI_TsneSettingsSliderWidget::keepMinimumWidth(QWidget* control, int width)
{
    // Records the control for fitContentToWidth, which may lower its minimum in a narrow strip and
    // restore it in a wide one. A width of zero or less means that the control's own minimum size
    // hint is looked up at each fit.
    m_minimumWidths.emplace_back(control, width);
    if (width > 0)
        control->setMinimumWidth(width);
}

void UI_TsneSettingsSliderWidget::buildEmphasisSwitch()
{
    // The setting changes the caption alone; either way the switch starts off and works through
    // darkModeChecked.
    const bool hide = sliderSetting("hideSelection", 0) != 0;
    emphasisSwitch = new UI_MaterialCheckBoxWidget(
        hide ? QStringLiteral("Hide Selection") : QStringLiteral("Focus Selection"), this);
    emphasisSwitch->state = false;
    emit emphasisSwitch->qt_setState(false);
    connect(emphasisSwitch, &UI_MaterialCheckBoxWidget::stateChanged, this,
            &UI_TsneSettingsSliderWidget::darkModeChecked);
}

void UI_TsneSettingsSliderWidget::buildMarkerCombo()
{
    markerCombo = new QComboBox(contentArea);
    markerCombo->setEditable(true);
    auto* completer = new QCompleter(WQM_DataManager::instance()->dimensionNames, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    markerCombo->setCompleter(completer);
    // The field shows a chosen name from its start: a new text leaves the cursor at its end,
    // which shows a name longer than the field only by its last letters.
    const auto showNameStart = [this] {
        if (QLineEdit* field = markerCombo->lineEdit())
            field->setCursorPosition(0);
    };
    // Two ways lead to a marker: a change of the combo's entry goes by index to setMarker, a pick
    // from the completer's popup goes by name to selectMarker. Both put the cursor back to the
    // start of the name.
    connect(markerCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, showNameStart](int index) {
                setMarker(index);
                showNameStart();
            });
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            [this, showNameStart](const QString& name) {
                selectMarker(name);
                showNameStart();
            });
}

void UI_TsneSettingsSliderWidget::buildMetaDataCombo()
{
    metaDataCombo = new QComboBox(contentArea);
    // The combo shows this model directly, so updateMetaDataComboBox changes the list by refilling
    // the model.
    if (!metaDataModel)
        metaDataModel = new QStandardItemModel(this);
    metaDataCombo->setModel(metaDataModel);
    connect(metaDataCombo, &QComboBox::currentTextChanged, this,
            &UI_TsneSettingsSliderWidget::selectMetaData);
}

void UI_TsneSettingsSliderWidget::buildRunButtons()
{
    restartIcon = QIcon(QStringLiteral(":/Icons/replayBt"));
    runIcon = QIcon(QStringLiteral(":/Icons/runBt"));
    pauseIcon = QIcon(QStringLiteral(":/Icons/pauseBt"));
    auto makeButton = [this](const QIcon& icon) {
        auto* button = new QPushButton(buttonColumn);
        button->setStyleSheet(QStringLiteral("background-color: transparent; border: none;"));
        button->setFixedSize(kRunButtonSide, kRunButtonSide);
        button->setIconSize(QSize(kRunButtonSide, kRunButtonSide));
        button->setIcon(icon);
        return button;
    };
    restartButton = makeButton(restartIcon);
    // Restart is disabled at first in every layout that has these buttons; run is enabled at once
    // for the built-in map alone. The buttons are children of buttonColumn, so
    // buildContentAreaAndButtonColumn has to run before this method.
    restartButton->setEnabled(false);
    runButton = makeButton(runIcon);
    runButton->setEnabled(m_kind == BuiltInMapKind);
    connect(restartButton, &QPushButton::pressed, this, [this] { restartEmbeddingPressed(); });
    connect(runButton, &QPushButton::pressed, this, [this] { computeEmbeddingPressed(); });
    auto* grid = new QGridLayout(buttonColumn);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(runButton, 0, 0);
    grid->addWidget(restartButton, 1, 0);
}

void UI_TsneSettingsSliderWidget::buildContentAreaAndButtonColumn()
{
    contentArea = new QWidget(this);
    applyTextStyle(contentArea);
    // fitContentToWidth reads the column and the fraction, so they must match where contentArea is
    // placed in the grid below.
    m_contentColumn = 1;
    m_contentFraction = 0.8;
    contentArea->setMaximumWidth(int(m_contentFraction * width()));
    contentArea->setMinimumHeight(kContentHeight);
    panelGrid->addWidget(contentArea, 1, 1, Qt::AlignTop | Qt::AlignVCenter);
    buttonColumn = new QWidget(this);
    // A tenth of the strip, but never narrower than a button: 1200 pixels give 120, 300 give 35
    // instead of 30.
    buttonColumn->setFixedWidth(std::max(int(0.1 * width()), kRunButtonSide));
    panelGrid->addWidget(buttonColumn, 0, 0, 2, 1, Qt::AlignCenter);
}

void UI_TsneSettingsSliderWidget::buildRadioButtons()
{
    expressionButton = new QRadioButton(QStringLiteral("Expression"), contentArea);
    metaDataButton = new QRadioButton(QStringLiteral("Meta-Data"), contentArea);
    // In the layouts with radio buttons these slots hold the buttons themselves instead of
    // exchangeable pages. setMode swaps pages for the plain map alone, so the buttons stay in
    // place.
    pages[0] = expressionButton;
    pages[3] = metaDataButton;
    // clicked answers to the user and not to setChecked, so checking a button from code selects
    // nothing.
    for (QRadioButton* button : {expressionButton, metaDataButton})
        connect(button, &QRadioButton::clicked, this,
                &UI_TsneSettingsSliderWidget::radioButtonClicked);
}

void UI_TsneSettingsSliderWidget::buildMapLayout()
{
    modeCombo = new QComboBox(this);
    // The mode travels as item data, so the position in the list need not equal the mode's number.
    // The signal is connected after both entries are in, since adding the first one already
    // changes the current index.
    modeCombo->addItem(QStringLiteral("Single-Marker"), int(SingleMarkerMode));
    modeCombo->addItem(QStringLiteral("Density-based Clustering"), int(DensityClusteringMode));
    keepMinimumWidth(modeCombo, -1);
    connect(modeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_TsneSettingsSliderWidget::visualizationModeSelectionChanged);

    buildContentAreaAndButtonColumn();

    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    buildEmphasisSwitch();
    // setMode looks a page up as pages[mode], so the index used here has to be the mode's number.
    // Page 0 starts inside the content area; the other two have no parent until
    // replacePanelWidgets brings them in.
    for (int p : {0, 1, 3}) {
        pages[p] = new QWidget(p == 0 ? contentArea : nullptr);
        applyTextStyle(pages[p]);
    }
    // The mode combo above the emphasis switch, and the page beside them taking the width they
    // leave; short of room the page goes below them.
    auto* modeColumn = new QVBoxLayout();
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->addWidget(modeCombo, 0, Qt::AlignTop);
    modeColumn->addWidget(emphasisSwitch, 0, Qt::AlignBottom);
    auto* modeRow = new WrappingRowLayout();
    modeRow->addLayoutGroup(modeColumn, Qt::AlignTop);
    modeRow->addGroup({pages[0]}, Qt::AlignTop);
    m_pageRow = modeRow;
    // Rows that wrap get no alignment: an aligned layout would be measured at its one-row width.
    // The empty last row keeps them at the top instead.
    pageGrid->addLayout(modeRow, 0, 0);
    pageGrid->setRowStretch(1, 1);
    buildSliderControls();
    buildMetaDataPage();
    buildClusteringPage();
    buildRunButtons();
}

void UI_TsneSettingsSliderWidget::buildSliderControls()
{
    auto* grid = new QGridLayout(pages[0]);
    grid->setContentsMargins(0, 0, 0, 0);
    buildMarkerCombo();
    // buildMarkerCombo makes the combo a child of the content area; here it moves to the page, so
    // that it leaves the panel together with the page.
    markerCombo->setParent(pages[0]);
    keepMinimumWidth(markerCombo, 125);
    rangeSlider = new UI_DualSliderWidget(this);
    // No fixed minimum: the slider's own size hint counts at each fit, capped by the room there
    // is.
    keepMinimumWidth(rangeSlider, -1);
    connect(rangeSlider, &UI_DualSliderWidget::valuesChanged, this,
            &UI_TsneSettingsSliderWidget::setMarkerSpan);
    // The range slider takes the width the combo leaves; short of room it goes below the combo.
    auto* markerRow = new WrappingRowLayout();
    markerRow->addGroup({markerCombo}, Qt::AlignTop);
    markerRow->addGroup({rangeSlider}, Qt::AlignTop);
    grid->addLayout(markerRow, 0, 0);
    auto* styleRow = new WrappingRowLayout();
    grid->addLayout(styleRow, 1, 0);
    buildPointStyleRow(styleRow, pages[0]);
}

void UI_TsneSettingsSliderWidget::buildMetaDataPage()
{
    QWidget* page = pages[3];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    // The empty fourth column takes nearly all spare width, which keeps the combo and the two
    // buttons together at the left.
    const int stretches[4] = {1, 1, 1, 999};
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, stretches[c]);
    buildMetaDataCombo();
    metaDataCombo->setParent(page);
    keepMinimumWidth(metaDataCombo, 250);
    grid->addWidget(metaDataCombo, 0, 0, Qt::AlignTop);
    auto* add = new QPushButton(QStringLiteral("Add Category"), page);
    connect(add, &QPushButton::pressed, this, &UI_TsneSettingsSliderWidget::addMetaDataCategory);
    grid->addWidget(add, 0, 1, Qt::AlignTop);
    auto* label = new QPushButton(QStringLiteral("Label Selection"), page);
    connect(label, &QPushButton::pressed, this, &UI_TsneSettingsSliderWidget::labelSelection);
    grid->addWidget(label, 0, 2, Qt::AlignTop);
    valuesCombo = new QComboBox(page);
    keepMinimumWidth(valuesCombo, 125);
    grid->addWidget(valuesCombo, 1, 0, Qt::AlignTop);
}

void UI_TsneSettingsSliderWidget::buildClusteringPage()
{
    QWidget* page = pages[1];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sigma"), page), 0, 0);
    // Slider and field share the range 1 to 200, so each can show any value of the other, and both
    // start at sigmaStep. A starting value outside the range is clamped.
    sigmaSlider = horizontalSlider(page, 1, 200, sigmaStep);
    grid->addWidget(sigmaSlider, 0, 1, 1, 2);
    sigmaField = new QSpinBox(page);
    sigmaField->setRange(1, 200);
    sigmaField->setValue(sigmaStep);
    grid->addWidget(sigmaField, 0, 3);
    auto* small = new QGridLayout();
    clusterButton = new QPushButton(QStringLiteral("Cluster"), page);
    clusterButton->setEnabled(false);
    continuousSwitch = new UI_MaterialCheckBoxWidget(QStringLiteral("Continously"), this);
    small->addWidget(clusterButton, 0, 0);
    small->addWidget(continuousSwitch, 0, 1);
    grid->addLayout(small, 1, 2, 1, 2);
    const int stretches[4] = {1, 99, 1, 0};
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, stretches[c]);

    // Both controls report every change to sigmaChanged, and the end of an adjustment, a released
    // slider or a finished edit, to sigmaSliderUp.
    connect(sigmaSlider, &QSlider::valueChanged, this, &UI_TsneSettingsSliderWidget::sigmaChanged);
    connect(sigmaField, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &UI_TsneSettingsSliderWidget::sigmaChanged);
    connect(sigmaSlider, &QSlider::sliderReleased, this,
            &UI_TsneSettingsSliderWidget::sigmaSliderUp);
    connect(sigmaField, &QSpinBox::editingFinished, this,
            &UI_TsneSettingsSliderWidget::sigmaSliderUp);
    connect(clusterButton, &QPushButton::pressed, this,
            &UI_TsneSettingsSliderWidget::computeMSOnceSignal);
    connect(continuousSwitch, &UI_MaterialCheckBoxWidget::stateChanged, this,
            &UI_TsneSettingsSliderWidget::computeMSotf);
}

void UI_TsneSettingsSliderWidget::buildDemoMapLayout()
{
    // This layout has no mode combo, range slider or clustering page; the radio buttons choose
    // between marker and meta-data.
    optionsButton->hide();
    buildContentAreaAndButtonColumn();
    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);

    buildRadioButtons();
    buildMarkerCombo();
    keepMinimumWidth(markerCombo, 250);
    buildMetaDataCombo();
    keepMinimumWidth(metaDataCombo, 250);
    // A row per choice, the combo beside its radio button while it fits, else below it; the
    // buttons share one width, so that the combos line up as in a grid.
    const int radioWidth =
        std::max(expressionButton->sizeHint().width(), metaDataButton->sizeHint().width());
    auto* choices = new QVBoxLayout();
    choices->setContentsMargins(0, 0, 0, 0);
    for (const std::pair<QRadioButton*, QComboBox*>& choice :
         {std::make_pair(expressionButton, markerCombo),
          std::make_pair(metaDataButton, metaDataCombo)}) {
        choice.first->setMinimumWidth(radioWidth);
        auto* row = new WrappingRowLayout();
        row->addGroup({choice.first}, Qt::AlignTop);
        row->addGroup({choice.second}, Qt::AlignTop);
        choices->addLayout(row);
    }
    pageGrid->addLayout(choices, 0, 0);

    auto* styleRow = new WrappingRowLayout();
    // Built before the point-style row, whose first halo value takes its sign from this switch.
    buildEmphasisSwitch();
    styleRow->addGroup({emphasisSwitch}, Qt::AlignTop);
    buildPointStyleRow(styleRow, contentArea);
    pageGrid->addLayout(styleRow, 1, 0);
    pageGrid->setRowStretch(2, 1);
    buildRunButtons();
}

void UI_TsneSettingsSliderWidget::buildPlotLayout()
{
    optionsButton->hide();
    contentArea = new QWidget(this);
    applyTextStyle(contentArea);
    // The content sits in the first grid column here, because a plot has no run buttons and so no
    // buttonColumn. The 0.95 holds until the first resize event.
    m_contentColumn = 0;
    m_contentFraction = 0.95;
    contentArea->setMaximumWidth(int(m_contentFraction * width()));
    contentArea->setMinimumHeight(kContentHeight);
    panelGrid->addWidget(contentArea, 1, 0, Qt::AlignTop | Qt::AlignVCenter);
    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(5, 5, 5, 5);

    buildRadioButtons();
    auto* choices = new QGridLayout();
    buildMarkerCombo();
    keepMinimumWidth(markerCombo, 200);
    buildMetaDataCombo();
    keepMinimumWidth(metaDataCombo, 200);
    choices->addWidget(expressionButton, 0, 0, Qt::AlignTop);
    choices->addWidget(markerCombo, 0, 1, Qt::AlignTop);
    choices->addWidget(metaDataButton, 1, 0, Qt::AlignTop);
    choices->addWidget(metaDataCombo, 1, 1, Qt::AlignTop);
    // The empty label and its stretch of 999 fill the third column, so the radio buttons and
    // combos stay packed at the left.
    choices->addWidget(new QLabel(contentArea), 1, 2, Qt::AlignTop);
    const int stretches[3] = {1, 1, 999};
    for (int c = 0; c < 3; ++c)
        choices->setColumnStretch(c, stretches[c]);

    // The emphasis switch heads a column of its own, above it the multi-map panel's chooser;
    // the column and the choices share a row while both fit, else the choices go below.
    buildEmphasisSwitch();
    // UI_MultiTsneSettingsSliderWidget inserts its chooser at position 0 of this column, and a
    // non-null pointer is what tells it to do so.
    plotChooserColumn = new QVBoxLayout();
    plotChooserColumn->setContentsMargins(0, 0, 0, 0);
    plotChooserColumn->addWidget(emphasisSwitch, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* header = new WrappingRowLayout();
    header->addLayoutGroup(plotChooserColumn, Qt::AlignTop);
    header->addLayoutGroup(choices, Qt::AlignTop);
    pageGrid->addLayout(header, 0, 0, 1, 3);
    auto* styleRow = new WrappingRowLayout();
    buildPointStyleRow(styleRow, contentArea);
    pageGrid->addLayout(styleRow, 1, 0, 1, 3);
    pageGrid->setRowStretch(2, 1);

    // Shows the initial choice only; the handler listens to clicked, so no marker is selected by
    // this.
    expressionButton->setChecked(true);
}

void UI_TsneSettingsSliderWidget::resizeEvent(QResizeEvent* event)
{
    UI_SettingsSliderWidget::resizeEvent(event);
    if (contentArea) {
        // Every layout takes 0.8 of the strip from the first resize on.
        m_contentFraction = 0.8;
        // The fit may change the strip's height and so raise another resize event. That one
        // arrives with the same width, computes the same height, and setPanelHeight returns at
        // once, which ends the cycle.
        fitContentToWidth();
    }
    if (buttonColumn)
        buttonColumn->setFixedWidth(std::max(int(0.1 * width()), kRunButtonSide));
}

void UI_TsneSettingsSliderWidget::fitContentToWidth()
{
    // With run buttons and content in the middle column, 1200 pixels give side columns of 100
    // each, a share of 960 and a room of 960. At 300 the sides need 35 and 44, the share is 240,
    // and the room is the 221 left over.
    const int w = width();
    // A strip of 1000 pixels or more has side columns of at least 100 beside the content's share.
    // A narrower one asks of its side columns no more than the buttons in them need, so that the
    // content keeps its room without covering them, and a strip in a dock of its own does not
    // hold the dock wide. The content takes its share as its widest, not as a fixed width, so
    // that its minimum stays what its controls need; the larger stretch gives it that share
    // wherever it sits.
    int sides = 0;
    for (int column = 0; column < 3; ++column) {
        int need = 0;
        // Column 2 holds the camera button, column 0 the run buttons if there are any, and column
        // 1 the handle. isVisibleTo tells whether the handle was hidden on purpose, even while the
        // strip itself is not on screen.
        if (column == 2)
            need = kNarrowestSideColumn;
        else if (column == 0 && buttonColumn)
            need = kRunButtonSide;
        else if (column == 1 && handleButton->isVisibleTo(this))
            need = handleButton->width();
        const int side = column == m_contentColumn ? 0 : (w >= 1000 ? 100 : need);
        sides += side;
        panelGrid->setColumnMinimumWidth(column, side);
        panelGrid->setColumnStretch(column, column == m_contentColumn ? 8 : 1);
    }
    const int share = int(m_contentFraction * w);
    contentArea->setMaximumWidth(share);
    // The content wraps its rows to the width it gets, and the strip grows to hold them. A
    // control asks for no more than the content's width, down from its laid-down minimum.
    const int room = std::max(0, std::min(share, w - sides));
    // Done before the height is measured, because the minimum widths decide where the rows wrap.
    // With a room of 221 a combo laid down at 250 drops to 221; at 960 it gets its 250 back, since
    // the recorded width is never changed.
    for (const auto& [control, width] : m_minimumWidths)
        control->setMinimumWidth(
            std::min(width > 0 ? width : control->minimumSizeHint().width(), room));
    // heightForWidth gives -1 when the layout's height does not depend on its width; the lower
    // limit of 95 covers that too.
    const int needed =
        std::max(kContentHeight, contentArea->layout() ? contentArea->heightForWidth(room) : 0);
    contentArea->setMinimumHeight(needed);
    // The 15 pixels of the handle row come on top: content 130 high makes a strip of 145, and
    // content of 95 the usual 110.
    setPanelHeight(std::max(110, needed + (110 - kContentHeight)));
}

void UI_TsneSettingsSliderWidget::visualizationModeSelectionChanged(int)
{
    // Reads the mode stored with the entry instead of using the index passed in.
    setMode(modeCombo->currentData(Qt::UserRole).toInt());
}

void UI_TsneSettingsSliderWidget::setMode(int mode)
{
    // Ends the call for an unknown mode before it can be used as an index into `pages`.
    if (mode != SingleMarkerMode && mode != DensityClusteringMode && mode != MetaDataMode)
        return;
    // Only the plain map has pages to swap; the other layouts keep their controls and just pass
    // the mode on.
    if (m_kind == PlainMapKind)
        replacePanelWidgets(pages[mode]);
    emit parentSetMode(mode);
    emit parentSetAdvancedMode(WQM_PointRenderer::ValueColoursMode);
}

void UI_TsneSettingsSliderWidget::replacePanelWidgets(QWidget* page)
{
    if (!page || !pageGrid)
        return;
    // Asking for the page already shown changes nothing: it is skipped as `other`, and no
    // remaining page is found in a layout.
    for (QWidget* other : pages) {
        if (!other || other == page)
            continue;
        // Only the page now in the grid is replaced; the others are already detached.
        if (m_pageRow && m_pageRow->replaceGroupWidget(other, page)) {
            // Detaching keeps the old page alive with its settings for the next swap. It also
            // hides that page, so one that was detached earlier needs the explicit show() when it
            // returns.
            other->setParent(nullptr);
            page->show();
        } else if (QLayoutItem* item =
                       pageGrid->replaceWidget(other, page, Qt::FindChildrenRecursively)) {
            // QLayout::replaceWidget hands the old layout item to the caller, who has to delete
            // it; the widget it held lives on.
            delete item;
            other->setParent(nullptr);
            page->show();
        }
    }
}

void UI_TsneSettingsSliderWidget::radioButtonClicked()
{
    // Applies the choice already standing in the combo beside the checked button, so switching
    // back and forth keeps both choices.
    if (expressionButton && expressionButton->isChecked())
        selectMarker(markerCombo->currentText());
    else if (metaDataButton && metaDataButton->isChecked())
        selectMetaData(metaDataCombo->currentText());
}

void UI_TsneSettingsSliderWidget::setpointSize(int value)
{
    emit parentSetpointSize(float(value * 0.0001));
}

void UI_TsneSettingsSliderWidget::setpointOpacity(int value)
{
    emit parentSetpointOpacity(float(value * 0.01));
}

void UI_TsneSettingsSliderWidget::setpointHaloSize(int value)
{
    // The sign carries the switch and the size the halo: 40 goes out as 0.4, or as -0.4 with
    // emphasis on. The slider starts at 10, so the value is never zero and the sign is never lost.
    const bool emphasis = emphasisSwitch && emphasisSwitch->state;
    emit parentSetpointHaloSize(float(value * (emphasis ? -0.01 : 0.01)));
}

void UI_TsneSettingsSliderWidget::darkModeChecked(int)
{
    // The halo value is sent again without a slider move, because its sign depends on the switch.
    // The new state is read from the switch itself, not from the argument.
    if (haloSlider)
        setpointHaloSize(haloSlider->value());
}

void UI_TsneSettingsSliderWidget::updateMarkerComboBox()
{
    if (!markerCombo)
        return;
    markerCombo->clear();
    markerTable.clear();
    // Combo and table grow in step: entry 0 is the prompt and maps to -1, entry 3 maps to
    // dimension 2. Code that adds or removes entries must change both.
    markerCombo->addItem(QStringLiteral("<Select Marker>"));
    markerTable.push_back(-1);
    const QStringList& names = WQM_DataManager::instance()->dimensionNames;
    for (int k = 0; k < names.size(); ++k) {
        markerCombo->addItem(names[k]);
        markerTable.push_back(k);
    }
}

bool UI_TsneSettingsSliderWidget::listsMarkers(const QStringList& names) const
{
    // The extra one is the prompt at the top, which is also why name k is compared with entry k +
    // 1. Order counts: the same names in another sequence do not match.
    if (!markerCombo || markerCombo->count() != names.size() + 1 ||
        markerTable.size() != size_t(names.size()) + 1)
        return false;
    for (int k = 0; k < names.size(); ++k)
        if (markerCombo->itemText(k + 1) != names[k])
            return false;
    return true;
}

bool UI_TsneSettingsSliderWidget::listsMetaData(
    const std::vector<MetaDataCategory>* categories) const
{
    // The same vector object is required first; its names are then compared as well, since the
    // contents may have changed since the list was filled.
    if (!categories || categories != metaDataCategories || !metaDataModel)
        return false;
    int row = 0;
    for (const MetaDataCategory& category : *categories) {
        // Skips the names that updateMetaDataComboBox leaves out, so `row` counts listed
        // categories only. With "A", "_A_X" and "B", "B" is compared with row 1.
        if (category.name.startsWith(QLatin1Char('_')))
            continue;
        const QStandardItem* item = metaDataModel->item(row++);
        if (!item || item->text() != category.name)
            return false;
    }
    // Rows left over mean that the list still shows categories that are gone.
    return row == metaDataModel->rowCount();
}

void UI_TsneSettingsSliderWidget::updateMetaDataComboBox(std::vector<MetaDataCategory>* categories)
{
    bool inMetaDataMode = false;
    if (m_kind == PlainMapKind && modeCombo) {
        // The first call adds the "Meta-Data" mode; later calls find it and check whether it is
        // the mode in use. A mode just added cannot be, so the flag stays false.
        const int found = modeCombo->findText(QStringLiteral("Meta-Data"), Qt::MatchFixedString);
        if (found < 0)
            modeCombo->addItem(QStringLiteral("Meta-Data"), int(MetaDataMode));
        else
            inMetaDataMode = modeCombo->currentData(Qt::UserRole).toInt() == MetaDataMode;
    }
    metaDataCategories = categories;
    if (!metaDataCombo)
        return;
    // Read before the refill, which empties the combo.
    const QString remembered = metaDataCombo->currentText();
    {
        // Refilling would announce every intermediate entry as a choice.
        const QSignalBlocker blocker(metaDataCombo);
        metaDataModel->clear();
        if (categories)
            for (const MetaDataCategory& category : *categories)
                if (!category.name.startsWith(QLatin1Char('_')))
                    metaDataModel->appendRow(new QStandardItem(category.name));
    }
    // In meta-data mode the earlier choice is looked up again, and a vanished name falls back to
    // the first entry. Outside that mode the first entry is taken.
    const int index = inMetaDataMode ? metaDataCombo->findText(remembered) : 0;
    metaDataCombo->setCurrentIndex(index < 0 ? 0 : index);
    // The refill was silent, so a changed choice has to be announced here. If the combo held "B"
    // and now starts with "A", selectMetaData runs for "A"; a list left empty passes an empty
    // name.
    if (metaDataCombo->currentText() != remembered)
        selectMetaData(metaDataCombo->currentText());
}
