/*
 * Builds the marker table with its search, filter and statistics controls, and keeps table,
 * analysis and default choice in step. The constructor makes the controls and connections; rebuild
 * adds the count line and buttons, then has fillTable read names and statistics from the data
 * manager. The selection vector, indexed by dimension, holds the choice: applyChoice copies it to
 * the check boxes, and publishChoice passes it to the analysis and the default marker states.
 * Searches and filters work on the proxy, so they change which rows show and not what is chosen.
 */
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"
#include "engine/analyses/WQM_Analysis.h"
#include "panels/docks/UI_ExpanderWidget.h"
#include "panels/markers/MarkerStatesFile.h"
#include "panels/markers/UI_MarkerSelectionFilteringWidget.h"
#include "panels/models/QTableItemModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// The index is the table column, and the same numbers key the proxy's bounds and search patterns:
// 0 is the name, 1 to 6 the statistics, 7 the annotation. Reordering the titles means changing the
// cells in fillTable and the column numbers in the slots too.
const char* const kTitles[8] = {"\nName",        "Global\nMean", "Local\nMean", "L-G\nMean",
                                "Global\nStdev", "Local\nStdev", "L/G\nStdev",  "\nAnnotation"};

// Rounds to two decimals with halves going up, also below zero: 0.125 gives floor(12.5 + 0.5) /
// 100 = 0.13, while -0.125 gives floor(-12.5 + 0.5) / 100 = -0.12.
float rounded(double x)
{
    return float(std::floor(100.0 * x + 0.5) / 100.0);
}

} // namespace

UI_MarkerSelectionListWidget::UI_MarkerSelectionListWidget(QWidget* parent, int32_t span)
    : UI_MarkerSelectionBaseWidget(parent), columnSpan(span)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout = new QGridLayout(this);
    layout->setAlignment(Qt::AlignTop);

    tableView = new QTableView(this);
    tableView->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->horizontalHeader()->setSectionsMovable(true);
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    tableModel = new QTableItemModel(tableView, true, 8);
    QStringList titles;
    for (const char* title : kTitles) {
        tableModel->columnTitles.push_back(QString::fromLatin1(title));
        titles << QString::fromLatin1(title);
    }
    proxy.setSourceModel(tableModel);
    tableView->setModel(&proxy);
    // Once the user sorts or filters, a view row no longer equals a dimension number, so slots
    // that start from a view index have to go through proxy.mapToSource first.
    tableView->setSortingEnabled(true);
    connect(tableView, &QTableView::clicked, this,
            &UI_MarkerSelectionListWidget::markerCheckboxClicked);
    connect(tableView, &QTableView::customContextMenuRequested, this,
            &UI_MarkerSelectionListWidget::customMenuRequested);

    filteringWidget = new UI_MarkerSelectionFilteringWidget(this, &proxy, titles, vstStatistics);
    connect(filteringWidget, &UI_MarkerSelectionFilteringWidget::updateSignal, this,
            &UI_MarkerSelectionListWidget::updateListViewNrSlot);
    connect(filteringWidget, &UI_MarkerSelectionFilteringWidget::ZeroFilteringChangedSignal, this,
            &UI_MarkerSelectionListWidget::ZeroFilteringChanged);
    connect(filteringWidget, &UI_MarkerSelectionFilteringWidget::VSTStatisticsChangedSignal, this,
            &UI_MarkerSelectionListWidget::VSTStatisticsChanged);

    filterSection = new UI_ExpanderWidget(this, true, false);
    filterSection->setTitle(QStringLiteral("Advanced Filtering"));
    filterSection->setBody(filteringWidget);
    filterSection->hideBody(true);
    filterSection->setEnabled(useStatistics);

    int row = 0;
    layout->addWidget(filterSection, row++, 0, 1, columnSpan);
    // The row counter is captured by reference, so each call takes the next grid row. The field is
    // a reference to the member pointer, which lets the caller connect it right after the call.
    auto addSearch = [this, &row](const char* text, QLineEdit*& field) {
        auto* line = new QHBoxLayout();
        line->addWidget(new QLabel(QLatin1String(text), this));
        field = new QLineEdit(this);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(field);
        layout->addLayout(line, row++, 0, 1, columnSpan);
    };
    addSearch("Name matches ", nameSearchField);
    addSearch("Annotation matches ", annotationSearchField);
    connect(nameSearchField, &QLineEdit::textChanged, this,
            &UI_MarkerSelectionListWidget::searchFieldChanged);
    connect(annotationSearchField, &QLineEdit::textChanged, this,
            &UI_MarkerSelectionListWidget::annotationFieldChanged);

    auto* filters = new QHBoxLayout();
    onlyChosenBox = new QCheckBox(QStringLiteral("Only Show Selected"), this);
    exclusionBox = new QCheckBox(QStringLiteral("Filter Excluded Markers"), this);
    filters->addWidget(onlyChosenBox);
    filters->addWidget(exclusionBox);
    layout->addLayout(filters, row++, 0, 1, columnSpan);
    connect(onlyChosenBox, &QCheckBox::stateChanged, this,
            &UI_MarkerSelectionListWidget::filterSelectedChanged);
    connect(exclusionBox, &QCheckBox::stateChanged, this,
            &UI_MarkerSelectionListWidget::applyExclusionListChanged);

    auto* statistics = new QHBoxLayout();
    statisticsBox = new QCheckBox(QStringLiteral("Use Statistics"), this);
    // The boxes get their initial states before they are connected, so ShowStatisticsChanged and
    // ZeroFilteringChanged do not run during construction.
    statisticsBox->setChecked(useStatistics);
    zeroBox = new QCheckBox(QStringLiteral("Ignore 0 values"), this);
    zeroBox->setChecked(ignoreZeros);
    zeroBox->setEnabled(useStatistics);
    statistics->addWidget(statisticsBox);
    statistics->addWidget(zeroBox);
    layout->addLayout(statistics, row++, 0, 1, columnSpan);
    connect(statisticsBox, &QCheckBox::stateChanged, this,
            &UI_MarkerSelectionListWidget::ShowStatisticsChanged);
    connect(zeroBox, &QCheckBox::stateChanged, this,
            &UI_MarkerSelectionListWidget::ZeroFilteringChanged);

    auto* slider = new QHBoxLayout();
    slider->addWidget(new QLabel(QStringLiteral("More"), this));
    thresholdSlider = new QSlider(Qt::Horizontal, this);
    slider->addWidget(thresholdSlider);
    slider->addWidget(new QLabel(QStringLiteral("Less"), this));
    layout->addLayout(slider, row++, 0, 1, columnSpan);
    connect(thresholdSlider, &QSlider::valueChanged, this,
            &UI_MarkerSelectionListWidget::stdevThresholdSliderChanged);

    layout->addWidget(tableView, row++, 0, 1, columnSpan);
    // Statistics start switched off, so this leaves just the name column showing until the user
    // asks for more.
    applyStatisticsVisibility();
}

// Can be called repeatedly: the first call creates the count line and buttons, later calls only
// refresh the exclusion box and the table. Whether there is a Sample box is settled by the value
// of show on that first call.
void UI_MarkerSelectionListWidget::rebuild(bool show)
{
    showSample = show;
    // The label has to exist before fillTable, which ends by updating the count. The constructor
    // fills grid rows 0 to 6, so rowCount() puts the label in row 7.
    if (!countLabel) {
        countLabel = new QLabel(QStringLiteral("text missing"), this);
        layout->addWidget(countLabel, layout->rowCount(), 0, 1, columnSpan);
    }
    // If this changes the box, applyExclusionListChanged runs and switches the proxy's name
    // exclusion to match the analysis.
    if (analysis)
        exclusionBox->setChecked(analysis->applyExclusionList);
    fillTable();
    // This button doubles as the mark that the controls below were already built; without the
    // check each rebuild would add another set.
    if (nonVisibleButton)
        return;

    // The count line is the last row at this point, so the buttons go into the three rows after
    // it: 8, 9 and 10 when the label is in row 7.
    const int countRow = layout->rowCount() - 1;
    if (show) {
        sampleBox = new QCheckBox(QStringLiteral("Sample"), this);
        sampleBox->setChecked(sampleTicked);
        layout->addWidget(sampleBox, countRow, columnSpan - 1);
        connect(sampleBox, &QCheckBox::toggled, this, [this](bool on) { sampleTicked = on; });
    }
    // With a columnSpan of 2 each button takes one column. The lower limit of 1 keeps the span
    // from becoming 0 when columnSpan is 1.
    const int half = std::max(1, columnSpan / 2);
    auto* visible = new QPushButton(QStringLiteral("Select Only Visible Markers"), this);
    nonVisibleButton = new QPushButton(QStringLiteral("Select Only Non Visible Markers"), this);
    loadButton = new QPushButton(QStringLiteral("Load Selection"), this);
    saveButton = new QPushButton(QStringLiteral("Save Selection"), this);
    auto* names = new QPushButton(QStringLiteral("Switch Names"), this);
    layout->addWidget(visible, countRow + 1, 0, 1, half);
    layout->addWidget(nonVisibleButton, countRow + 1, half, 1, half);
    layout->addWidget(loadButton, countRow + 2, 0, 1, half);
    layout->addWidget(saveButton, countRow + 2, half, 1, half);
    layout->addWidget(names, countRow + 3, 0, 1, half);
    connect(visible, &QPushButton::clicked, this,
            &UI_MarkerSelectionListWidget::selectOnlyVisibleMarkers);
    connect(nonVisibleButton, &QPushButton::clicked, this,
            &UI_MarkerSelectionListWidget::selectOnlyNonVisibleMarkers);
    connect(loadButton, &QPushButton::clicked, this, &UI_MarkerSelectionListWidget::loadSelection);
    connect(saveButton, &QPushButton::clicked, this, &UI_MarkerSelectionListWidget::saveSelection);
    connect(names, &QPushButton::clicked, this,
            &UI_MarkerSelectionListWidget::switchMarkerNamesClicked);
}

// Brings the table in line with the current header, name kind and statistics settings. Row i of
// the source model is dimension i, the same index that selection uses, and the other methods rely
// on that.
void UI_MarkerSelectionListWidget::fillTable()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    const WQM_FileHeader* header = manager->header();
    const QStringList names =
        header ? (nameKind == LongNames ? header->longNames() : header->shortNames())
               : QStringList();
    const size_t n = size_t(names.size());
    // On a change in the number of dimensions, choices at the indices that remain are kept and
    // added dimensions start unselected.
    if (selection.size() != n)
        selection.resize(n, false);
    if (n == 0) {
        tableModel->beginResetModel();
        tableModel->setRowCount(0);
        tableModel->endResetModel();
        updateListViewNrSlot();
        return;
    }

    // Yields null when statistics are off or there are no points, so nothing is computed unless
    // the user asked for it. Otherwise it computes the chosen kind and returns a pointer into the
    // points object, which stays the owner.
    auto statisticsOf =
        [this](WQM_DerivedDataPoints* points) -> std::vector<WQM_MarkerStatistics>* {
        if (!useStatistics || !points)
            return nullptr;
        if (vstStatistics) {
            points->computeVstStatistics();
            return &points->vstStatistics;
        }
        points->computeStatistics(false);
        return &points->statistics;
    };
    std::vector<WQM_MarkerStatistics>* global =
        statisticsOf(manager->getDerivedDataPoints(QStringLiteral("All Points"), true));
    std::vector<WQM_MarkerStatistics>* local = nullptr;
    if (analysis) {
        // An analysis without an input selection has no local values to compare, so the table is
        // left as it stands.
        if (!analysis->inputSelection)
            return;
        local = statisticsOf(analysis->inputSelection);
    }

    tableView->setEnabled(false);
    // A model reset is needed only when the number of rows changes; otherwise the rows are
    // overwritten in place. The same flag guards endResetModel below, as the begin and end calls
    // must be paired.
    const bool reset = size_t(tableModel->rowCount()) != n;
    if (reset) {
        tableModel->beginResetModel();
        tableModel->setRowCount(n);
    }
    // Without an analysis all columns are hidden. With one the name always shows, and the other
    // seven follow the statistics switch.
    for (int c = 0; c < 8; ++c)
        tableView->setColumnHidden(c, !analysis || (c > 0 && !useStatistics));

    thresholdSteps.clear();
    // Both sets are indexed by dimension below, so each must cover all n of them. If not, cells 1
    // to 6 stay empty for every row.
    const bool statistics =
        analysis && global && local && global->size() >= n && local->size() >= n;
    for (size_t i = 0; i < n; ++i) {
        std::vector<QVariant> cells(8);
        cells[0] = names[int(i)];
        if (header && i < header->dimensions().size())
            cells[7] = header->dimensions()[i].annotation;
        if (statistics) {
            const WQM_MarkerStatistics& g = (*global)[i];
            const WQM_MarkerStatistics& l = (*local)[i];
            const double gm = ignoreZeros ? g.nonZeroMean : g.mean;
            const double lm = ignoreZeros ? l.nonZeroMean : l.mean;
            const double gd = ignoreZeros ? g.nonZeroStandardDeviation : g.standardDeviation;
            const double ld = ignoreZeros ? l.nonZeroStandardDeviation : l.standardDeviation;
            // The deviations are rounded before they are divided, so the ratio agrees with the two
            // columns on screen: 1.237 and 0.5 show as 1.24 and 0.5 and give 2.48, not 2.47.
            const float G = rounded(gd), L = rounded(ld);
            cells[1] = QVariant(rounded(gm));
            cells[2] = QVariant(rounded(lm));
            // The difference uses the unrounded means, so it can differ by a hundredth from the
            // columns beside it: 0.374 and 0.126 show as 0.37 and 0.13, yet the difference 0.248
            // shows as 0.25.
            cells[3] = QVariant(rounded(lm - gm));
            cells[4] = QVariant(double(G));
            cells[5] = QVariant(rounded(L));
            // A global deviation that rounds to zero, such as 0.004, gives a ratio of 0 instead of
            // a division by zero.
            cells[6] = G != 0.0f ? QVariant(rounded(double(L) / double(G))) : QVariant(0);
            // Keeps each rounded local deviation once, so every slider step stands for a different
            // threshold: 0.5, 1.2 and 0.5 make two steps.
            if (std::find(thresholdSteps.begin(), thresholdSteps.end(), double(L)) ==
                thresholdSteps.end())
                thresholdSteps.push_back(double(L));
        }
        tableModel->setRow(i, cells, selection[i] ? Qt::Checked : Qt::Unchecked, false);
    }
    if (reset) {
        tableModel->setGreyedOut(false);
        tableModel->endResetModel();
    }
    if (!thresholdSteps.empty()) {
        // Slider position 0 means no threshold and position v means thresholdSteps[v - 1], hence a
        // maximum equal to the size. Deviations 0.2, 0.5 and 1.1 give the range 0 to 3. Returning
        // to 0 from another position fires the slider's slot, which clears the bound on column 5.
        std::sort(thresholdSteps.begin(), thresholdSteps.end());
        thresholdSlider->setRange(0, int(thresholdSteps.size()));
        thresholdSlider->setValue(0);
    }
    updateListViewNrSlot();
    tableView->setEnabled(true);
}

void UI_MarkerSelectionListWidget::applyStatisticsVisibility()
{
    filterSection->setEnabled(useStatistics);
    // Switching statistics off collapses the section; switching them on only enables it, and the
    // user opens it.
    if (!useStatistics)
        filterSection->hideBody(true);
    thresholdSlider->setEnabled(useStatistics);
    zeroBox->setEnabled(useStatistics);
    // The annotation, column 7, is shown and hidden together with the statistics; column 0 is not
    // touched.
    for (int c = 1; c < 8; ++c)
        tableView->setColumnHidden(c, !useStatistics);
}

void UI_MarkerSelectionListWidget::publishChoice()
{
    // Without a bound analysis the default marker states stay unchanged as well.
    if (!analysis)
        return;
    // One pass for the whole choice: bit by bit would rebuild the active list once per change.
    std::vector<int32_t> active;
    // Collects the dimension numbers in ascending order: a selection of true, false, true becomes
    // 0, 2.
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i])
            active.push_back(int32_t(i));
    analysis->setActiveMarkers(active);
    defaultMarkerStates()->markerStates = selection;
}

void UI_MarkerSelectionListWidget::applyChoice()
{
    // Both lengths are checked because fillTable can resize selection and then return before it
    // resizes the table.
    for (size_t i = 0; i < selection.size() && i < size_t(tableModel->rowCount()); ++i)
        tableModel->setCheckState(i, selection[i] ? Qt::Checked : Qt::Unchecked);
    publishChoice();
    updateListViewNrSlot();
}

void UI_MarkerSelectionListWidget::showOnlySelected()
{
    // Ticking the box fires filterSelectedChanged, which sets the proxy and the count. If it is
    // already ticked, nothing happens.
    onlyChosenBox->setChecked(true);
}

void UI_MarkerSelectionListWidget::setSelection(std::vector<int32_t> dimensions)
{
    std::fill(selection.begin(), selection.end(), false);
    // Numbers outside the data set are ignored and duplicates do no harm: with four dimensions,
    // the list 1, 7, -1, 1 selects only dimension 1. The sign is tested first because a negative
    // number would become a huge one as size_t.
    for (int32_t d : dimensions)
        if (d >= 0 && size_t(d) < selection.size())
            selection[size_t(d)] = true;
    applyChoice();
}

void UI_MarkerSelectionListWidget::setExclusionList(const QSet<QByteArray>& names)
{
    // While the exclusion box is ticked, a changed list must filter the rows again at once. While
    // it is not, storing the names is enough, since ticking the box later invalidates the filter.
    if (exclusionBox->isChecked()) {
        if (names != proxy.excludedNames) {
            proxy.excludedNames = names;
            proxy.invalidateFilter();
        }
    } else {
        proxy.excludedNames = names;
    }
    applyChoice();
    update();
}

QString UI_MarkerSelectionListWidget::countText() const
{
    // Counted from selection and not from the proxy, so chosen markers hidden by a filter are
    // included and the selected number can exceed the visible one.
    const long chosen = long(std::count(selection.begin(), selection.end(), true));
    return QStringLiteral("%1 available, %2 visible %3 selected. exclusion list: %4")
        .arg(tableModel->rowCount())
        .arg(proxy.rowCount())
        .arg(chosen)
        .arg(WQM_DataManager::instance()->exclusionList.size());
}

void UI_MarkerSelectionListWidget::updateListViewNrSlot()
{
    // The label is null until the first rebuild, but the filters are connected from construction
    // on and can get here earlier.
    if (countLabel)
        countLabel->setText(countText());
}
