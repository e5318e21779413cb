#pragma once
// The value-transform row of the open dialogs: "Conversion:" with a choice of none, log2(x + 1),
// sqrt(x) and asinh(x / cofactor), the cofactor edited in place. A QObject that adds its widgets
// to a caller's grid layout; the layout's widget owns them.
#include "data/model/ValueTransform.h"

#include <QObject>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

class TransformControl : public QObject
{
    Q_OBJECT
public:
    // Adds the row below the layout's last row.
    explicit TransformControl(QGridLayout* layout);

    ValueTransform transform() const;

    QComboBox* comboBox() const { return m_combo; }
    QLineEdit* cofactorEdit() const { return m_edit; }
    QLabel* closingLabel() const { return m_closing; }

public slots:
    void currentOptionChanged(int option);
    // Takes the edited cofactor when it lies in [1, 100]; otherwise warns and restores it.
    void valueChanged();

private:
    QComboBox* m_combo = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_closing = nullptr;
};
