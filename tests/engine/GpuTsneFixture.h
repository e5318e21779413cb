#pragma once
// Shared pieces of the GPU t-SNE tests: layouts and an independent evaluation of the field.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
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

// Whether a point's field holds its own kernel (q = 1 at offset 0): the compute variant takes it
// out, the rasterised one keeps it.
enum class OwnKernel { TakenOut, Kept };

// F(y_i) = sum over the other points k (and i itself when its own kernel is kept) of
// (q, q^2 (y_i - y_k)) with q = 1 / (1 + |t|^2), counting only points within `support` in x and
// in y when a support is given.
inline std::vector<FieldValue> bruteForceField(const std::vector<float>& y,
                                               double support = std::numeric_limits<double>::max(),
                                               OwnKernel own = OwnKernel::TakenOut)
{
    const size_t n = y.size() / 2;
    std::vector<FieldValue> field(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            const double tx = double(y[2 * i]) - y[2 * k];
            const double ty = double(y[2 * i + 1]) - y[2 * k + 1];
            if ((k == i && own == OwnKernel::TakenOut) || std::abs(tx) > support ||
                std::abs(ty) > support)
                continue;
            const double q = 1.0 / (1.0 + tx * tx + ty * ty);
            field[i].q += q;
            field[i].x += q * q * tx;
            field[i].y += q * q * ty;
        }
    }
    return field;
}

// A grid of width x height texels over bounds (minimum x, minimum y, maximum x, maximum y) that
// sums kernel(offset) over the points, offset being from a point to the texel centre; sampled
// bilinearly at every point, edges clamped, with the point's own kernel taken out of each texel
// unless it is kept.
template <class Kernel>
std::vector<FieldValue> sampledField(const std::vector<float>& y, const float bounds[4],
                                     uint32_t width, uint32_t height, OwnKernel ownKernel,
                                     const Kernel& kernel)
{
    const double range[2] = {double(bounds[2]) - bounds[0], double(bounds[3]) - bounds[1]};
    auto centre = [&](long c, long r) {
        return std::pair<double, double>{(c + 0.5) / width * range[0] + bounds[0],
                                         (r + 0.5) / height * range[1] + bounds[1]};
    };
    const size_t n = y.size() / 2;
    std::vector<FieldValue> grid(size_t(width) * height);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
            const auto [cx, cy] = centre(c, r);
            FieldValue& texel = grid[size_t(r) * width + c];
            for (size_t k = 0; k < n; ++k) {
                const FieldValue v = kernel(cx - y[2 * k], cy - y[2 * k + 1]);
                texel.q += v.q;
                texel.x += v.x;
                texel.y += v.y;
            }
        }
    std::vector<FieldValue> sampled(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = (y[2 * i] - bounds[0]) / range[0] * width - 0.5;
        const double v = (y[2 * i + 1] - bounds[1]) / range[1] * height - 0.5;
        const long c0 = long(std::floor(u)), r0 = long(std::floor(v));
        const double a = u - c0, b = v - r0;
        for (int k = 0; k < 4; ++k) {
            const long c = std::clamp(c0 + k % 2, 0L, long(width) - 1);
            const long r = std::clamp(r0 + k / 2, 0L, long(height) - 1);
            const double weight = (k % 2 ? a : 1 - a) * (k / 2 ? b : 1 - b);
            const auto [cx, cy] = centre(c, r);
            const FieldValue& texel = grid[size_t(r) * width + size_t(c)];
            const FieldValue own = ownKernel == OwnKernel::TakenOut
                                       ? kernel(cx - y[2 * i], cy - y[2 * i + 1])
                                       : FieldValue{};
            sampled[i].q += weight * (texel.q - own.q);
            sampled[i].x += weight * (texel.x - own.x);
            sampled[i].y += weight * (texel.y - own.y);
        }
    }
    return sampled;
}

// The field evaluated exactly at the texel centres, then sampled at the points without their own
// kernels.
inline std::vector<FieldValue> gridSampledField(const std::vector<float>& y, const float bounds[4],
                                                uint32_t width, uint32_t height)
{
    return sampledField(y, bounds, width, height, OwnKernel::TakenOut, [](double tx, double ty) {
        const double q = 1.0 / (1.0 + tx * tx + ty * ty);
        return FieldValue{q, q * q * tx, q * q * ty};
    });
}

// The field as splatting builds it: every texel centre within `support` of a point (in x and in
// y) adds the kernel texture (side x side texels of (q, q^2 x, q^2 y) over [-support, support]^2,
// linear filtering, repeating wrap) sampled at the offset; then sampled at the points, their own
// kernels kept.
inline std::vector<FieldValue> splatSampledField(const std::vector<float>& y, const float bounds[4],
                                                 uint32_t width, uint32_t height, double support,
                                                 const std::vector<float>& kernel, int side)
{
    auto kernelAt = [&](long c, long r, int channel) {
        c = ((c % side) + side) % side;
        r = ((r % side) + side) % side;
        return double(kernel[(size_t(r) * side + size_t(c)) * 4 + channel]);
    };
    return sampledField(y, bounds, width, height, OwnKernel::Kept, [&](double ox, double oy) {
        if (std::abs(ox) >= support || std::abs(oy) >= support)
            return FieldValue{};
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
        return FieldValue{value[0], value[1], value[2]};
    });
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
