#pragma once
// The start-up choice of a built-in dataset: one button per single-species and multi-species
// entry under their headings. A button ends the dialog as soon as it is pressed; closing the
// dialog rejects it.
#include "app/datasets/DatasetEntry.h"

#include <QDialog>
#include <QString>

#include <vector>

class UI_ViewerDatasetSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UI_ViewerDatasetSelectionDialog(const std::vector<DatasetEntry>& entries,
                                             Qt::WindowFlags flags = Qt::WindowFlags());

    // The pressed button's entry name; empty until a button was pressed.
    QString selectedDataset() const { return m_selected; }

public slots:
    void buttonPressed();

private:
    QString m_selected;
};
