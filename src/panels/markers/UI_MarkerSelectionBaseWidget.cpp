/*
 * Turns the selection bits into a list of dimension indices.
 */
#include "panels/markers/UI_MarkerSelectionBaseWidget.h"

UI_MarkerSelectionBaseWidget::UI_MarkerSelectionBaseWidget(QWidget* parent) : QWidget(parent) {}

std::vector<int32_t> UI_MarkerSelectionBaseWidget::getSelection() const
{
    std::vector<int32_t> result;
    // sampleTicked starts out true, so showSample has to be checked as well. Bits 0, 1, 1 with a
    // ticked sample give -1, 1, 2.
    if (showSample && sampleTicked)
        result.push_back(-1);
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i])
            result.push_back(int32_t(i));
    return result;
}
