#pragma once
// A tree of the labels of several meta-data categories, one level per category, each label with
// its colour. Selecting labels makes the matching cells the global selection "Selection" and fills
// the per-file selection clusters; a change of the selection made elsewhere clears the tree's.
#include <QByteArray>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <vector>

class QTreeWidget;

class UI_MetaDataTreeSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_MetaDataTreeSelectionWidget(QWidget* parent = nullptr);

    // Rebuilds the tree from the named categories, one level per name in the given order; names
    // without a category are skipped.
    void updateTree(const QList<QByteArray>& categoryNames);

    QTreeWidget* tree = nullptr;
    // Category indices, one per tree level.
    std::vector<int32_t> levels;

signals:
    void selectionChangedSignal();

public slots:
    void selectionRefreshed(void* object);

private slots:
    void selectionChanged();
};
