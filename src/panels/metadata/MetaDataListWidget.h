#pragma once
// The map view's meta-data legend: a frameless, transparent list whose items show their text
// right-aligned with the colour icon on the right.
#include <QListWidget>

class MetaDataListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit MetaDataListWidget(QWidget* parent = nullptr);

protected:
    QStyleOptionViewItem viewOptions() const override;
};
