/*
 * Lays out one row per statistics column, 1 to 6, with a bound field and an Abs box, and a
 * variance stabilisation box below them. Edits are written into the proxy's minimumValues and
 * absoluteColumns; the proxy then filters again and updateSignal tells the owner that the visible
 * rows may have changed. The stabilisation box leaves the proxy alone and is only forwarded as a
 * signal.
 */
#include "panels/markers/UI_MarkerSelectionFilteringWidget.h"

#include "panels/models/QMultiColumnSortFilterProxyModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

UI_MarkerSelectionFilteringWidget::UI_MarkerSelectionFilteringWidget(QWidget* parent,
                                                                     QSortFilterProxyModel* proxy,
                                                                     const QStringList& titles,
                                                                     bool varianceStabilised)
    : QWidget(parent), proxy(proxy)
{
    grid = new QGridLayout(this);
    grid->setAlignment(Qt::AlignTop);
    for (int c = 1; c <= 6; ++c) {
        // Column 0 has no bound, so titles are read from index 1 while grid rows and m_fields
        // count from 0. A title list that is too short gives an empty label.
        QString title = c < titles.size() ? titles[c] : QString();
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        grid->addWidget(new QLabel(title + QStringLiteral(" > "), this), c - 1, 0);
        auto* field = new QLineEdit(this);
        field->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        m_fields[c - 1] = field;
        grid->addWidget(field, c - 1, 1);
        auto* absolute = new QCheckBox(QStringLiteral("Abs"), this);
        grid->addWidget(absolute, c - 1, 2);
        connect(field, &QLineEdit::textChanged, this,
                [this, c](const QString& text) { setLowerBound(c, text); });
        connect(absolute, &QCheckBox::stateChanged, this,
                [this, c](int state) { setAbsolute(c, state); });
    }
    vstBox = new QCheckBox(QStringLiteral("Compute Variance Stabilizing Transformation"), this);
    // Set before the connect below, so the initial state emits no signal.
    vstBox->setChecked(varianceStabilised);
    grid->addWidget(vstBox, 6, 0, 1, 3);
    connect(vstBox, &QCheckBox::stateChanged, this,
            &UI_MarkerSelectionFilteringWidget::VSTStatisticsChanged);
}

void UI_MarkerSelectionFilteringWidget::setLowerBound(int column, const QString& text)
{
    auto* multi = qobject_cast<QMultiColumnSortFilterProxyModel*>(proxy);
    if (multi) {
        // An empty field removes the bound altogether, which differs from a bound of 0: negative
        // values pass again.
        if (text.isEmpty())
            multi->minimumValues.erase(column);
        else
            multi->minimumValues[column] = QVariant(text.toFloat());
        multi->invalidateFilter();
    }
    emit updateSignal();
}

void UI_MarkerSelectionFilteringWidget::setAbsolute(int column, int state)
{
    auto* multi = qobject_cast<QMultiColumnSortFilterProxyModel*>(proxy);
    if (multi) {
        if (state == Qt::Checked)
            multi->absoluteColumns.insert(column);
        else
            multi->absoluteColumns.erase(column);
        multi->invalidateFilter();
    }
    emit updateSignal();
}

void UI_MarkerSelectionFilteringWidget::VSTStatisticsChanged(int state)
{
    emit VSTStatisticsChangedSignal(state);
}
