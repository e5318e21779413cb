#pragma once
// "Select Analysis": the list of the analyses a further map view can be attached to.
#include <QDialog>
#include <QStringList>

class QGridLayout;
class QListView;

class UI_AnalysisSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Builds the dialog over the names; the first name starts selected.
    void setupUi(const QStringList& names);
    // The row of the first selected name, -1 when none is selected.
    int selectedRow() const;

    QListView* listView() const { return m_listView; }

private:
    QGridLayout* m_layout = nullptr;
    QListView* m_listView = nullptr;
};
