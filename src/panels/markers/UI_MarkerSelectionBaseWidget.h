#pragma once
// Common base of the marker choosers: the choice as one bit per dimension, an optional "Sample"
// pseudo-marker, and the analysis whose active markers the chooser edits.
#include <QWidget>

#include <cstdint>
#include <vector>

class WQM_Analysis;

class UI_MarkerSelectionBaseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_MarkerSelectionBaseWidget(QWidget* parent = nullptr);

    // Rebuilds the controls for the current data set.
    virtual void rebuild(bool showSample) = 0;
    virtual void showOnlySelected() {}
    virtual void setSelection(std::vector<int32_t> dimensions) { (void)dimensions; }

    // -1 first when the "Sample" pseudo-marker is shown and ticked, then the chosen dimensions in
    // ascending order.
    std::vector<int32_t> getSelection() const;
    std::vector<bool> getSelectionBits() const { return selection; }

    // Not owned; null when the chooser stands alone.
    WQM_Analysis* analysis = nullptr;
    bool showSample = false;
    std::vector<bool> selection;
    bool sampleTicked = true;
};
