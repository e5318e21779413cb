// Density-based clusters: texels whose mean-shift walks end together form a mode, and every point
// takes the mode of the texel it lies on.
#include "views/renderer/WQM_PointRenderer.h"

#include "engine/analyses/WQM_Analysis.h"
#include "engine/gl/GLContextGuard.h"

#include <QOpenGLContext>

#include <cmath>
#include <cstdlib>

namespace {

// The grid texel a point is grouped by: rounded to the nearest of the N texel positions.
int64_t groupingTexel(float px, float py, unsigned int grid)
{
    const int64_t column = int64_t(double(float(grid - 1) * px) + 0.5);
    const int64_t row = int64_t(double(float(grid - 1) * py) + 0.5);
    if (column < 0 || row < 0 || column >= int64_t(grid) || row >= int64_t(grid))
        return -1;
    return column + int64_t(grid) * row;
}

} // namespace

void WQM_PointRenderer::clusterModes()
{
    if (_normalizedPositions.empty())
        return;
    const unsigned int grid = _msGridSize;
    const size_t texels = size_t(grid) * size_t(grid);
    _texelClusterIds.assign(texels, -1);
    _texelModes.assign(texels, -1);
    // Two texels at the default grid of 256.
    const float tau = float(grid) * std::ldexp(1.0f, -15);

    std::vector<std::pair<float, float>> modes;
    const size_t walked = std::min(texels, _meanShiftReadback.size() / 3);
    for (size_t k = 0; k < walked; ++k) {
        const float x = _meanShiftReadback[3 * k];
        const float y = _meanShiftReadback[3 * k + 1];
        if (double(x) < 1e-5 && double(y) < 1e-5)
            continue;
        int32_t found = -1;
        for (size_t m = 0; m < modes.size(); ++m)
            if (std::abs(x - modes[m].first) < tau && std::abs(y - modes[m].second) < tau) {
                found = int32_t(m);
                break;
            }
        if (found < 0) {
            found = int32_t(modes.size());
            modes.emplace_back(x, y);
        }
        _texelModes[k] = found;
    }

    // Clusters are numbered in the order of their first point.
    const size_t points =
        std::min(size_t(std::max<int64_t>(_numPoints, 0)), _normalizedPositions.size() / 2);
    std::vector<int64_t> pointTexels(points);
    std::vector<int32_t> number(modes.size(), -1);
    int32_t clusters = 0;
    _clusterCentres.clear();
    for (size_t i = 0; i < points; ++i) {
        const int64_t texel =
            groupingTexel(_normalizedPositions[2 * i], _normalizedPositions[2 * i + 1], grid);
        pointTexels[i] = texel;
        const int32_t mode = texel < 0 ? -1 : _texelModes[size_t(texel)];
        if (mode < 0 || number[size_t(mode)] >= 0)
            continue;
        number[size_t(mode)] = clusters++;
        _clusterCentres.push_back(modes[size_t(mode)].first);
        _clusterCentres.push_back(modes[size_t(mode)].second);
    }

#pragma omp parallel for schedule(static)
    for (int64_t k = 0; k < int64_t(texels); ++k) {
        int32_t& mode = _texelModes[size_t(k)];
        if (mode >= 0)
            mode = number[size_t(mode)];
        _texelClusterIds[size_t(k)] = mode;
    }

    std::vector<std::vector<int32_t>> groups(static_cast<size_t>(clusters));
    for (size_t i = 0; i < points; ++i) {
        const int64_t texel = pointTexels[i];
        const int32_t label = texel < 0 ? -1 : _texelModes[size_t(texel)];
        if (label >= 0)
            groups[size_t(label)].push_back(int32_t(i));
    }

    if (_analysis) {
        // The new cluster set is announced to every view; a listener that makes its own context
        // current must not leave this map's passes drawing into it.
        QOpenGLContext* context = QOpenGLContext::currentContext();
        GLContextGuard restore(context, context ? context->surface() : nullptr);
        _clusterSet = _analysis->createClusters(std::move(groups), "Density-based Clustering");
    } else {
        _clusterSet = nullptr;
    }
    refreshClusterIdBuffer();
    _clusteringDirty = false;
}
