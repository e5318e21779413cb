/*
 * Checks calibratePerplexity, which turns one point's neighbour distances into probabilities whose
 * entropy is the natural log of the perplexity. It returns true on a match and false after falling
 * back to equal weights, and throws when the ranges are empty or differ in length. The two
 * outcomes treat the ignored slot differently: a match sets it to 0, while the fallback gives it
 * the same share as the rest.
 */
#include "engine/knn/PerplexityCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Zero entries are skipped because 0 * log(0) is NaN in floating point, while their share of the
// entropy is 0.
double entropyOf(const std::vector<float>& p)
{
    double h = 0;
    for (float v : p)
        if (v > 0)
            h -= double(v) * std::log(double(v));
    return h;
}

double sumOf(const std::vector<float>& p)
{
    double s = 0;
    for (float v : p)
        s += v;
    return s;
}

} // namespace

TEST(PerplexityCalibrationTest, EntropyMatchesTheLogOfThePerplexity)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    const struct
    {
        const char* name;
        double perplexity;
        int k;
        float scale;
    } cases[] = {
        {"defaults", 30, 91, 1.f},
        {"perplexity 2, k 7", 2, 7, 1.f},
        {"lowered perplexity 5, k 16", 5, 16, 1.f},
        {"tiny distances", 30, 91, 1e-4f},
        {"large distances", 30, 91, 1e4f},
        {"fractional perplexity", 2.5, 8, 3.f},
    };
    for (const auto& c : cases) {
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<float> d(size_t(c.k));
            d[0] = 0.f; // the point itself
            // Distances run from 0.5 to 4.5 times the scale, so the same perplexity has to be met
            // from about 5e-5 up to 4.5e4.
            for (int i = 1; i < c.k; ++i)
                d[size_t(i)] = c.scale * (0.5f + 4.f * uniform(random));
            // No probability can be -1, so a slot left unwritten would show up in the checks.
            std::vector<float> p(d.size(), -1.f);
            ASSERT_TRUE(calibratePerplexity(d.data(), d.data() + d.size(), p.data(),
                                            p.data() + p.size(), c.perplexity, 200, 1e-5, 0))
                << c.name;
            EXPECT_EQ(p[0], 0.f) << c.name;
            // The search tests its own entropy against 1e-5; float rounding of the stored
            // probabilities adds a little.
            EXPECT_NEAR(entropyOf(p), std::log(c.perplexity), 1e-5 + 2e-6) << c.name;
            EXPECT_NEAR(sumOf(p), 1.0, 1e-5) << c.name;
            // Slot 1 serves as the reference, and each nearer neighbour must weigh at least as
            // much.
            for (int i = 2; i < c.k; ++i) {
                if (d[size_t(i)] < d[1]) {
                    EXPECT_GE(p[size_t(i)], p[1]) << c.name << ": nearer must weigh more";
                }
            }
        }
    }
}

TEST(PerplexityCalibrationTest, UnreachablePerplexityFallsBackToUniform)
{
    const struct
    {
        const char* name;
        std::vector<float> d;
        double perplexity;
        int64_t ignored;
        // The share is one over the neighbours that are not ignored, yet the ignored slot gets it
        // too: 91 slots of 1/90 sum to slightly more than 1. With index -1 nothing is ignored and
        // ten slots get 1/10.
        float expected;
    } cases[] = {
        // All neighbours are duplicates: the entropy is ln(k - 1) for every beta.
        {"duplicates", std::vector<float>(91, 0.f), 30, 0, 1.f / 90.f},
        // Three neighbours cannot carry a perplexity of 30.
        {"too few neighbours", {0.f, 1.f, 2.f, 3.f}, 30, 0, 1.f / 3.f},
        {"ignored index outside the range", std::vector<float>(10, 0.f), 30, -1, 1.f / 10.f},
        {"only the point itself", {0.f}, 30, 0, 0.f},
    };
    for (const auto& c : cases) {
        std::vector<float> p(c.d.size(), -1.f);
        EXPECT_FALSE(calibratePerplexity(c.d.data(), c.d.data() + c.d.size(), p.data(),
                                         p.data() + p.size(), c.perplexity, 200, 1e-5, c.ignored))
            << c.name;
        for (float v : p)
            EXPECT_FLOAT_EQ(v, c.expected) << c.name << ": the ignored slot is included";
    }
}

TEST(PerplexityCalibrationTest, ExactlyReachablePerplexityOfDuplicatesConverges)
{
    // k - 1 equal distances have entropy ln(k - 1) whatever beta: a match at once.
    std::vector<float> d(5, 2.f);
    std::vector<float> p(5);
    // Four equal neighbours match a perplexity of 4, so this returns true, although the weights
    // are as uniform as in the fallback.
    EXPECT_TRUE(calibratePerplexity(d.data(), d.data() + 5, p.data(), p.data() + 5, 4.0, 200,
                                    1e-5, 0));
    EXPECT_EQ(p[0], 0.f);
    for (int i = 1; i < 5; ++i)
        EXPECT_FLOAT_EQ(p[size_t(i)], 0.25f);
}

TEST(PerplexityCalibrationTest, RejectsEmptyOrMismatchedRanges)
{
    std::vector<float> d(4, 1.f), p(3);
    // The first pair differs in length; the second matches but is empty. Both must give the same
    // error.
    for (auto [distanceCount, probabilityCount] : {std::pair{4, 3}, std::pair{0, 0}}) {
        try {
            calibratePerplexity(d.data(), d.data() + distanceCount, p.data(),
                                p.data() + probabilityCount, 2.0, 200, 1e-5, 0);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid containers");
        }
    }
}
