#include "FuzzTargets.h"

#include "engine/tsne/SparseMatrix.h"
#include "panels/settings/UI_TsneSettingsWidget.h"

namespace {

// A t-SNE settings file: the marker list, then the probability matrix in its binary form.
FuzzOutcome runSettingsFile(const QByteArray& input, const QDir&, uint64_t)
{
    std::vector<int32_t> markers;
    SparseMatrix matrix;
    if (!UI_TsneSettingsWidget::parseSettingsFile(input, markers, matrix))
        return {FuzzOutcome::Rejected, ""};
    for (const SparseRow& row : matrix.rows)
        for (const auto& entry : row.entries)
            if (entry.first >= matrix.size())
                return {FuzzOutcome::Finding, "a row names a column beyond the matrix"};
    // What the settings page writes for them must read back the same.
    std::vector<int32_t> markersAgain;
    SparseMatrix matrixAgain;
    if (!UI_TsneSettingsWidget::parseSettingsFile(
            UI_TsneSettingsWidget::settingsFileBytes(markers, matrix), markersAgain, matrixAgain) ||
        markersAgain != markers || matrixAgain.size() != matrix.size())
        return {FuzzOutcome::Finding, "the settings do not read back as written"};
    return {FuzzOutcome::Accepted, ""};
}

} // namespace

std::vector<FuzzTarget> panelFuzzTargets()
{
    return {makeFuzzTarget("tsne-settings", false, ".vts", 1, runSettingsFile)};
}
