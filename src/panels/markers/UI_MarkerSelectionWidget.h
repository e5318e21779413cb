#pragma once
// The simple marker chooser: a four-column grid of check boxes with buttons to invert the
// choice, load a marker-state file and store the choice as the default for new analyses.
#include "panels/markers/UI_MarkerSelectionBaseWidget.h"

#include <QByteArray>

#include <utility>

class QCheckBox;
class QGridLayout;
class QPushButton;

class UI_MarkerSelectionWidget : public UI_MarkerSelectionBaseWidget
{
    Q_OBJECT

public:
    explicit UI_MarkerSelectionWidget(QWidget* parent = nullptr);

    void rebuild(bool showSample) override;

    QGridLayout* layout = nullptr;
    std::vector<QCheckBox*> checkBoxes;
    QCheckBox* sampleBox = nullptr;
    QPushButton* inverseButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* defaultButton = nullptr;
    std::vector<std::pair<QByteArray, int32_t>> entries;
    int32_t columnCount = 4;
    int32_t nameKind = 0;

    // The index checkBoxClicked is given for the sample box.
    static constexpr int kSampleBox = -1;

public slots:
    // idx: a marker box's position, or kSampleBox.
    void checkBoxClicked(int idx);
    void inverseClicked();
    void loadClicked();
    void setDefaultClicked();
};
