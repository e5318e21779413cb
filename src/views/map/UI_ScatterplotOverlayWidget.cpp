/*
 * Fills a two-label box with what the data manager knows about one cell. The constructor builds
 * the labels and caches the preset cluster sets; showPointInfo then composes title and body anew
 * for a cell, reading the marker and category fields that are set from outside. Every lookup is
 * checked against the bounds of its container, and a piece that cannot be found is left out or
 * left empty. showPointInfo can hide the box but does not show it, which is up to the caller.
 */
#include "views/map/UI_ScatterplotOverlayWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cstdint>

UI_ScatterplotOverlayWidget::UI_ScatterplotOverlayWidget(QWidget* parent,
                                                         WQM_DataManager* dataManager)
    : QWidget(parent), _dataManager(dataManager)
{
    auto* grid = new QGridLayout(this);
    _titleLabel = new QLabel(this);
    _bodyLabel = new QLabel(this);
    _titleLabel->setStyleSheet(
        QStringLiteral("font-weight: 800;color: rgb(255, 255, 113);padding - bottom: 5px;"));
    _bodyLabel->setStyleSheet(
        QStringLiteral("font-weight: 200;color: whitesmoke;padding - left: 5px; "));
    grid->addWidget(_titleLabel, 0, 0);
    grid->addWidget(_bodyLabel, 1, 0);
    setStyleSheet(
        QStringLiteral("left:0px;top:0px;border-radius: 1px; background: #333;opacity: 0.9;"));
    // A plain QWidget paints no style-sheet background without this.
    setAttribute(Qt::WA_StyledBackground, true);
    // The box only informs: clicks and moves on it are the map's.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hide();

    if (!_dataManager)
        return;
    const std::vector<WQM_DerivedDataClusters*> sets = _dataManager->listDerivedDataClusters();
    // The search ends at the first gap: with level0, level1 and level3 registered, two sets are
    // kept. The position in the vector therefore equals the level number.
    for (int level = 0;; ++level) {
        const std::string wanted = "level" + std::to_string(level);
        const auto found = std::find_if(sets.begin(), sets.end(), [&](WQM_DerivedDataClusters* s) {
            return s && s->name() == wanted;
        });
        if (found == sets.end())
            break;
        _presetClusterSets.push_back(*found);
    }
}

int UI_ScatterplotOverlayWidget::lastClusterHolding(const WQM_DerivedDataClusters& set,
                                                    const PointRef& point)
{
    const int64_t count = int64_t(set.members.size());
    int found = -1;
    // The highest matching index wins, so the answer does not depend on the thread count.
#pragma omp parallel for schedule(static) reduction(max : found)
    for (int64_t i = 0; i < count; ++i) {
        const std::vector<PointRef>& members = set.members[size_t(i)];
        // A linear search through the members, repeated for the clusters of every level shown, so
        // the cost of a call grows with the size of the preset sets.
        if (std::find(members.begin(), members.end(), point) != members.end())
            found = std::max(found, int(i));
    }
    return found;
}

void UI_ScatterplotOverlayWidget::showPointInfo(const PointRef& point)
{
    if (point.file < 0) {
        hide();
        return;
    }
    const WQM_FileEntry* file = nullptr;
    // The file pointer stays null for an index beyond the loaded files, and the title and marker
    // parts below test it.
    if (_dataManager && size_t(point.file) < _dataManager->files.size())
        file = &_dataManager->files[size_t(point.file)];

    QString title;
    if (file && file->header() && point.row < uint64_t(file->header()->itemNames().size()))
        title = file->header()->itemNames()[int(point.row)];
    _titleLabel->setText(title);

    QString body;
    for (size_t level = 0; level < _presetClusterSets.size(); ++level) {
        const WQM_DerivedDataClusters* set = _presetClusterSets[level];
        const int cluster = set ? lastClusterHolding(*set, point) : -1;
        // The first level without a cluster for the cell ends the list, even if a deeper level
        // would hold it.
        if (cluster < 0)
            break;
        // Deeper levels start a new line indented by one space per level: level 2 begins with a
        // line break and two spaces.
        if (level > 0)
            body += QLatin1Char('\n') + QString(int(level), QLatin1Char(' '));
        body += QString::fromStdString(set->clusterName(cluster));
    }

    const WQM_FileHeader* merged = _dataManager ? _dataManager->header() : nullptr;
    const WQM_HybridNonSparseDataContainer* values = file ? file->container().get() : nullptr;
    // The marker index has to be valid twice, in the merged header that gives the name and in the
    // file's own container that gives the value, since the two are bounded separately.
    if (_marker >= 0 && merged && uint64_t(_marker) < merged->dimensionCount() && values &&
        point.row < values->rowCount() && uint64_t(_marker) < values->columnCount()) {
        const float value = values->get(point.row, uint32_t(_marker));
        const QString line = QStringLiteral("\n") + merged->dimensionName(_marker) +
                             QStringLiteral(" expression: ") + QString::number(value, 'g', 6);
        // The line already begins with a line break, so this adds a nearly blank line between the
        // clusters and the marker.
        if (!body.isEmpty())
            body += QStringLiteral("\n ");
        body += line;
    }

    if (_metaDataCategory > 0 && _dataManager &&
        size_t(_metaDataCategory) < _dataManager->metaData.size()) {
        const MetaDataCategory& category = _dataManager->metaData[size_t(_metaDataCategory)];
        QString label;
        // Categories may hold fewer files or rows than are loaded; the category name then appears
        // with an empty label.
        if (size_t(point.file) < category.values.size() &&
            point.row < category.values[size_t(point.file)].size())
            label = category.values[size_t(point.file)][point.row].label;
        const QString line = QStringLiteral("\n") + category.name + QStringLiteral(": ") + label;
        if (!body.isEmpty())
            body += QLatin1Char('\n');
        body += line;
    }
    _bodyLabel->setText(body);
}
