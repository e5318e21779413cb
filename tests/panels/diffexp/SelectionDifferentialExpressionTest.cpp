/*
 * Checks the gene-by-gene comparison of two selections, from marker statistics to the rows of the
 * table model. compareSelections() turns two lists of statistics records into result rows and
 * counts the rank-sum tests it ran; applyBonferroniCorrection() then needs that count to correct
 * the p-values in place, and storeRows() hands the rows to the model. The number of non-zero
 * values in each record decides which cells are computed and which stay neutral. Cell types are
 * checked along with values, because a computed mean difference is a float while a neutral one is
 * a double.
 */
#include "panels/diffexp/SelectionDifferentialExpression.h"

#include "TestSupport.h"

#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "panels/diffexp/RankSumTest.h"
#include "panels/models/QTableItemModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using R = DifferentialExpressionResult;

// A statistics record of `nonZero` values (1, 2, 3, ... cycling through `levels`) and `zeros`
// zeros.
WQM_MarkerStatistics record(uint64_t nonZero, uint64_t zeros, double offset = 0.0, int levels = 5)
{
    // Zeros are added as a block and finalize() comes last, once all values are in. For example,
    // record(7, 3) holds 1, 2, 3, 4, 5, 1, 2 and three zeros: the sum is 18, the mean 1.8, and
    // five of the ten values lie above 1.
    WQM_MarkerStatistics s;
    for (uint64_t i = 0; i < nonZero; ++i)
        s.add(offset + double(1 + int(i) % levels));
    s.addMultiple(0.0, zeros);
    s.finalize();
    return s;
}

// A record whose mean and above-threshold fraction are set directly; enough non-zero values for
// Diff Mean and Beta, too few for the rank-sum test.
WQM_MarkerStatistics summary(double mean, double fraction)
{
    // Seven non-zero values lie between the default thresholds of 5 and 10. The fields are
    // overwritten after record() has finalized them, so they no longer match the stored values.
    WQM_MarkerStatistics s = record(7, 0);
    s.mean = mean;
    s.aboveFraction = fraction;
    return s;
}

bool isFloat(const QVariant& v)
{
    return v.userType() == QMetaType::Float;
}
bool isDouble(const QVariant& v)
{
    return v.userType() == QMetaType::Double;
}

} // namespace

TEST(SelectionDifferentialExpressionTest, CellsOfSmallCases)
{
    // Each gene stands for one case, with records at the same position in both lists. "few" has 14
    // values in the first selection but just 4 non-zero ones, and the 100 in the second do not
    // make up for that.
    const QStringList genes = {"few", "seven", "means", "betaUp", "betaDown", "tested"};
    const std::vector<WQM_MarkerStatistics> first = {record(4, 10),        record(7, 3),
                                                     summary(2.0004, 0.0), summary(2.0, 0.3),
                                                     summary(1.0, 0.3),    record(40, 5)};
    const std::vector<WQM_MarkerStatistics> second = {record(100, 0),    record(7, 0),
                                                      summary(1.0, 0.0), summary(1.0, 0.5),
                                                      summary(2.0, 0.5), record(30, 5, 2.0)};
    const DifferentialExpressionResult result =
        compareSelections(genes, first, second, DifferentialExpressionThresholds(), nullptr);
    ASSERT_EQ(result.rows.size(), 6u);
    EXPECT_FALSE(result.cancelled);
    // Only "tested", with 40 and 30 non-zero values, reaches the default rank-sum threshold of 10
    // on both sides.
    EXPECT_EQ(result.testCount, 1u);

    // Below the minimum size: neutral doubles, means still shown.
    const auto& few = result.rows[0];
    EXPECT_EQ(few[R::Gene].toString(), "few");
    EXPECT_TRUE(isDouble(few[R::DiffMean]) && few[R::DiffMean].toDouble() == 0.0);
    EXPECT_TRUE(isDouble(few[R::Beta]) && few[R::Beta].toDouble() == 0.0);
    EXPECT_TRUE(isDouble(few[R::PValue]) || isFloat(few[R::PValue]));
    EXPECT_EQ(few[R::PValue].toDouble(), 1.0);
    EXPECT_EQ(few[R::CorrectedPValue].toDouble(), 1.0);
    EXPECT_TRUE(isFloat(few[R::Selection1Mean]));
    // The mean is rounded to three decimals with floor(x + 0.5): 10 / 14 = 0.71428 becomes 714
    // thousandths, or 0.714.
    EXPECT_FLOAT_EQ(few[R::Selection1Mean].toFloat(),
                    float(std::floor(1000 * 10.0 / 14 + 0.5) / 1000));
    EXPECT_FLOAT_EQ(few[R::Selection2Mean].toFloat(), 3.0f);

    // Enough for Diff Mean and Beta, not for the test: the p cells are the float 1.
    const auto& seven = result.rows[1];
    // 1.8 - 2.57143 = -0.77143 becomes -0.771. Beta below is -0.21429, rounded to -0.214.
    EXPECT_TRUE(isFloat(seven[R::DiffMean]));
    // Means 18/10 and 18/7, rounded from the unrounded difference.
    EXPECT_FLOAT_EQ(seven[R::DiffMean].toFloat(),
                    float(std::floor(1000 * (18.0 / 10 - 18.0 / 7) + 0.5) / 1000));
    EXPECT_TRUE(isFloat(seven[R::PValue]) && seven[R::PValue].toFloat() == 1.0f);
    EXPECT_TRUE(isFloat(seven[R::CorrectedPValue]) && seven[R::CorrectedPValue].toFloat() == 1.0f);
    // Fractions above 1: 5/10 and 5/7, Beta negative like the mean difference.
    EXPECT_FLOAT_EQ(seven[R::Beta].toFloat(),
                    float(std::floor(1000 * -(5.0 / 7 - 5.0 / 10) + 0.5) / 1000));

    const auto& means = result.rows[2];
    // 2.0004 - 1.0 is 1.0004, which rounds to 1, as the mean of 2.0004 rounds to 2.
    EXPECT_FLOAT_EQ(means[R::DiffMean].toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(means[R::Selection1Mean].toFloat(), 2.0f);
    EXPECT_FLOAT_EQ(means[R::Selection2Mean].toFloat(), 1.0f);
    EXPECT_TRUE(isDouble(means[R::Beta]) && means[R::Beta].toDouble() == 0.0); // equal fractions

    // Beta follows the sign of the mean difference, not of the fractions.
    EXPECT_FLOAT_EQ(result.rows[3][R::Beta].toFloat(), 0.2f);
    // Both genes have fractions 0.3 and 0.5, so the size is 0.2 in each; swapping the means from 2
    // and 1 to 1 and 2 turns the sign.
    EXPECT_FLOAT_EQ(result.rows[4][R::Beta].toFloat(), -0.2f);

    const auto& tested = result.rows[5];
    const double p = rankSumTest(first[5].histogram, second[5].histogram);
    EXPECT_TRUE(isDouble(tested[R::PValue]));
    EXPECT_EQ(tested[R::PValue].toDouble(), p);
    // The comparison fills both p columns with the raw value. They differ only after
    // applyBonferroniCorrection(), which has to wait until the number of tests is known.
    EXPECT_EQ(tested[R::CorrectedPValue].toDouble(), p);
    EXPECT_LT(p, 0.05);
}

TEST(SelectionDifferentialExpressionTest, LowRankSumThresholdTestsGenesBelowTheMinimumSize)
{
    DifferentialExpressionThresholds thresholds;
    // The minimum size keeps its default of 5, so 4 and 3 values are too few for Diff Mean and
    // Beta but enough for the test. The two thresholds work independently. The values 1 to 4 and 6
    // to 8 do not overlap, hence a p-value below 1.
    thresholds.rankSum = 2;
    const DifferentialExpressionResult result =
        compareSelections({"g"}, {record(4, 0)}, {record(3, 0, 5.0)}, thresholds, nullptr);
    EXPECT_EQ(result.testCount, 1u);
    EXPECT_EQ(result.rows[0][R::DiffMean].toDouble(), 0.0);
    EXPECT_EQ(result.rows[0][R::Beta].toDouble(), 0.0);
    EXPECT_LT(result.rows[0][R::PValue].toDouble(), 1.0);
}

// A gene whose two selections hold the same values has z = 0: its P-Value is E(0), just below 1,
// and its correction stops at 1.
TEST(SelectionDifferentialExpressionTest, AGeneThatDoesNotDifferHasPValuesOfAtMostOne)
{
    DifferentialExpressionResult result = compareSelections(
        {"same", "shifted"}, {record(40, 5), record(40, 5)}, {record(40, 5), record(30, 5, 2.0)},
        DifferentialExpressionThresholds(), nullptr);
    // The count is the factor of the correction. With 2, a p-value just below 1 would become
    // almost 2, so the limit of 1 is what the corrected cell shows.
    ASSERT_EQ(result.testCount, 2u);
    applyBonferroniCorrection(result);
    const auto& same = result.rows[0];
    EXPECT_LE(same[R::PValue].toDouble(), 1.0);
    EXPECT_EQ(same[R::PValue].toDouble(), normalTailProbability(0.0));
    EXPECT_EQ(same[R::CorrectedPValue].toDouble(), 1.0);
    EXPECT_LT(result.rows[1][R::PValue].toDouble(), 0.05);
}

TEST(SelectionDifferentialExpressionTest, BonferroniCorrection)
{
    DifferentialExpressionResult result;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three tested p-values, then three cells that the correction must leave alone: the float 1 of
    // an untested gene, a NaN and the empty text of a gene that was not computed. Both p columns
    // start out equal, as compareSelections() leaves them.
    for (QVariant p : {QVariant(0.01), QVariant(0.2), QVariant(0.5), QVariant(1.0f), QVariant(nan),
                       QVariant(QString(""))}) {
        std::vector<QVariant> row(R::ColumnCount);
        row[R::PValue] = p;
        row[R::CorrectedPValue] = p;
        result.rows.push_back(row);
    }
    // The factor is the number of tests, not the number of rows: 0.01 becomes 0.03, 0.2 becomes
    // 0.6, and 0.5 would become 1.5 and stops at 1. Using the six rows would give 0.06 for the
    // first.
    result.testCount = 3;
    applyBonferroniCorrection(result);
    EXPECT_NEAR(result.rows[0][R::CorrectedPValue].toDouble(), 0.03, 1e-15);
    EXPECT_NEAR(result.rows[1][R::CorrectedPValue].toDouble(), 0.6, 1e-15);
    EXPECT_EQ(result.rows[2][R::CorrectedPValue].toDouble(), 1.0);
    EXPECT_TRUE(isFloat(result.rows[3][R::CorrectedPValue])); // untested: unchanged
    // A limit applied without care for NaN could turn it into 1, and reading the empty text as a
    // number would give 0.
    EXPECT_TRUE(std::isnan(result.rows[4][R::CorrectedPValue].toDouble()));
    EXPECT_EQ(result.rows[5][R::CorrectedPValue].toString(), "");
    EXPECT_EQ(result.rows[0][R::PValue].toDouble(), 0.01); // the raw column stays
}

TEST(SelectionDifferentialExpressionTest, CancelledGenesHoldTheirNameAndEmptyCells)
{
    ProgressReporter progress;
    progress.start(2, "test");
    // Cancelling is requested before the comparison begins, so no gene is computed, although all
    // records are large enough for the test.
    progress.setCanceling(true);
    const DifferentialExpressionResult result = compareSelections(
        {"a", "b"}, {record(20, 0), record(20, 0)}, {record(20, 0), record(20, 0)},
        DifferentialExpressionThresholds(), &progress);
    progress.finish();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.testCount, 0u);
    for (const auto& row : result.rows) {
        // Starts after the name column. The type is checked too, because an invalid QVariant also
        // converts to an empty string.
        for (int c = 1; c < R::ColumnCount; ++c) {
            EXPECT_EQ(row[size_t(c)].userType(), QMetaType::QString);
            EXPECT_EQ(row[size_t(c)].toString(), "");
        }
    }
    EXPECT_EQ(result.rows[1][R::Gene].toString(), "b");

    // Records missing for a gene count as not computed.
    const DifferentialExpressionResult shortRecords = compareSelections(
        {"a", "b"}, {record(20, 0)}, {record(20, 0)}, DifferentialExpressionThresholds(), nullptr);
    // No reporter was passed here, so the flag also stands for a result that is incomplete for
    // want of records.
    EXPECT_TRUE(shortRecords.cancelled);
    EXPECT_EQ(shortRecords.rows[1][R::PValue].toString(), "");
}

TEST(SelectionDifferentialExpressionTest, ThresholdsFromTheIniFileAreClamped)
{
    struct Case
    {
        const char* ini;
        uint64_t minimumSize, rankSum;
    };
    // Fractions are cut off, so 20.7 gives 20. Text that is no number gives the default, and so
    // does a negative minimum size, whereas a rank-sum threshold below 1 is raised to 1. The upper
    // limit of 1e15 matters because converting 1e300 to uint64_t is undefined.
    const Case cases[] = {
        {"", 5, 10},
        {"[statistics]\nminimumSizeThreshold=3\nrankSumThreshold=20.7\n", 3, 20},
        {"[statistics]\nminimumSizeThreshold=-2\nrankSumThreshold=-4\n", 5, 1},
        {"[statistics]\nminimumSizeThreshold=abc\nrankSumThreshold=nan\n", 5, 10},
        {"[statistics]\nrankSumThreshold=1e300\n", 5, uint64_t(1e15)},
        {"[statistics]\nrankSumThreshold=0\n", 5, 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // For the empty case no file is written, so the defaults come from a directory without an
        // INI file.
        if (*c.ini)
            testsupport::writeFixtureFile(dir, "Veltrano.ini", c.ini);
        setIniSettingsDirectory(dir.path());
        const DifferentialExpressionThresholds t =
            DifferentialExpressionThresholds::fromIniSettings();
        EXPECT_EQ(t.minimumSize, c.minimumSize) << c.ini;
        EXPECT_EQ(t.rankSum, c.rankSum) << c.ini;
        // The directory is a global setting and this one is deleted at the end of the pass; later
        // tests must not go on using it.
        setIniSettingsDirectory(QString());
    }
}

TEST(SelectionDifferentialExpressionTest, RowsAreStoredInOneReset)
{
    QTableItemModel model(nullptr, false, R::ColumnCount);
    // Counted from before storeRows() is called. A single reset lets a view rebuild once, where a
    // signal per cell would make it update again and again.
    int resets = 0, changes = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    const DifferentialExpressionResult result =
        compareSelections({"a", "b", "c"}, {record(20, 0), record(2, 0), record(9, 1)},
                          {record(20, 0, 1.0), record(20, 0), record(9, 0)},
                          DifferentialExpressionThresholds(), nullptr);
    storeRows(model, result.rows);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rows[2].cells, result.rows[2]);
    EXPECT_EQ(differentialExpressionTitles().at(4), "Selection 1\nMean");
}
