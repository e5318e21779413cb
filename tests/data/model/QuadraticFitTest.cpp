/*
 * Checks the least-squares parabola fit from three sides: it recovers known coefficients, meets
 * the normal equations on noisy data, and reports unusable input. Mismatched or empty arrays raise
 * an exception, while points that cannot determine a parabola give a false return.
 */
#include "data/model/QuadraticFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Returns the text of the std::runtime_error from a fit, or a fixed marker text when the fit
// returns normally, so a missing exception fails the comparison.
std::string runtimeErrorMessage(const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<double> c;
    try {
        fitQuadraticPolynomial(x, y, c);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no std::runtime_error";
}

} // namespace

TEST(QuadraticFitTest, RecoversExactPolynomials)
{
    struct Case
    {
        std::vector<double> x;
        double c0, c1, c2;
    };
    // The first case has exactly three points, the smallest number that determines a parabola.
    const Case cases[] = {
        {{1, 2, 3}, 0, 0, 1},
        {{-5, -2, 0, 1, 4, 10}, 2, -3, 0.5},
        {{-1, 0, 1}, -7, 0, 3},
        {{0.001, 0.01, 0.1, 1, 10, 100}, 0.1, 1.02, 0.25}, // a variance-mean trend
        {{1, 2, 3, 4}, 5, 2, 0},                           // a straight line
    };
    for (const Case& c : cases) {
        std::vector<double> y;
        for (double x : c.x)
            y.push_back(c.c0 + c.c1 * x + c.c2 * x * x);
        std::vector<double> coefficients;
        ASSERT_TRUE(fitQuadraticPolynomial(c.x, y, coefficients));
        ASSERT_EQ(coefficients.size(), 3u);
        EXPECT_NEAR(coefficients[0], c.c0, 1e-8);
        EXPECT_NEAR(coefficients[1], c.c1, 1e-8);
        EXPECT_NEAR(coefficients[2], c.c2, 1e-8);
    }
}

// With noise the least-squares residuals are orthogonal to 1, x and x².
TEST(QuadraticFitTest, NoisyPointsSatisfyTheNormalEquations)
{
    std::vector<double> x, y;
    for (int i = 0; i < 50; ++i) {
        x.push_back(i * 0.3 - 4);
        // The sine stands in for noise but gives the same points on every run.
        y.push_back(1.5 - 0.7 * x.back() + 0.2 * x.back() * x.back() + std::sin(i * 12.9898));
    }
    std::vector<double> c;
    ASSERT_TRUE(fitQuadraticPolynomial(x, y, c));
    // These sums are, up to a factor of -2, the derivatives of the squared error by the three
    // coefficients, so they vanish at the minimum.
    double moments[3] = {0, 0, 0};
    for (size_t i = 0; i < x.size(); ++i) {
        const double residual = y[i] - (c[0] + c[1] * x[i] + c[2] * x[i] * x[i]);
        moments[0] += residual;
        moments[1] += residual * x[i];
        moments[2] += residual * x[i] * x[i];
    }
    for (double m : moments)
        EXPECT_NEAR(m, 0.0, 1e-9);
}

TEST(QuadraticFitTest, FailsWithoutEnoughPoints)
{
    EXPECT_EQ(runtimeErrorMessage({1, 2}, {1, 2, 3}), "The size of x & y arrays are different");
    EXPECT_EQ(runtimeErrorMessage({}, {}), "The size of x or y arrays is 0");

    // Fewer than three distinct x values leave the parabola undetermined.
    const std::vector<std::vector<double>> undetermined = {{2}, {2, 2, 2}, {1, 3, 1, 3}};
    for (const auto& x : undetermined) {
        // Starting from three stale numbers shows that a failed fit clears the output.
        std::vector<double> c = {9, 9, 9};
        EXPECT_FALSE(fitQuadraticPolynomial(x, std::vector<double>(x.size(), 1.0), c));
        EXPECT_TRUE(c.empty());
    }
    std::vector<double> c;
    EXPECT_FALSE(fitQuadraticPolynomial({1, 2, std::nan("")}, {1, 2, 3}, c));
}
