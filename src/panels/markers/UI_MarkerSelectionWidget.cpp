/*
 * Turns the marker names of the data header into check boxes and keeps the boxes, the selection
 * flags and the analysis in step. The constructor only takes over the default flags, so rebuild
 * has to run before there is anything to click. selection is indexed by dimension, while
 * checkBoxes and entries are indexed by position in the grid; entries translates a position into
 * its dimension. Clicking and inverting write to selection and to the analysis, if one is set, and
 * loading fills selection from a file and rebuilds the grid from it.
 */
#include "panels/markers/UI_MarkerSelectionWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_Analysis.h"
#include "panels/markers/MarkerStatesFile.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>

UI_MarkerSelectionWidget::UI_MarkerSelectionWidget(QWidget* parent)
    : UI_MarkerSelectionBaseWidget(parent)
{
    layout = new QGridLayout(this);
    layout->setAlignment(Qt::AlignTop);
    selection = defaultMarkerStates()->markerStates;
}

void UI_MarkerSelectionWidget::rebuild(bool show)
{
    showSample = show;
    WQM_DataManager* manager = WQM_DataManager::instance();
    const QStringList names = manager->header() ? manager->header()->longNames() : QStringList();
    const size_t n = size_t(names.size());

    // takeAt only detaches the item from the layout; its widget would otherwise stay on the panel
    // underneath the new grid.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    checkBoxes.assign(n, nullptr);
    sampleBox = nullptr;
    inverseButton = loadButton = defaultButton = nullptr;
    // An empty selection is filled with true, so all markers start ticked, while a non-empty one
    // gets false for the additions: 3 flags and 5 markers leave dimensions 3 and 4 unticked.
    // Surplus flags are kept when there are fewer markers.
    if (selection.size() < n)
        selection.resize(n, selection.empty());
    entries.clear();
    if (n == 0)
        return;
    for (size_t i = 0; i < n; ++i)
        entries.emplace_back(names[int(i)].toUtf8(), int32_t(i));

    // Column-major: the first (slots mod 4) columns take one slot more.
    const int slotCount = int(n) + (show ? 1 : 0);
    // Ten slots in four columns give q = 2 and r = 2, so the columns hold 3, 3, 2 and 2 boxes and
    // slot 3 lands in row 0 of column 1.
    const int q = slotCount / columnCount, r = slotCount % columnCount;
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < columnCount; ++c)
        for (int row = 0; row < q + (c < r ? 1 : 0); ++row)
            cells.emplace_back(row, c);
    for (size_t k = 0; k < n; ++k) {
        auto* box = new QCheckBox(QString::fromUtf8(entries[k].first), this);
        const int32_t dimension = entries[k].second;
        box->setChecked(selection[size_t(dimension)]);
        if (analysis)
            analysis->setMarkerActive(dimension, selection[size_t(dimension)]);
        layout->addWidget(box, cells[k].first, cells[k].second);
        checkBoxes[k] = box;
        // Connected after the initial setChecked, so that building the grid does not run
        // checkBoxClicked. The lambda captures the position k, which the slot looks up in entries.
        connect(box, &QCheckBox::stateChanged, this, [this, k] { checkBoxClicked(int(k)); });
    }
    if (show) {
        sampleBox = new QCheckBox(QStringLiteral("Sample"), this);
        sampleBox->setChecked(sampleTicked);
        layout->addWidget(sampleBox, cells[n].first, cells[n].second);
        connect(sampleBox, &QCheckBox::stateChanged, this, [this] { checkBoxClicked(kSampleBox); });
    }

    // rowCount is one past the last row, so adding 1 leaves an empty row between the boxes and the
    // buttons.
    const int below = layout->rowCount() + 1;
    inverseButton = new QPushButton(QStringLiteral("Inverse Markers"), this);
    loadButton = new QPushButton(QStringLiteral("Load Selection"), this);
    defaultButton = new QPushButton(QStringLiteral("Set Default"), this);
    layout->addWidget(inverseButton, below, 0, 1, 4);
    layout->addWidget(loadButton, below + 1, 0, 1, 2);
    layout->addWidget(defaultButton, below + 1, 2, 1, 2);
    connect(inverseButton, &QPushButton::clicked, this, &UI_MarkerSelectionWidget::inverseClicked);
    connect(loadButton, &QPushButton::clicked, this, &UI_MarkerSelectionWidget::loadClicked);
    connect(defaultButton, &QPushButton::clicked, this,
            &UI_MarkerSelectionWidget::setDefaultClicked);
}

void UI_MarkerSelectionWidget::checkBoxClicked(int idx)
{
    // kSampleBox is negative and fails the range test, which leads it to the second branch. The
    // state is read from the box and not toggled, so a repeated call stores the same flag again.
    if (idx >= 0 && size_t(idx) < checkBoxes.size() && checkBoxes[size_t(idx)]) {
        const int32_t dimension = entries[size_t(idx)].second;
        selection[size_t(dimension)] = checkBoxes[size_t(idx)]->isChecked();
        if (analysis)
            analysis->setMarkerActive(dimension, selection[size_t(dimension)]);
    } else if (idx == kSampleBox && showSample && sampleBox) {
        sampleTicked = sampleBox->isChecked();
    }
}

void UI_MarkerSelectionWidget::inverseClicked()
{
    for (size_t k = 0; k < checkBoxes.size(); ++k) {
        QCheckBox* box = checkBoxes[k];
        const int32_t dimension = entries[k].second;
        const bool bit = !box->isChecked();
        selection[size_t(dimension)] = bit;
        // Without the blocker, setChecked would emit stateChanged and run checkBoxClicked, and the
        // analysis would be given the same flag twice.
        const QSignalBlocker blocker(box);
        box->setChecked(bit);
        if (analysis)
            analysis->setMarkerActive(dimension, bit);
    }
    if (showSample && sampleBox) {
        sampleTicked = !sampleBox->isChecked();
        const QSignalBlocker blocker(sampleBox);
        sampleBox->setChecked(sampleTicked);
    }
}

void UI_MarkerSelectionWidget::loadClicked()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    QString folder = settings->value(QStringLiteral("exportDefaultFilePath")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path =
        Prompter::current()->getOpenFileName(this, QString(), folder, tr("Text Files (*.txt)"),
                                             nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means that no file was chosen; the flags, the defaults and the grid stay as
    // they are.
    if (path.isEmpty())
        return;
    if (readMarkerStates(path.toStdString(), selection)) {
        // The defaults change only after a successful read. Widgets constructed later take their
        // first selection from them.
        defaultMarkerStates()->markerStates = selection;
        qDebug().noquote() << "\nLoaded default marker states from file. New Analyses will be "
                              "created with the new default setting.";
    }
    rebuild(showSample);
}

void UI_MarkerSelectionWidget::setDefaultClicked()
{
    storeDefaultMarkerStates(selection, this);
}
