/*
 * Compares two selections gene by gene and turns the outcome into table rows. compareSelections
 * fills the rows in parallel, puts the raw p-value into the corrected column as well and counts
 * the tests it ran. applyBonferroniCorrection needs that finished count to scale the corrected
 * column, so it has to follow, and only once, since a second pass would multiply again. storeRows
 * hands rows to the table model. The thresholds decide which genes have their differences set to 0
 * and which go untested.
 */
#include "panels/diffexp/SelectionDifferentialExpression.h"

#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/util/NumberFormat.h"
#include "panels/diffexp/RankSumTest.h"
#include "panels/models/QTableItemModel.h"

#include <omp.h>

#include <cmath>

namespace {

// Rounded from the unrounded value: floor(1000 x + 0.5) / 1000, stored in single precision.
float r3(double x)
{
    return roundToDecimals(x, 3);
}

// Beyond this a threshold only means "never": every sample is smaller.
constexpr double kLargestThreshold = 1e15;

uint64_t clampedThreshold(double value, uint64_t fallback, uint64_t least)
{
    // NaN is caught first because it would fail both comparisons below and reach the cast. The
    // limits keep the cast in range: with a least value of 1, 0.4 becomes 1 and 2.7 becomes 2.
    if (std::isnan(value))
        return fallback;
    if (value < double(least))
        return least;
    if (value > kLargestThreshold)
        return uint64_t(kLargestThreshold);
    return uint64_t(value);
}

} // namespace

DifferentialExpressionThresholds DifferentialExpressionThresholds::fromIniSettings()
{
    DifferentialExpressionThresholds t;
    QSettings* ini = iniSettings(false);
    if (!ini)
        return t;
    const QString minimumKey = QStringLiteral("statistics/minimumSizeThreshold");
    const QString rankSumKey = QStringLiteral("statistics/rankSumThreshold");
    // A value that is not a number keeps the default.
    bool ok = false;
    if (ini->contains(minimumKey)) {
        const uint minimum = ini->value(minimumKey).toUInt(&ok);
        if (ok)
            t.minimumSize = minimum;
    }
    if (ini->contains(rankSumKey)) {
        const double rankSum = ini->value(rankSumKey).toDouble(&ok);
        // The test needs a value on each side.
        if (ok)
            t.rankSum = clampedThreshold(rankSum, t.rankSum, 1);
    }
    return t;
}

std::vector<QString> differentialExpressionTitles()
{
    return {QStringLiteral("\nGene"),
            QStringLiteral("Diff\nMean"),
            QStringLiteral("Beta"),
            QStringLiteral("Corrected\nP-Value"),
            QStringLiteral("Selection 1") + QStringLiteral("\nMean"),
            QStringLiteral("Selection 2") + QStringLiteral("\nMean"),
            QStringLiteral("P-Value")};
}

DifferentialExpressionResult compareSelections(const QStringList& genes,
                                               const std::vector<WQM_MarkerStatistics>& first,
                                               const std::vector<WQM_MarkerStatistics>& second,
                                               const DifferentialExpressionThresholds& thresholds,
                                               ProgressReporter* progress)
{
    using R = DifferentialExpressionResult;
    DifferentialExpressionResult result;
    const int64_t geneCount = genes.size();
    result.rows.assign(size_t(geneCount), std::vector<QVariant>(R::ColumnCount));
    // One counter per thread spares the loop a lock; they are added up afterwards.
    std::vector<uint64_t> tests(size_t(omp_get_max_threads()), 0);
    // Bytes rather than packed bools, whose shared words would let threads writing neighbouring
    // genes race.
    std::vector<uint8_t> skipped(size_t(geneCount), 0);

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t g = 0; g < geneCount; ++g) {
        if (progress)
            progress->setItemDone(uint64_t(g));
        std::vector<QVariant>& row = result.rows[size_t(g)];
        row[R::Gene] = genes[int(g)];
        // An OpenMP loop cannot be left early, so after a cancel the remaining genes take this
        // short path. The gene name stays, and empty texts fill the columns from 1 on.
        if ((progress && progress->canceling.load()) || size_t(g) >= first.size() ||
            size_t(g) >= second.size()) {
            for (int c = 1; c < R::ColumnCount; ++c)
                row[size_t(c)] = QString(QLatin1String(""));
            skipped[size_t(g)] = 1;
            continue;
        }
        const WQM_MarkerStatistics& s1 = first[size_t(g)];
        const WQM_MarkerStatistics& s2 = second[size_t(g)];
        const double m1 = s1.mean, m2 = s2.mean;
        const double f1 = s1.aboveFraction, f2 = s2.aboveFraction;

        row[R::Selection1Mean] = r3(m1);
        row[R::Selection2Mean] = r3(m2);
        row[R::DiffMean] = r3(m1 - m2);
        // With too few non-zero values on either side the means stay visible, but their difference
        // and beta are shown as 0.
        if (s1.nonZeroCount < thresholds.minimumSize || s2.nonZeroCount < thresholds.minimumSize) {
            row[R::DiffMean] = 0.0;
            row[R::Beta] = 0.0;
            row[R::PValue] = 1.0;
            row[R::CorrectedPValue] = 1.0;
        } else if (f1 - f2 == 0) {
            row[R::Beta] = 0.0;
        } else {
            // Beta takes its size from the fractions and its direction from the means: fractions
            // 0.6 and 0.35 with means 1 and 2 give -0.25.
            const double sign = m1 - m2 < 0 ? -1.0 : 1.0;
            row[R::Beta] = r3(sign * std::fabs(f1 - f2));
        }

        // Genes left untested get 1 and are not counted, so they do not make the correction
        // stricter for the others.
        if (s1.histogram.total < thresholds.rankSum || s2.histogram.total < thresholds.rankSum) {
            row[R::PValue] = 1.0f;
            row[R::CorrectedPValue] = 1.0f;
        } else {
            const double p = rankSumTest(s1.histogram, s2.histogram);
            // Stored unrounded, so that the correction multiplies the full value.
            row[R::PValue] = p;
            row[R::CorrectedPValue] = p;
            ++tests[size_t(omp_get_thread_num())];
        }
    }

    for (uint64_t count : tests)
        result.testCount += count;
    result.cancelled = (progress && progress->canceling.load());
    // Marker lists shorter than the gene list also mark the result as cancelled.
    for (uint8_t s : skipped)
        if (s)
            result.cancelled = true;
    return result;
}

void applyBonferroniCorrection(DifferentialExpressionResult& result)
{
    using R = DifferentialExpressionResult;
    const double tests = double(result.testCount);
    const int64_t rowCount = int64_t(result.rows.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t r = 0; r < rowCount; ++r) {
        QVariant& cell = result.rows[size_t(r)][R::CorrectedPValue];
        // Only p-values; the empty texts of skipped genes stay as they are.
        if (cell.userType() != QMetaType::Double && cell.userType() != QMetaType::Float)
            continue;
        const double x = cell.toDouble();
        // 1 is the upper limit already and stays, even with a test count of 0, which would turn it
        // into 0.
        if (x == 1.0)
            continue;
        // With 50 tests 0.004 becomes 0.2, while 0.03 would become 1.5 and is cut to 1.
        const double y = x * tests;
        // A NaN stays NaN: the comparison fails for it.
        cell = std::isnan(y) || y <= 1.0 ? y : 1.0;
    }
}

void storeRows(QTableItemModel& model, const std::vector<std::vector<QVariant>>& rows)
{
    // The reset brackets both the size change and the row writes, so attached views reload once
    // the table is complete.
    model.beginResetModel();
    model.setRowCount(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        model.setRow(r, rows[r], 0, true);
    model.endResetModel();
}
