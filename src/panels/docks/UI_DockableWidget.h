#pragma once
// The dock base of the map, plot and web-page views and of the container, down-sampling and
// file-information docks: a content widget with a grid, the visibility the owner last asked for
// beside the one Qt last reported, and the per-selection scratch lists the map docks use when they
// translate between their renderer's selections and the data manager's global selections.
#include "panels/docks/FileRowBits.h"

#include <QDockWidget>

#include <cstdint>
#include <vector>

class QGridLayout;

class UI_DockableWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit UI_DockableWidget(QWidget* parent = nullptr);
    ~UI_DockableWidget() override;

    // Called for every view dock when meta-data change; empty here.
    virtual void metaDataUpdated();

    bool visibilityRequested() const { return m_visibilityRequested; }
    void setVisibilityRequested(bool requested) { m_visibilityRequested = requested; }
    bool isShownByQt() const { return m_visible; }
    QGridLayout* gridLayout() const { return m_layout; }
    QWidget* contentWidget() const { return m_contentWidget; }

    // Scratch state of the map docks, one entry per global selection: the rows of the selection
    // per loaded file, one flag per map point (32767 selected, 0 not; the renderer keeps a
    // pointer to it), and the selection's size when it was last converted.
    std::vector<FileRowBits> selectionBitMasks[2];
    std::vector<int16_t> selectionFlags[2];
    int32_t convertedSizes[2] = {0, 0};

public slots:
    void setVisibilityChanged(bool visible);
    void setVisibility(bool visible);
    void toggleVisibility();

protected:
    bool m_visibilityRequested = false;
    bool m_visible = false;
    QGridLayout* m_layout = nullptr;

private:
    QWidget* m_contentWidget = nullptr;
};
