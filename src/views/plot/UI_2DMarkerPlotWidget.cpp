/*
 * Plots two markers, or two numeric metadata categories, against each other for a chosen data set.
 * A change in the choosers ends in markerOrDatasetChanged, which sets the analysis's input and
 * axes and starts the computation; the announcements that follow come back through the computation
 * slots, which refresh the map. The map's renderer may appear only after the analysis was
 * announced, so initComputation can run again from bindWhenMapIsReady. Both axis choosers and
 * their completers share one string list model at a time, and changing the plot type swaps it
 * under all four.
 */
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/WQM_FileHeader.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

namespace {

// The first category from entry 1 on that the typed text names: the whole name, or the name
// followed by more text, ignoring case. 0 when none does.
int typedCategory(const std::vector<MetaDataCategory>& categories, const QString& text)
{
    // Starting at 1 keeps 0 free to mean that nothing matched; entry 0 can never be chosen as an
    // axis.
    for (size_t i = 1; i < categories.size(); ++i) {
        const QString& name = categories[i].name;
        // Every text starts with the empty string, so an unnamed category would match anything if
        // it were not skipped. With "Age" as entry 1, the text "age (years)" gives 1.
        if (!name.isEmpty() && text.startsWith(name, Qt::CaseInsensitive))
            return int(i);
    }
    return 0;
}

// The index of the marker whose whole name equals the text, ignoring case. Here 0 is a valid
// marker, so a miss is -1: with "CD4" at index 2, "cd4" gives 2 and "CD" gives -1.
int typedMarker(const QStringList& names, const QString& text)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

UI_2DMarkerPlotWidget::UI_2DMarkerPlotWidget(QWidget* parent, WQM_Analysis* analysis,
                                             UI_SelectedItemsWidget* selectedItems,
                                             int hideControls,
                                             UI_TsneSettingsSliderWidget* externalSlider)
    : UI_DockableWidget(parent), analysis(analysis), selectedItems(selectedItems)
{
    if (!analysis)
        return;
    const bool withControls = hideControls == WithControls;
    if (withControls)
        buildControls();
    buildMap(externalSlider, withControls);
}

UI_2DMarkerPlotWidget::~UI_2DMarkerPlotWidget()
{
    // The choosers and completers use the two models, which go before the base deletes its
    // children. Each chooser lets go of its completer when it goes.
    delete xAxisBox;
    delete yAxisBox;
    delete xCompleter;
    delete yCompleter;
}

void UI_2DMarkerPlotWidget::buildControls()
{
    markerNameModel.setStringList(WQM_DataManager::instance()->dimensionNames);
    refreshMetaDataNames();

    // Pointers to the members let one loop build both axes alike.
    QCompleter** completers[2] = {&xCompleter, &yCompleter};
    QComboBox** boxes[2] = {&xAxisBox, &yAxisBox};
    for (int axis = 0; axis < 2; ++axis) {
        auto* completer = new QCompleter(&markerNameModel, this);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // Typed text is looked for anywhere in a name, so "d4" also offers "CD4".
        completer->setFilterMode(Qt::MatchContains);
        *completers[axis] = completer;

        auto* box = new QComboBox(this);
        box->hide();
        box->setEnabled(false);
        {
            const QSignalBlocker blocker(box);
            box->addItems(markerNameModel.stringList());
        }
        box->setEnabled(true);
        box->setEditable(true);
        box->setMinimumWidth(100);
        box->show();
        // Must follow setEditable: a combo box takes a completer only once it has a line edit.
        box->setCompleter(completer);
        *boxes[axis] = box;
    }

    // The order of the entries has to agree with MarkerPlot and MetaDataPlot, which are compared
    // with the current index.
    plotTypeBox = new QComboBox(this);
    plotTypeBox->addItems({QStringLiteral("Marker"), QStringLiteral("MetaData")});
    dataSetBox = new QComboBox(this);
    auto* showButton = new QPushButton(QStringLiteral("Show"), this);

    connect(showButton, &QPushButton::clicked, this,
            &UI_2DMarkerPlotWidget::refreshDataSelectionComboBox);
    // Connected only after the axis boxes have been filled, so that building the controls starts
    // no computation.
    for (QComboBox* box : {xAxisBox, yAxisBox, dataSetBox})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &UI_2DMarkerPlotWidget::markerOrDatasetChanged);
    connect(plotTypeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_2DMarkerPlotWidget::markerOfMetaDataChanged);

    QWidget* content = contentWidget();
    QWidget* row[10] = {new QLabel(QStringLiteral(" Plot:"), content),
                        plotTypeBox,
                        new QLabel(QStringLiteral("X: "), content),
                        xAxisBox,
                        new QLabel(QStringLiteral("Y:"), content),
                        yAxisBox,
                        new QLabel(QStringLiteral(" for DataSet:"), content),
                        dataSetBox,
                        showButton,
                        new QLabel(content)};
    // Spare width is shared in these proportions: of 253 parts each chooser and the button get 30,
    // each caption 1, and the empty label at the end 99, which keeps the controls to the left.
    const int stretches[10] = {1, 30, 1, 30, 1, 30, 1, 30, 30, 99};
    for (int column = 0; column < 10; ++column) {
        gridLayout()->addWidget(row[column], 0, column);
        gridLayout()->setColumnStretch(column, stretches[column]);
    }
}

void UI_2DMarkerPlotWidget::buildMap(UI_TsneSettingsSliderWidget* externalSlider, bool withControls)
{
    scatterplot = new UI_ScatterplotWidget(analysis, this, externalSlider);
    // With controls the map spans their ten columns; without them, -1 stretches it to the right
    // edge of the grid whatever its column count.
    gridLayout()->addWidget(scatterplot, 2, 0, 1, withControls ? 10 : -1);
    connect(scatterplot, &UI_ScatterplotWidget::selectionUpdated, this,
            &UI_2DMarkerPlotWidget::scatterplotSelectionUpdated);
    connect(scatterplot, &UI_ScatterplotWidget::secondarySelectionUpdated, this,
            &UI_2DMarkerPlotWidget::scatterplotSecondarySelectionUpdated);
    connect(scatterplot, &UI_ScatterplotWidget::selectionFinished, this,
            &UI_2DMarkerPlotWidget::scatterplotSelectionFinished);
    connect(scatterplot, &UI_ScatterplotWidget::secondarySelectionFinished, this,
            &UI_2DMarkerPlotWidget::scatterplotSecondarySelectionFinished);
    // A resize is the occasion to look whether the renderer exists by now and to make up for a
    // binding that came too early.
    connect(scatterplot, &QOpenGLWidget::resized, this, &UI_2DMarkerPlotWidget::bindWhenMapIsReady);
    if (selectedItems)
        connect(selectedItems, &UI_SelectedItemsWidget::markerSelected, this,
                [this](const QByteArray& name) { highlightMarker(QString::fromUtf8(name)); });
}

void UI_2DMarkerPlotWidget::hideColorLegends()
{
    if (scatterplot)
        scatterplot->_legendsHidden = true;
}

// Only numeric categories are offered as axes. Entry 0 is left out here just as typedCategory
// leaves it out.
void UI_2DMarkerPlotWidget::refreshMetaDataNames()
{
    QStringList names;
    const std::vector<MetaDataCategory>& categories = WQM_DataManager::instance()->metaData;
    for (size_t i = 1; i < categories.size(); ++i)
        if (categories[i].numeric)
            names << categories[i].name;
    metaDataNameModel.setStringList(names);
}

void UI_2DMarkerPlotWidget::passMetaDataToMap()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    // With no categories the map keeps the list it had.
    if (!scatterplot || manager->metaData.empty())
        return;
    // The map gets the address of the manager's list, so it refers to that list and not to a
    // snapshot.
    scatterplot->_metaDataCategories = &manager->metaData;
    if (scatterplot->_settingsPanel)
        scatterplot->_settingsPanel->updateMetaDataComboBox(&manager->metaData);
}

void UI_2DMarkerPlotWidget::refreshDataSelectionComboBox()
{
    if (!dataSetBox)
        return;
    // Read before clear(), which empties the box, so that the user's choice can be found again by
    // name.
    const QString remembered = dataSetBox->currentText();
    // The list stays connected: every index change re-plots, as a choice by the user would.
    dataSetBox->clear();
    // Unnamed sets are left out, because markerOrDatasetChanged looks the chosen set up by its
    // name.
    for (WQM_DerivedDataPoints* points : WQM_DataManager::instance()->listDerivedDataPoints())
        if (!points->name().empty())
            dataSetBox->addItem(QString::fromStdString(points->name()));
    // If "B" was chosen and the new list is A, B, C, index 1 is restored. If "B" is gone, findText
    // gives -1 and the first entry is taken.
    const int found = remembered.isEmpty() ? 0 : dataSetBox->findText(remembered);
    dataSetBox->setCurrentIndex(found < 0 ? 0 : found);
}

// Carries the state of the choosers into the analysis: input first, then the kind of plot and the
// axes, and compute last, so that the computation sees all of them.
void UI_2DMarkerPlotWidget::markerOrDatasetChanged()
{
    if (!analysis)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (dataSetBox)
        analysis->setInputSelection(manager->getDerivedDataPoints(dataSetBox->currentText(), true));
    if (!plotTypeBox)
        return;

    // Null for an analysis of another type, which then gets its input and active markers but is
    // not computed from here.
    auto* plot = dynamic_cast<WQM_2DPlotAnalysis*>(analysis);
    // Stays empty unless both names are found, so the analysis gets either two axes or none, never
    // one.
    std::vector<int32_t> axes;
    if (plotTypeBox->currentIndex() == MarkerPlot) {
        const int x = typedMarker(manager->dimensionNames, xAxisBox->currentText());
        // The second lookup is skipped when the first has failed, since one axis alone is of no
        // use.
        const int y = x >= 0 ? typedMarker(manager->dimensionNames, yAxisBox->currentText()) : -1;
        if (x >= 0 && y >= 0)
            axes = {x, y};
        if (plot)
            plot->setUseMetaData(false);
    } else {
        // A miss is 0 here and not -1, hence the stricter comparison with zero below.
        const int x = typedCategory(manager->metaData, xAxisBox->currentText());
        const int y = x > 0 ? typedCategory(manager->metaData, yAxisBox->currentText()) : 0;
        if (x > 0 && y > 0)
            axes = {x, y};
        if (plot)
            plot->setUseMetaData(true);
    }
    analysis->setActiveMarkers(axes);
    if (plot)
        plot->compute();
}

void UI_2DMarkerPlotWidget::markerOfMetaDataChanged()
{
    QStringListModel* model = nullptr;
    if (plotTypeBox->currentIndex() == MarkerPlot)
        model = &markerNameModel;
    else if (plotTypeBox->currentIndex() == MetaDataPlot)
        model = &metaDataNameModel;
    if (model) {
        // The boxes and completers change together, so that the suggestions come from the same
        // names as the lists. Changing a box's model can move its index and so re-plot halfway;
        // the call at the end plots with everything in place.
        xAxisBox->setModel(model);
        yAxisBox->setModel(model);
        xCompleter->setModel(model);
        yCompleter->setModel(model);
    }
    markerOrDatasetChanged();
}

void UI_2DMarkerPlotWidget::showEvent(QShowEvent* event)
{
    UI_DockableWidget::showEvent(event);
    // Refilled at each showing, so data sets created while the dock was hidden turn up. The index
    // changes this causes also bring the plot up to date.
    refreshDataSelectionComboBox();
}

void UI_2DMarkerPlotWidget::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere that reaches the dock gives the map the keyboard focus.
    if (scatterplot)
        scatterplot->setFocus(Qt::MouseFocusReason);
    UI_DockableWidget::mousePressEvent(event);
}

void UI_2DMarkerPlotWidget::resizeEvent(QResizeEvent*)
{
    // The grid lays the map out; the map places its panels itself.
}

void UI_2DMarkerPlotWidget::initComputation(void* announced)
{
    if (announced != analysis || !scatterplot)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    inputSelection = analysis->inputSelection;
    // Noted before loadData: without a renderer this pass cannot bind the map fully, and
    // bindWhenMapIsReady repeats the whole method later. That second pass finds the renderer and
    // sets the flag back to false.
    m_bindPending = !scatterplot->_renderer;
    WQM_FileHeader* header = manager->header();
    const int dimensions = header ? int(header->dimensionCount()) : 0;
    scatterplot->loadData(dimensions);

    for (int i = 0; i < 2; ++i) {
        WQM_DerivedDataPoints* global = manager->getSelection(i);
        global->setOutOfDate();
        if (global->callback) {
            // No origin, so that no view takes the announcement for the echo of its own gesture
            // and keeps its drawn selection.
            global->origin = nullptr;
            global->callback->dataRefreshed(global);
        }
        // A copy, so that the list passed by reference stays the same even if selectionRefs
        // changes during the call.
        const std::vector<PointRef> copy = selectionRefs[i];
        applyGlobalSelection(copy, i);
    }

    QStringList names;
    for (int d = 0; d < dimensions; ++d)
        names << header->dimensionName(d);
    // Assigned as a whole, so a repeated initialisation replaces the names and does not append to
    // them.
    scatterplot->_markerNames = names;
    if (scatterplot->_settingsPanel)
        scatterplot->_settingsPanel->updateMarkerComboBox();
    passMetaDataToMap();

    scatterplot->show();
    scatterplot->computationStarted();
    scatterplot->update();
}

void UI_2DMarkerPlotWidget::bindWhenMapIsReady()
{
    // Resizes are frequent; the flag limits the rebinding to the one that was still owed.
    if (m_bindPending && scatterplot->_renderer)
        initComputation(analysis);
}

void UI_2DMarkerPlotWidget::refreshMapPositions()
{
    if (!scatterplot->_renderer)
        return;
    // Lasts until the method returns, so the callers repaint and handle events outside it.
    const UI_ScatterplotWidget::ContextScope scope(scatterplot);
    scatterplot->_renderer->refreshPositions();
}

void UI_2DMarkerPlotWidget::computationUpdated(void* announced)
{
    if (announced != analysis || !scatterplot)
        return;
    refreshMapPositions();
    scatterplot->update();
    // update() only queues a repaint. Handling events here lets the intermediate positions appear
    // before the computation goes on.
    QCoreApplication::processEvents();
}

void UI_2DMarkerPlotWidget::computationMilestoneReached(void*) {}

void UI_2DMarkerPlotWidget::computationFinished(void* announced)
{
    if (announced != analysis || !scatterplot)
        return;
    refreshMapPositions();
    scatterplot->update();
    // The final positions get their chance to be painted before the map is told that the
    // computation is over.
    QCoreApplication::processEvents();
    scatterplot->computationFinished();
}

void UI_2DMarkerPlotWidget::dataRefreshed(void* data)
{
    if (!scatterplot)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    for (int i = 0; i < 2; ++i) {
        WQM_DerivedDataPoints* global = manager->getSelection(i);
        if (data == global) {
            // Copied because the global list can be rewritten by others while it is being applied.
            const std::vector<PointRef> points = global->points;
            applyGlobalSelection(points, i);
        }
    }
    if (WQM_PointRenderer* renderer = scatterplot->_renderer.get()) {
        const UI_ScatterplotWidget::ContextScope scope(scatterplot);
        renderer->clusterSetRefreshed(static_cast<WQM_DerivedData*>(data));
    }
}

void UI_2DMarkerPlotWidget::selectionRefreshed(void*) {}

void UI_2DMarkerPlotWidget::highlightRefreshed(void* data)
{
    if (!scatterplot || !scatterplot->_renderer)
        return;
    {
        const UI_ScatterplotWidget::ContextScope scope(scatterplot);
        scatterplot->_renderer->followClusterHighlight(data);
    }
    scatterplot->update();
}

void UI_2DMarkerPlotWidget::highlightMarker(QString markerName)
{
    // A hidden map ignores the request; nothing is kept for when it is shown again.
    if (scatterplot && isVisible())
        scatterplot->highlightMarker(markerName);
}

void UI_2DMarkerPlotWidget::metaDataUpdated()
{
    passMetaDataToMap();
    // When the choosers are showing this model, resetting its names can move their index and so
    // start a new plot.
    refreshMetaDataNames();
}
