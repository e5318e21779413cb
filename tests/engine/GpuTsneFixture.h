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

// Bilinear sampling, edges clamped, of a width x height grid over bounds (minimum x, minimum y,
// maximum x, maximum y) at every point, as a linear-filtered texture does.
inline std::vector<FieldValue> sampleGrid(const std::vector<FieldValue>& grid, uint32_t width,
                                          uint32_t height, const std::vector<float>& y,
                                          const float bounds[4])
{
    const double range[2] = {double(bounds[2]) - bounds[0], double(bounds[3]) - bounds[1]};
    auto at = [&](long c, long r) -> const FieldValue& {
        c = std::clamp(c, 0L, long(width) - 1);
        r = std::clamp(r, 0L, long(height) - 1);
        return grid[size_t(r) * width + size_t(c)];
    };
    const size_t n = y.size() / 2;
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

// Centres of the texels of a width x height grid over bounds, point-major.
inline std::vector<double> texelCentres(uint32_t width, uint32_t height, const float bounds[4])
{
    std::vector<double> centres;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
            centres.push_back((c + 0.5) / width * (double(bounds[2]) - bounds[0]) + bounds[0]);
            centres.push_back((r + 0.5) / height * (double(bounds[3]) - bounds[1]) + bounds[1]);
        }
    return centres;
}

// The field evaluated exactly at the texel centres, then sampled at the points.
inline std::vector<FieldValue> gridSampledField(const std::vector<float>& y, const float bounds[4],
                                                uint32_t width, uint32_t height)
{
    const std::vector<double> centres = texelCentres(width, height, bounds);
    std::vector<FieldValue> grid(size_t(width) * height);
    const size_t n = y.size() / 2;
    for (size_t t = 0; t < grid.size(); ++t)
        for (size_t k = 0; k < n; ++k) {
            const double tx = centres[2 * t] - y[2 * k];
            const double ty = centres[2 * t + 1] - y[2 * k + 1];
            const double q = 1.0 / (1.0 + tx * tx + ty * ty);
            grid[t].q += q;
            grid[t].x += q * q * tx;
            grid[t].y += q * q * ty;
        }
    return sampleGrid(grid, width, height, y, bounds);
}

// The field as splatting builds it: every texel centre within `support` of a point (in x and in
// y) adds the kernel texture (side x side texels of (q, q^2 x, q^2 y) over [-support, support]^2,
// linear filtering, repeating wrap) sampled at the offset; then sampled at the points.
inline std::vector<FieldValue> splatSampledField(const std::vector<float>& y, const float bounds[4],
                                                 uint32_t width, uint32_t height, double support,
                                                 const std::vector<float>& kernel, int side)
{
    auto kernelAt = [&](long c, long r, int channel) {
        c = ((c % side) + side) % side;
        r = ((r % side) + side) % side;
        return double(kernel[(size_t(r) * side + size_t(c)) * 4 + channel]);
    };
    const std::vector<double> centres = texelCentres(width, height, bounds);
    std::vector<FieldValue> grid(size_t(width) * height);
    const size_t n = y.size() / 2;
    for (size_t t = 0; t < grid.size(); ++t)
        for (size_t k = 0; k < n; ++k) {
            const double ox = centres[2 * t] - y[2 * k], oy = centres[2 * t + 1] - y[2 * k + 1];
            if (std::abs(ox) >= support || std::abs(oy) >= support)
                continue;
            const double u = (ox / (2 * support) + 0.5) * side - 0.5;
            const double v = (oy / (2 * support) + 0.5) * side - 0.5;
            const long c = long(std::floor(u)), r = long(std::floor(v));
            const double a = u - c, b = v - r;
            double value[3];
            for (int channel = 0; channel < 3; ++channel)
                value[channel] = (1 - a) * (1 - b) * kernelAt(c, r, channel) +
                                 a * (1 - b) * kernelAt(c + 1, r, channel) +
                                 (1 - a) * b * kernelAt(c, r + 1, channel) +
                                 a * b * kernelAt(c + 1, r + 1, channel);
            grid[t].q += value[0];
            grid[t].x += value[1];
            grid[t].y += value[2];
        }
    return sampleGrid(grid, width, height, y, bounds);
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
