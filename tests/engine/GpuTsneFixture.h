#pragma once
// Shared pieces of the GPU t-SNE tests: layouts and an independent evaluation of the field.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace gputest {

// Point-major 2-D positions: `clusters` Gaussian blobs of `perCluster` points, centres on a circle.
inline std::vector<float> clusteredLayout(int clusters, int perCluster, float radius, float spread,
                                          unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.f, spread);
    std::vector<float> y;
    for (int c = 0; c < clusters; ++c) {
        const float angle = 6.2831853f * c / clusters;
        for (int i = 0; i < perCluster; ++i) {
            y.push_back(radius * std::cos(angle) + noise(random));
            y.push_back(radius * std::sin(angle) + noise(random));
        }
    }
    return y;
}

struct FieldValue
{
    double q = 0, x = 0, y = 0; // sum of q, sums of q^2 t
};

// F(y_i) = sum over all points k (i included) of (q, q^2 (y_i - y_k)) with q = 1 / (1 + |t|^2),
// counting only points within `support` in x and in y when a support is given.
inline std::vector<FieldValue> bruteForceField(const std::vector<float>& y,
                                               double support = std::numeric_limits<double>::max())
{
    const size_t n = y.size() / 2;
    std::vector<FieldValue> field(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            const double tx = double(y[2 * i]) - y[2 * k];
            const double ty = double(y[2 * i + 1]) - y[2 * k + 1];
            if (std::abs(tx) > support || std::abs(ty) > support)
                continue;
            const double q = 1.0 / (1.0 + tx * tx + ty * ty);
            field[i].q += q;
            field[i].x += q * q * tx;
            field[i].y += q * q * ty;
        }
    }
    return field;
}

// The field evaluated exactly at the centres of a width x height grid over bounds (minimum x,
// minimum y, maximum x, maximum y) and sampled bilinearly at the points, edges clamped.
inline std::vector<FieldValue> gridSampledField(const std::vector<float>& y, const float bounds[4],
                                                uint32_t width, uint32_t height)
{
    const double range[2] = {double(bounds[2]) - bounds[0], double(bounds[3]) - bounds[1]};
    std::vector<float> centres;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
            centres.push_back(float((c + 0.5) / width * range[0] + bounds[0]));
            centres.push_back(float((r + 0.5) / height * range[1] + bounds[1]));
        }
    std::vector<FieldValue> grid(size_t(width) * height);
    const size_t n = y.size() / 2;
    for (size_t t = 0; t < grid.size(); ++t)
        for (size_t k = 0; k < n; ++k) {
            const double tx = double(centres[2 * t]) - y[2 * k];
            const double ty = double(centres[2 * t + 1]) - y[2 * k + 1];
            const double q = 1.0 / (1.0 + tx * tx + ty * ty);
            grid[t].q += q;
            grid[t].x += q * q * tx;
            grid[t].y += q * q * ty;
        }
    auto at = [&](long c, long r) -> const FieldValue& {
        c = std::clamp(c, 0L, long(width) - 1);
        r = std::clamp(r, 0L, long(height) - 1);
        return grid[size_t(r) * width + size_t(c)];
    };
    std::vector<FieldValue> sampled(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = (y[2 * i] - bounds[0]) / range[0] * width - 0.5;
        const double v = (y[2 * i + 1] - bounds[1]) / range[1] * height - 0.5;
        const long c = long(std::floor(u)), r = long(std::floor(v));
        const double a = u - c, b = v - r;
        const FieldValue* corners[4] = {&at(c, r), &at(c + 1, r), &at(c, r + 1), &at(c + 1, r + 1)};
        const double weights[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
        for (int k = 0; k < 4; ++k) {
            sampled[i].q += weights[k] * corners[k]->q;
            sampled[i].x += weights[k] * corners[k]->x;
            sampled[i].y += weights[k] * corners[k]->y;
        }
    }
    return sampled;
}

// Largest deviation of the measured field (four floats per point) from the expected one, relative
// to the largest expected magnitude of each component.
struct FieldError
{
    double q = 0, xy = 0;
};

inline FieldError relativeFieldError(const std::vector<FieldValue>& expected,
                                     const std::vector<float>& measured)
{
    double maxQ = 0, maxXY = 0;
    for (const FieldValue& v : expected) {
        maxQ = std::max(maxQ, v.q);
        maxXY = std::max({maxXY, std::abs(v.x), std::abs(v.y)});
    }
    FieldError error;
    for (size_t i = 0; i < expected.size(); ++i) {
        error.q = std::max(error.q, std::abs(measured[4 * i] - expected[i].q) / maxQ);
        error.xy = std::max({error.xy, std::abs(measured[4 * i + 1] - expected[i].x) / maxXY,
                             std::abs(measured[4 * i + 2] - expected[i].y) / maxXY});
    }
    return error;
}

} // namespace gputest
