#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/web/UI_DualSliderWidget.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {

const char* const kTextStyle = "QRadioButton{color: white;}QLabel{color: white;}"
                               "QCheckBox{color: white;}QGroupBox{color: white;}";

// The stored point-style value of `key` in "sliderSettings", or `fallback`.
int sliderSetting(const char* key, int fallback)
{
    QSettings* ini = iniSettings(false);
    if (!ini)
        return fallback;
    ini->beginGroup(QStringLiteral("sliderSettings"));
    const QVariant value = ini->value(QLatin1String(key));
    ini->endGroup();
    bool ok = false;
    const int number = value.toInt(&ok);
    return value.isValid() && ok ? number : fallback;
}

QSlider* horizontalSlider(QWidget* parent, int minimum, int maximum, int value)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

} // namespace

UI_TsneSettingsSliderWidget::UI_TsneSettingsSliderWidget(WQM_Analysis* analysis, int sigmaStep,
                                                         QWidget* parent)
    : UI_SettingsSliderWidget(parent), analysis(analysis), sigmaStep(sigmaStep)
{
    if (!analysis)
        return;
    m_kind = analysisKind();
    switch (m_kind) {
    case 1:
        buildDemoMapLayout();
        break;
    case 2:
        buildPlotLayout();
        break;
    default:
        buildMapLayout();
        break;
    }
}

int UI_TsneSettingsSliderWidget::analysisKind() const
{
    if (const auto* tsne = dynamic_cast<const WQM_TsneAnalysis*>(analysis))
        return tsne->level >= 0 ? 1 : 0;
    if (const auto* plot = dynamic_cast<const WQM_2DPlotAnalysis*>(analysis))
        return plot->comparisonView ? 2 : 0;
    return 0;
}

void UI_TsneSettingsSliderWidget::applyTextStyle(QWidget* widget)
{
    widget->setStyleSheet(QString::fromLatin1(kTextStyle));
}

void UI_TsneSettingsSliderWidget::buildPointStyleRow(QGridLayout* grid, int row, int firstColumn,
                                                     int columnSpan)
{
    Q_UNUSED(columnSpan);
    QWidget* owner = grid->parentWidget() ? grid->parentWidget() : contentArea;
    pointSizeSlider = horizontalSlider(owner, 50, 200, sliderSetting("pointSize", 110));
    pointOpacitySlider = horizontalSlider(owner, 20, 100, sliderSetting("pointOpacity", 60));
    auto* halo = horizontalSlider(owner, 10, 50, sliderSetting("haloSize", 40));
    haloSlider = halo;
    const std::pair<const char*, QSlider*> row3[3] = {{"Point Size", pointSizeSlider},
                                                      {"Point Opacity", pointOpacitySlider},
                                                      {"Halo Size", halo}};
    int column = firstColumn;
    for (const auto& [label, slider] : row3) {
        grid->addWidget(new QLabel(QLatin1String(label), owner), row, column++);
        grid->addWidget(slider, row, column++);
    }
    emit parentSetpointSize(float(pointSizeSlider->value() * 0.0001));
    emit parentSetpointOpacity(float(pointOpacitySlider->value() * 0.01));
    setpointHaloSize(halo->value());
    connect(pointSizeSlider, &QSlider::valueChanged, this,
            &UI_TsneSettingsSliderWidget::setpointSize);
    connect(pointOpacitySlider, &QSlider::valueChanged, this,
            &UI_TsneSettingsSliderWidget::setpointOpacity);
    connect(halo, &QSlider::valueChanged, this, &UI_TsneSettingsSliderWidget::setpointHaloSize);
}

void UI_TsneSettingsSliderWidget::buildEmphasisSwitch()
{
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
    connect(markerCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { setMarker(index); });
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            [this](const QString& name) { selectMarker(name); });
}

void UI_TsneSettingsSliderWidget::buildMetaDataCombo()
{
    metaDataCombo = new QComboBox(contentArea);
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
        button->setFixedSize(35, 35);
        button->setIconSize(QSize(35, 35));
        button->setIcon(icon);
        return button;
    };
    restartButton = makeButton(restartIcon);
    restartButton->setEnabled(false);
    runButton = makeButton(runIcon);
    runButton->setEnabled(m_kind == 1);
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
    contentArea->setFixedWidth(int(0.8 * width()));
    contentArea->setMinimumHeight(95);
    panelGrid->addWidget(contentArea, 1, 1, Qt::AlignTop | Qt::AlignVCenter);
    buttonColumn = new QWidget(this);
    buttonColumn->setFixedWidth(int(0.1 * width()));
    panelGrid->addWidget(buttonColumn, 0, 0, 2, 1, Qt::AlignCenter);
}

void UI_TsneSettingsSliderWidget::buildRadioButtons()
{
    expressionButton = new QRadioButton(QStringLiteral("Expression"), contentArea);
    metaDataButton = new QRadioButton(QStringLiteral("Meta-Data"), contentArea);
    pages[0] = expressionButton;
    pages[3] = metaDataButton;
    for (QRadioButton* button : {expressionButton, metaDataButton})
        connect(button, &QRadioButton::clicked, this,
                &UI_TsneSettingsSliderWidget::radioButtonClicked);
}

void UI_TsneSettingsSliderWidget::buildMapLayout()
{
    modeCombo = new QComboBox(this);
    modeCombo->addItem(QStringLiteral("Single-Marker"), 0);
    modeCombo->addItem(QStringLiteral("Density-based Clustering"), 1);
    connect(modeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_TsneSettingsSliderWidget::visualizationModeSelectionChanged);

    buildContentAreaAndButtonColumn();

    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    buildEmphasisSwitch();
    pageGrid->addWidget(modeCombo, 0, 0, Qt::AlignTop);
    pageGrid->addWidget(emphasisSwitch, 1, 0, Qt::AlignBottom);
    pageGrid->setColumnStretch(0, 0);
    pageGrid->setColumnStretch(1, 1);

    for (int p : {0, 1, 3}) {
        pages[p] = new QWidget(p == 0 ? contentArea : nullptr);
        applyTextStyle(pages[p]);
    }
    pageGrid->addWidget(pages[0], 0, 1, 3, 1, Qt::AlignTop);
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
    markerCombo->setParent(pages[0]);
    markerCombo->setMinimumWidth(125);
    grid->addWidget(markerCombo, 0, 0, Qt::AlignTop);
    rangeSlider = new UI_DualSliderWidget(this);
    grid->addWidget(rangeSlider, 0, 1, Qt::AlignTop);
    connect(rangeSlider, &UI_DualSliderWidget::valuesChanged, this,
            &UI_TsneSettingsSliderWidget::setMarkerSpan);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 999);
    auto* styleGrid = new QGridLayout();
    grid->addLayout(styleGrid, 1, 0, 1, 2);
    buildPointStyleRow(styleGrid, 0, 0, 6);
}

void UI_TsneSettingsSliderWidget::buildMetaDataPage()
{
    QWidget* page = pages[3];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    const int stretches[4] = {1, 1, 1, 999};
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, stretches[c]);
    buildMetaDataCombo();
    metaDataCombo->setParent(page);
    metaDataCombo->setMinimumWidth(250);
    grid->addWidget(metaDataCombo, 0, 0, Qt::AlignTop);
    auto* add = new QPushButton(QStringLiteral("Add Category"), page);
    connect(add, &QPushButton::pressed, this, &UI_TsneSettingsSliderWidget::addMetaDataCategory);
    grid->addWidget(add, 0, 1, Qt::AlignTop);
    auto* label = new QPushButton(QStringLiteral("Label Selection"), page);
    connect(label, &QPushButton::pressed, this, &UI_TsneSettingsSliderWidget::labelSelection);
    grid->addWidget(label, 0, 2, Qt::AlignTop);
    valuesCombo = new QComboBox(page);
    valuesCombo->setMinimumWidth(125);
    grid->addWidget(valuesCombo, 1, 0, Qt::AlignTop);
}

void UI_TsneSettingsSliderWidget::buildClusteringPage()
{
    QWidget* page = pages[1];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sigma"), page), 0, 0);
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
    optionsButton->hide();
    buildContentAreaAndButtonColumn();
    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);

    buildRadioButtons();
    auto* choices = new QGridLayout();
    buildMarkerCombo();
    markerCombo->setMinimumWidth(250);
    buildMetaDataCombo();
    metaDataCombo->setMinimumWidth(250);
    choices->addWidget(expressionButton, 0, 1, Qt::AlignTop);
    choices->addWidget(markerCombo, 0, 2, Qt::AlignTop);
    choices->addWidget(new QLabel(contentArea), 0, 3, Qt::AlignTop);
    choices->addWidget(metaDataButton, 1, 1, Qt::AlignTop);
    choices->addWidget(metaDataCombo, 1, 2, Qt::AlignTop);
    choices->addWidget(new QLabel(contentArea), 1, 3, Qt::AlignTop);
    const int stretches[4] = {0, 0, 0, 999};
    for (int c = 0; c < 4; ++c)
        choices->setColumnStretch(c, stretches[c]);
    pageGrid->addLayout(choices, 0, 0, Qt::AlignTop);

    auto* styleGrid = new QGridLayout();
    buildEmphasisSwitch();
    styleGrid->addWidget(emphasisSwitch, 0, 0, Qt::AlignTop);
    buildPointStyleRow(styleGrid, 0, 1, 6);
    pageGrid->addLayout(styleGrid, 1, 0, Qt::AlignTop);
    buildRunButtons();
}

void UI_TsneSettingsSliderWidget::buildPlotLayout()
{
    optionsButton->hide();
    contentArea = new QWidget(this);
    applyTextStyle(contentArea);
    contentArea->setFixedWidth(int(0.95 * width()));
    contentArea->setMinimumHeight(95);
    panelGrid->addWidget(contentArea, 1, 0, Qt::AlignTop | Qt::AlignVCenter);
    pageGrid = new QGridLayout(contentArea);
    pageGrid->setContentsMargins(5, 5, 5, 5);

    buildRadioButtons();
    auto* choices = new QGridLayout();
    buildMarkerCombo();
    markerCombo->setMinimumWidth(200);
    buildMetaDataCombo();
    metaDataCombo->setMinimumWidth(200);
    choices->addWidget(expressionButton, 0, 0, Qt::AlignTop);
    choices->addWidget(markerCombo, 0, 1, Qt::AlignTop);
    choices->addWidget(metaDataButton, 1, 0, Qt::AlignTop);
    choices->addWidget(metaDataCombo, 1, 1, Qt::AlignTop);
    choices->addWidget(new QLabel(contentArea), 1, 2, Qt::AlignTop);
    const int stretches[3] = {1, 1, 999};
    for (int c = 0; c < 3; ++c)
        choices->setColumnStretch(c, stretches[c]);
    pageGrid->addLayout(choices, 0, 1, 2, 2, Qt::AlignTop);

    buildEmphasisSwitch();
    pageGrid->addWidget(emphasisSwitch, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* styleGrid = new QGridLayout();
    buildPointStyleRow(styleGrid, 0, 1, 6);
    pageGrid->addLayout(styleGrid, 2, 0, 1, 3, Qt::AlignTop);

    expressionButton->setChecked(true);
}

void UI_TsneSettingsSliderWidget::resizeEvent(QResizeEvent* event)
{
    UI_SettingsSliderWidget::resizeEvent(event);
    if (contentArea)
        contentArea->setFixedWidth(int(0.8 * width()));
    if (buttonColumn)
        buttonColumn->setFixedWidth(int(0.1 * width()));
}

void UI_TsneSettingsSliderWidget::visualizationModeSelectionChanged(int)
{
    setMode(modeCombo->currentData(Qt::UserRole).toInt());
}

void UI_TsneSettingsSliderWidget::setMode(int mode)
{
    if (mode != 0 && mode != 1 && mode != 3)
        return;
    if (m_kind == 0)
        replacePanelWidgets(pages[mode]);
    emit parentSetMode(mode);
    emit parentSetAdvancedMode(-1);
}

void UI_TsneSettingsSliderWidget::replacePanelWidgets(QWidget* page)
{
    if (!page || !pageGrid)
        return;
    for (QWidget* other : pages) {
        if (!other || other == page)
            continue;
        // Only the page now in the grid is replaced; the others are already detached.
        if (QLayoutItem* item = pageGrid->replaceWidget(other, page, Qt::FindChildrenRecursively)) {
            delete item;
            other->setParent(nullptr);
            page->show();
        }
    }
}

void UI_TsneSettingsSliderWidget::radioButtonClicked()
{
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
    const bool emphasis = emphasisSwitch && emphasisSwitch->state;
    emit parentSetpointHaloSize(float(value * (emphasis ? -0.01 : 0.01)));
}

void UI_TsneSettingsSliderWidget::darkModeChecked(int)
{
    if (haloSlider)
        setpointHaloSize(haloSlider->value());
}

void UI_TsneSettingsSliderWidget::updateMarkerComboBox()
{
    if (!markerCombo)
        return;
    markerCombo->clear();
    markerTable.clear();
    markerCombo->addItem(QStringLiteral("<Select Marker>"));
    markerTable.push_back(-1);
    const QStringList& names = WQM_DataManager::instance()->dimensionNames;
    for (int k = 0; k < names.size(); ++k) {
        markerCombo->addItem(names[k]);
        markerTable.push_back(k);
    }
}

void UI_TsneSettingsSliderWidget::updateMetaDataComboBox(std::vector<MetaDataCategory>* categories)
{
    bool inMetaDataMode = false;
    if (m_kind == 0 && modeCombo) {
        const int found = modeCombo->findText(QStringLiteral("Meta-Data"), Qt::MatchFixedString);
        if (found < 0)
            modeCombo->addItem(QStringLiteral("Meta-Data"), 3);
        else
            inMetaDataMode = modeCombo->currentData(Qt::UserRole).toInt() == 3;
    }
    metaDataCategories = categories;
    if (!metaDataCombo)
        return;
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
    const int index = inMetaDataMode ? metaDataCombo->findText(remembered) : 0;
    metaDataCombo->setCurrentIndex(index < 0 ? 0 : index);
    if (metaDataCombo->currentText() != remembered)
        selectMetaData(metaDataCombo->currentText());
}
