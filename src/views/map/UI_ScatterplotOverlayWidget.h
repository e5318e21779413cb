#pragma once
// The small dark box a map shows next to the cursor: the name of the cell under it, the preset
// clusters that hold the cell level by level, the value of the marker the map is coloured by and
// the cell's label in the meta-data category the map shows. The map moves and shows the box; the
// box fills itself from the data manager.
#include "data/model/PointRef.h"

#include <QWidget>

#include <vector>

class QLabel;
class WQM_DataManager;
class WQM_DerivedDataClusters;

class UI_ScatterplotOverlayWidget : public QWidget
{
    Q_OBJECT

public:
    // The preset cluster sets ("level0", "level1", ... up to the first missing level) are looked
    // up here, once: sets registered later are not shown.
    UI_ScatterplotOverlayWidget(QWidget* parent, WQM_DataManager* dataManager);

    // Fills both labels for the cell; hides the box for a reference with a negative file index.
    // A reference the data manager does not hold shows an empty title and no values.
    void showPointInfo(const PointRef& point);

    // Not owned.
    WQM_DataManager* _dataManager = nullptr;
    QLabel* _titleLabel = nullptr;
    QLabel* _bodyLabel = nullptr;
    // Not owned: the data manager owns them. Level 0 first.
    std::vector<WQM_DerivedDataClusters*> _presetClusterSets;
    // Category the map shows; -1 and 0 show none.
    int _metaDataCategory = -1;
    // Marker the map is coloured by; -1 none.
    int _marker = -1;

private:
    // The index of the last cluster of `set` whose members hold `point`; -1 when none does.
    static int lastClusterHolding(const WQM_DerivedDataClusters& set, const PointRef& point);
};
