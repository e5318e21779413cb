/*
 * Drives a whole list of analyses through one panel: an overridden command points the inherited
 * `analysis` at one entry after another and runs the base version for it. Maps hand their spans to
 * setMarkerRange, which merges them and sends the result back through parentSetMarkerSpan; a new
 * marker, arriving through parentSetMarker, starts the merge afresh. The chooser built in the
 * constructor leads either to selectFile, which shows and hides docks, or to selectSubset, which
 * gives the plots other points and axes. selectFile has no docks to act on until setViews has been
 * called.
 */
#include "views/controls/UI_MultiTsneSettingsSliderWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/model/MetaDataCategory.h"
#include "data/util/WaitCursor.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <iostream>

namespace {

// The last category from entry 1 on whose name equals `name` ignoring case; 0 when none does.
int findCategory(const std::vector<MetaDataCategory>& categories, const QString& name)
{
    // Entry 0 is skipped, so 0 can stand for no match. The loop runs on after a hit: with equal
    // names at 2 and 5 the result is 5.
    int found = 0;
    for (size_t i = 1; i < categories.size(); ++i)
        if (categories[i].name.size() == name.size() &&
            categories[i].name.compare(name, Qt::CaseInsensitive) == 0)
            found = int(i);
    return found;
}

} // namespace

UI_MultiTsneSettingsSliderWidget::UI_MultiTsneSettingsSliderWidget(
    std::vector<WQM_Analysis*> analyses, bool accumulateRange, int sigmaStep, QWidget* parent)
    : UI_TsneSettingsSliderWidget(analyses.empty() ? nullptr : analyses.front(), sigmaStep, parent),
      analyses(std::move(analyses)), accumulateRange(accumulateRange)
{
    // This panel does not slide, so it needs no handle. Once hidden, the handle also claims no
    // column width in fitContentToWidth.
    handleButton->hide();
    handleButton->setEnabled(false);
    // Made before any map connects, so the span is reset before the maps report theirs.
    connect(this, &UI_TsneSettingsSliderWidget::parentSetMarker, this,
            &UI_MultiTsneSettingsSliderWidget::markerChanged);
    resetSpan();
    currentMarker = -1;
    buildMapChooser();
}

void UI_MultiTsneSettingsSliderWidget::resetSpan()
{
    if (!accumulateRange)
        return;
    // Inverted limits let the first reported span replace both ends: min(FLT_MAX, 2) is 2 and
    // max(-FLT_MAX, 7) is 7.
    spanLower = FLT_MAX;
    spanUpper = -FLT_MAX;
}

void UI_MultiTsneSettingsSliderWidget::buildMapChooser()
{
    mapChooser = new QComboBox(this);
    mapChooser->setMinimumWidth(200);
    mapChooser->addItem(QStringLiteral("Overview"));
    const bool perFile = WQM_DataManager::instance()->datasetType() == CrossModality;
    if (perFile) {
        // The first half of the list supplies the names: six analyses give three entries after
        // "Overview".
        for (size_t i = 0; i < analyses.size() / 2; ++i)
            mapChooser->addItem(QString::fromStdString(analyses[i]->name()));
        // Connected after the entries are in, because the first entry added to an empty combo
        // becomes current and would already run a selection.
        connect(mapChooser, &QComboBox::currentTextChanged, this,
                &UI_MultiTsneSettingsSliderWidget::selectFile);
    } else {
        mapChooser->addItems({QStringLiteral("GABAergic"), QStringLiteral("Glutamatergic"),
                              QStringLiteral("Non-Neuronal")});
        connect(mapChooser, &QComboBox::currentTextChanged, this,
                &UI_MultiTsneSettingsSliderWidget::selectSubset);
    }

    // With an empty list the base builds no controls, so both layouts tested below are null and
    // the row goes straight into the strip's own grid.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Select tSNE map:"), this));
    row->addWidget(mapChooser);
    // The plot layout keeps the place above its emphasis switch free for the chooser.
    if (plotChooserColumn)
        plotChooserColumn->insertLayout(0, row);
    else if (pageGrid)
        pageGrid->addLayout(row, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    else
        panelGrid->addLayout(row, 0, 0, Qt::AlignLeft | Qt::AlignTop);
}

void UI_MultiTsneSettingsSliderWidget::setViews(const QList<QDockWidget*>& views)
{
    this->views = views;
}

void UI_MultiTsneSettingsSliderWidget::fitToParent(QSize)
{
    QWidget* dock = parentWidget();
    if (!dock)
        return;
    // Only the size is kept: a minimum width taken from the dock would keep the dock, and with it
    // the window, from ever getting narrower than it once was. The controls wrap instead.
    parentWidth = dock->width();
    parentHeight = dock->height();
}

void UI_MultiTsneSettingsSliderWidget::setMarkerRange(std::pair<float, float>,
                                                      std::pair<float, float> span)
{
    // Reports for one marker can only widen the union: (2, 7) followed by (1, 5) gives (1, 7). The
    // union goes out after each report, so a map that reported early still receives the final
    // span.
    if (accumulateRange) {
        spanLower = std::min(spanLower, span.first);
        spanUpper = std::max(spanUpper, span.second);
    }
    emit parentSetMarkerSpan(spanLower, spanUpper);
}

void UI_MultiTsneSettingsSliderWidget::markerChanged(int marker)
{
    // A repeated announcement of the same marker keeps the union gathered so far; a reset here
    // would drop the spans already reported for it.
    if (marker == currentMarker)
        return;
    resetSpan();
    currentMarker = marker;
}

template <class Command> void UI_MultiTsneSettingsSliderWidget::forEachAnalysis(Command command)
{
    // The base commands act on `analysis`; point it at each analysis in turn and restore it
    // even when a command returns early.
    WQM_Analysis* const first = analysis;
    struct Restore
    {
        WQM_Analysis*& target;
        WQM_Analysis* value;
        ~Restore() { target = value; }
    } restore{analysis, first};
    // A copy, so a command that leads to a change of the member list does not disturb the loop.
    const std::vector<WQM_Analysis*> list = analyses;
    for (WQM_Analysis* each : list) {
        analysis = each;
        command();
    }
}

void UI_MultiTsneSettingsSliderWidget::iterationsChanged(int value)
{
    forEachAnalysis([&] { UI_TsneSettingsSliderWidget::iterationsChanged(value); });
}

void UI_MultiTsneSettingsSliderWidget::exaggerationItChanged(int value)
{
    forEachAnalysis([&] { UI_TsneSettingsSliderWidget::exaggerationItChanged(value); });
}

void UI_MultiTsneSettingsSliderWidget::expDecayChanged(int value)
{
    forEachAnalysis([&] { UI_TsneSettingsSliderWidget::expDecayChanged(value); });
}

void UI_MultiTsneSettingsSliderWidget::restartEmbeddingPressed()
{
    forEachAnalysis([&] { UI_TsneSettingsSliderWidget::restartEmbeddingPressed(); });
}

void UI_MultiTsneSettingsSliderWidget::computeEmbeddingPressed()
{
    forEachAnalysis([&] { UI_TsneSettingsSliderWidget::computeEmbeddingPressed(); });
}

void UI_MultiTsneSettingsSliderWidget::selectSubset(QString subset)
{
    const WaitCursor wait;
    WQM_DataManager* manager = WQM_DataManager::instance();
    // "GABAergic" looks up "_GABAergic_X" and "_GABAergic_Y". Both are needed as axes, so if
    // either is absent the selections and plots stay as they are.
    const int x = findCategory(manager->metaData, QLatin1Char('_') + subset + QStringLiteral("_X"));
    const int y = findCategory(manager->metaData, QLatin1Char('_') + subset + QStringLiteral("_Y"));
    std::cout << "selected markers are " << x << "\t" << y << std::endl;
    if (x == 0 || y == 0)
        return;

    // Both selections are emptied before the plots change their points, and each is marked out of
    // date before its callback hears of it.
    for (int32_t i = 0; i < 2; ++i) {
        WQM_DerivedDataPoints* selection = manager->getSelection(i);
        selection->points.clear();
        selection->setOutOfDate();
        if (selection->callback)
            selection->callback->dataRefreshed(selection);
    }
    const bool overview = subset == QLatin1String("Overview");
    // A plot's announcements may reach code that edits the list; walk a copy.
    const std::vector<WQM_Analysis*> list = analyses;
    for (WQM_Analysis* each : list) {
        // The overview uses the data set that carries the plot's own name. A subset is appended in
        // upper case: plot "A" with "GABAergic" asks for "A_GABAERGIC".
        QString name = QString::fromStdString(each->name());
        if (!overview)
            name += QLatin1Char('_') + subset.toUpper();
        std::cout << name.toStdString() << " selected" << std::endl;
        each->setInputSelection(manager->getDerivedDataPoints(name, true));
        each->setActiveMarkers({x, y});
        if (each->type == WQM_Analysis::Plot2D)
            static_cast<WQM_2DPlotAnalysis*>(each)->compute();
    }
}

void UI_MultiTsneSettingsSliderWidget::selectFile(QString name)
{
    const WaitCursor wait;
    if (name == QLatin1String("Overview")) {
        for (QDockWidget* view : views)
            if (view)
                view->show();
        return;
    }
    // With three files, docks 1 and 4 belong together and both follow the title of dock 1. Null
    // entries and positions past the end of the list are passed over.
    const int n = int(WQM_DataManager::instance()->files.size());
    for (int i = 0; i < n && i < views.size(); ++i) {
        const bool chosen = views[i] && views[i]->windowTitle() == name;
        for (const int k : {i, n + i}) {
            if (k >= views.size() || !views[k])
                continue;
            if (chosen)
                views[k]->show();
            else
                views[k]->hide();
        }
    }
}
