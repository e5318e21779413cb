#pragma once
// Selection-versus-selection differential expression without any widget: per gene, from the two
// selections' statistics records, the means and their difference, the effect size Beta, the
// rank-sum p-value of the non-zero values and its Bonferroni correction. The selected-items panel
// shows the rows; benchmarks and other panels call the same functions.
//
// The per-gene loop runs on OpenMP threads and writes only into the result it returns; the caller
// commits the rows to a table model on the GUI thread afterwards.
#include "data/derived/WQM_MarkerStatistics.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

class ProgressReporter;
class QTableItemModel;

struct DifferentialExpressionThresholds
{
    // Least number of non-zero values per selection for Diff Mean and Beta.
    uint64_t minimumSize = 5;
    // Least number of non-zero values per selection for the rank-sum test; at least 1.
    uint64_t rankSum = 10;

    // "statistics"/"minimumSizeThreshold" and "rankSumThreshold" of the INI file where present,
    // clamped to usable ranges; the defaults otherwise.
    static DifferentialExpressionThresholds fromIniSettings();
};

struct DifferentialExpressionResult
{
    enum Column {
        Gene,
        DiffMean,
        Beta,
        CorrectedPValue,
        Selection1Mean,
        Selection2Mean,
        PValue,
        ColumnCount
    };

    // One row of ColumnCount cells per gene, in gene order. A gene reached after cancellation
    // holds its name and empty texts.
    std::vector<std::vector<QVariant>> rows;
    // Genes whose rank-sum test ran.
    uint64_t testCount = 0;
    // Set when the progress display's cancel flag was seen: the rows are incomplete.
    bool cancelled = false;
};

// The column titles, "\nGene" to "P-Value".
std::vector<QString> differentialExpressionTitles();

// Compares the records of `first` and `second` for every name of `genes` (records beyond either
// vector count as cancelled genes). With a progress display, each gene is reported done and the
// loop stops computing once its cancel flag is set; the caller starts and finishes the run.
DifferentialExpressionResult compareSelections(const QStringList& genes,
                                               const std::vector<WQM_MarkerStatistics>& first,
                                               const std::vector<WQM_MarkerStatistics>& second,
                                               const DifferentialExpressionThresholds& thresholds,
                                               ProgressReporter* progress);

// Multiplies every p-value cell of the corrected column that is not exactly 1 by the test count,
// capped at 1.
void applyBonferroniCorrection(DifferentialExpressionResult& result);

// Replaces the model's rows by `rows` inside one model reset, without per-cell signals.
void storeRows(QTableItemModel& model, const std::vector<std::vector<QVariant>>& rows);
