#pragma once
// The "Advanced Filtering" section of the marker list: a lower bound per statistics column
// (optionally on absolute values) and the switch for variance-stabilised statistics.
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QSortFilterProxyModel;
class QLineEdit;

class UI_MarkerSelectionFilteringWidget : public QWidget
{
    Q_OBJECT

public:
    UI_MarkerSelectionFilteringWidget(QWidget* parent, QSortFilterProxyModel* proxy,
                                      const QStringList& titles, bool varianceStabilised);

    // The bound field of statistics column c (1 to 6).
    QLineEdit* boundField(int column) const { return m_fields[column - 1]; }
    // Applies a lower-bound text or the absolute-value switch to column c of the proxy.
    void setLowerBound(int column, const QString& text);
    void setAbsolute(int column, int state);

    QSortFilterProxyModel* proxy = nullptr;
    QCheckBox* vstBox = nullptr;
    QGridLayout* grid = nullptr;

signals:
    void updateSignal();
    void ZeroFilteringChangedSignal(int state);
    void VSTStatisticsChangedSignal(int state);

public slots:
    void filter1Changed(QString text) { setLowerBound(1, text); }
    void filter2Changed(QString text) { setLowerBound(2, text); }
    void filter3Changed(QString text) { setLowerBound(3, text); }
    void filter4Changed(QString text) { setLowerBound(4, text); }
    void filter5Changed(QString text) { setLowerBound(5, text); }
    void filter6Changed(QString text) { setLowerBound(6, text); }
    void filter1AbsChanged(int state) { setAbsolute(1, state); }
    void filter2AbsChanged(int state) { setAbsolute(2, state); }
    void filter3AbsChanged(int state) { setAbsolute(3, state); }
    void filter4AbsChanged(int state) { setAbsolute(4, state); }
    void filter5AbsChanged(int state) { setAbsolute(5, state); }
    void filter6AbsChanged(int state) { setAbsolute(6, state); }
    void VSTStatisticsChanged(int state);

private:
    QLineEdit* m_fields[6] = {};
};
