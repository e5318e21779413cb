#include "data/model/QuadraticFit.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// Fewer distinct x values leave the normal equations singular; rounding would hide that behind a
// tiny pivot and wild coefficients.
bool hasThreeDistinctValues(const std::vector<double>& x)
{
    const double first = x.front();
    const double* second = nullptr;
    for (const double& value : x) {
        if (value == first)
            continue;
        if (!second)
            second = &value;
        else if (value != *second)
            return true;
    }
    return false;
}

} // namespace

bool fitQuadraticPolynomial(const std::vector<double>& x, const std::vector<double>& y,
                            std::vector<double>& coefficients)
{
    if (x.size() != y.size())
        throw std::runtime_error("The size of x & y arrays are different");
    if (x.empty())
        throw std::runtime_error("The size of x or y arrays is 0");
    if (!hasThreeDistinctValues(x))
        return coefficients.clear(), false;

    double s[5] = {0, 0, 0, 0, 0}; // sums of x^k
    double t[3] = {0, 0, 0};       // sums of x^k·y
    for (size_t i = 0; i < x.size(); ++i) {
        double power = 1.0;
        for (int k = 0; k < 5; ++k) {
            s[k] += power;
            if (k < 3)
                t[k] += power * y[i];
            power *= x[i];
        }
    }

    double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};

    for (int pivot = 0; pivot < 2; ++pivot)
        for (int row = pivot + 1; row < 3; ++row)
            if (m[row][pivot] > m[pivot][pivot])
                std::swap(m[row], m[pivot]);

    for (int pivot = 0; pivot < 2; ++pivot) {
        // The ordering above looks at signed entries before elimination, so a pivot can still be
        // zero here; take a later row with a usable entry instead of dividing by zero.
        if (m[pivot][pivot] == 0.0)
            for (int row = pivot + 1; row < 3; ++row)
                if (m[row][pivot] != 0.0) {
                    std::swap(m[row], m[pivot]);
                    break;
                }
        if (m[pivot][pivot] == 0.0)
            return coefficients.clear(), false;
        for (int row = pivot + 1; row < 3; ++row) {
            const double factor = m[row][pivot] / m[pivot][pivot];
            for (int col = pivot; col < 4; ++col)
                m[row][col] -= factor * m[pivot][col];
        }
    }

    double c[3];
    for (int row = 2; row >= 0; --row) {
        double value = m[row][3];
        for (int col = row + 1; col < 3; ++col)
            value -= m[row][col] * c[col];
        c[row] = value / m[row][row];
    }
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
        return coefficients.clear(), false;

    coefficients.assign(c, c + 3);
    return true;
}
