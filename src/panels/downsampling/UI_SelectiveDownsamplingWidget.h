#pragma once
// A floating dock that lists the loaded files with the number of points the input data set has
// in each, takes a target count per file and makes a down-sampled point data set from them.
#include "panels/docks/UI_DockableWidget.h"

#include <cstdint>
#include <vector>

class QTableWidget;
class WQM_Analysis;
class WQM_DerivedDataPoints;

class UI_SelectiveDownsamplingWidget : public UI_DockableWidget
{
    Q_OBJECT

public:
    UI_SelectiveDownsamplingWidget();

    // Refills the table from the source (nothing without one).
    void updateTable();

    WQM_Analysis* analysis = nullptr;
    WQM_DerivedDataPoints* source = nullptr;
    QTableWidget* table = nullptr;
    std::vector<int32_t> selected;
    std::vector<int32_t> targets;

signals:
    void dataDownsampled();

public slots:
    void cellEdited(int row, int column);
    void downsample();
};
