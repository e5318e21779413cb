#include "panels/diffexp/RankSumTest.h"

#include "PythonModules.h"
#include "TestSupport.h"

#include "data/model/Bfloat16.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

ValueCountHistogram histogram(std::initializer_list<float> values)
{
    ValueCountHistogram h;
    for (float v : values)
        h.add(v, 1);
    return h;
}

// 2 (1 - Phi(|z|)) in double precision.
double twoSidedTail(double z)
{
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

} // namespace

TEST(RankSumTestTest, WorkedExamples)
{
    // R = 3, D = -3, Var = 3, z = -2.5 / sqrt(3).
    const double p = rankSumTest(histogram({1, 2}), histogram({3, 4, 5}));
    EXPECT_NEAR(p, 0.1489, 5e-5);
    EXPECT_NEAR(p, twoSidedTail(2.5 / std::sqrt(3.0)), 2e-7);

    // Ties: R = 7, D = -5, K = 30, Var = 8 - 30/42.
    const double tied = rankSumTest(histogram({1, 2, 2}), histogram({2, 3, 3, 4}));
    EXPECT_NEAR(tied, 0.0955, 5e-5);
    EXPECT_NEAR(tied, twoSidedTail(4.5 / std::sqrt(8.0 - 30.0 / 42.0)), 2e-7);
}

TEST(RankSumTestTest, SmallCases)
{
    struct Case
    {
        const char* what;
        ValueCountHistogram a, b;
        double expected;
    };
    ValueCountHistogram repeated;
    repeated.add(1.0f, 3);
    repeated.add(2.0f, 2);
    const Case cases[] = {
        // The larger sample first: S is the second one, same p.
        {"arguments swapped", histogram({3, 4, 5}), histogram({1, 2}),
         twoSidedTail(2.5 / std::sqrt(3.0))},
        // D = 0: z = 0 and E(0), a hair below 1.
        {"no difference", histogram({1, 4}), histogram({2, 3}), 1.0},
        {"all values equal", histogram({2, 2, 2}), histogram({2, 2}), 1.0},
        {"one value in all", histogram({7}), histogram({}), 1.0},
        {"nothing at all", histogram({}), histogram({}), 1.0},
        // Counts in bins: {1,1,1,2,2} against {3,3,3}; S is the second (ranks 6 to 8): R = 21,
        // D = 7.5, K = 24 + 6 + 24.
        {"bins with counts", repeated, histogram({3, 3, 3}),
         twoSidedTail(7.0 / std::sqrt(3.0 * 5.0 / 12.0 * (9.0 - 54.0 / 56.0)))},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(rankSumTest(c.a, c.b), c.expected, 2e-7) << c.what;
        EXPECT_LE(rankSumTest(c.a, c.b), 1.0) << c.what;
    }
}

// Samples that do not differ give z = 0 (D = 0, or |D| = 0.5 taken away by the continuity
// correction): a p-value of E(0), never above 1.
TEST(RankSumTestTest, EqualSamplesGiveAtMostOne)
{
    ValueCountHistogram many;
    for (int v = 1; v <= 50; ++v)
        many.add(float(v), uint64_t(v % 3 + 1));
    const struct
    {
        const char* what;
        ValueCountHistogram a, b;
    } cases[] = {
        {"the same values", histogram({1, 2, 3, 5, 8}), histogram({1, 2, 3, 5, 8})},
        {"the same binned values", many, many},
        {"D of minus one half", histogram({2}), histogram({1, 3, 4})},
        {"mirrored ranks", histogram({1, 4}), histogram({2, 3})},
    };
    for (const auto& c : cases) {
        const double p = rankSumTest(c.a, c.b);
        EXPECT_LE(p, 1.0) << c.what;
        EXPECT_EQ(p, normalTailProbability(0.0)) << c.what;
        EXPECT_EQ(p, rankSumTest(c.b, c.a)) << c.what;
    }
}

TEST(RankSumTestTest, NormalTailFollowsTheComplementaryErrorFunction)
{
    for (double x : {-0.0, -0.1, -1.0, -1.96, -3.0, -5.0, -8.0})
        EXPECT_NEAR(normalTailProbability(x), std::erfc(-x / std::sqrt(2.0)), 1.5e-7) << x;
    // Positive arguments mirror the tail: 2 - E.
    EXPECT_NEAR(normalTailProbability(1.0), 2.0 - std::erfc(1.0 / std::sqrt(2.0)), 1.5e-7);
    EXPECT_GT(normalTailProbability(1e-9), 1.0);
    // Zero of either sign is the tail itself, E(0) = 0.999999999, not 2 - E(0).
    for (double zero : {0.0, -0.0}) {
        EXPECT_LE(normalTailProbability(zero), 1.0) << zero;
        EXPECT_NEAR(normalTailProbability(zero), 0.999999999, 1e-15) << zero;
    }
}

// scipy's asymptotic Mann-Whitney test (continuity correction, two-sided) on the same values.
TEST(RankSumTestTest, AgreesWithScipy)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> size(10, 400);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::lognormal_distribution<double> spread(0.0, 1.0);
    const int genes = 300;

    QTemporaryDir dir;
    QFile input(dir.filePath("values.txt"));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&input);
    out.setRealNumberPrecision(9);
    std::vector<double> ours;
    for (int g = 0; g < genes; ++g) {
        // Some genes have a few repeated levels (heavy ties), others many distinct values; one
        // side is shifted for a third of them. Zeros never reach the test.
        const bool fewLevels = g % 2 == 0;
        const double shift = g % 3 == 0 ? 1.5 : 1.0;
        ValueCountHistogram h[2];
        for (int side = 0; side < 2; ++side) {
            const int n = size(rng);
            QStringList values;
            for (int i = 0; i < n; ++i) {
                if (share(rng) < 0.3)
                    continue; // a zero
                double x = fewLevels ? std::ceil(spread(rng) * 3.0) : spread(rng) * 10.0;
                if (side == 1)
                    x *= shift;
                uint16_t pattern;
                floatToBfloat16(pattern, float(x));
                const float stored = bfloat16ToFloat(pattern);
                if (stored == 0.0f)
                    continue;
                h[side].add(stored, 1);
                values << QString::number(double(stored), 'g', 9);
            }
            out << values.join(' ') << "\n";
        }
        ours.push_back(h[0].total > 0 && h[1].total > 0 ? rankSumTest(h[0], h[1]) : -1.0);
    }
    out.flush();
    input.close();

    const QString interpreter = pythonWithModule("scipy");
    ASSERT_FALSE(interpreter.isEmpty()) << "no python3 with scipy (scripts/install-deps.sh)";
    QProcess python;
    python.start(interpreter,
                 {QString(VELTRANO_SOURCE_DIR "/tests/panels/diffexp/mannwhitney_peer.py"),
                  input.fileName()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), genes);
    int compared = 0;
    for (int g = 0; g < genes; ++g) {
        if (ours[size_t(g)] < 0)
            continue;
        EXPECT_LE(ours[size_t(g)], 1.0) << "gene " << g;
        EXPECT_NEAR(ours[size_t(g)], lines[g].toDouble(), 2e-7) << "gene " << g;
        ++compared;
    }
    EXPECT_GT(compared, genes * 9 / 10);
}
