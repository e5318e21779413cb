/*
 * Turns mouse input into point selections and cluster highlights. The selecting methods edit one
 * of two lists in place and return a reference to it. Clusters are found through the per-texel
 * table that clusterModes() fills, so cluster queries answer NoCluster while clustering is due.
 * The highlight lives both here and in the shared cluster set: highlightClusterAt() writes it to
 * the set and notifies, while clusterSetRefreshed() and followClusterHighlight() take it over from
 * there.
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_UiInterface.h"

#include <algorithm>

PointSelection& WQM_PointRenderer::selectAll()
{
    PointSelection& selection = _selections[0];
    selection.resize(size_t(std::max<int64_t>(_numPoints, 0)));
    for (size_t i = 0; i < selection.size(); ++i)
        selection[i] = int32_t(i);
    return selection;
}

// The corners may come in any order. In unit coordinates the map spans 0 to 1: with a side of 600
// and an offset of 100, pixel 400 becomes (400 - 100) / 600 = 0.5. A selectionIndex other than 1
// means list 0.
PointSelection& WQM_PointRenderer::selectRectangle(std::array<int, 4> corners, int mode,
                                                   int selectionIndex)
{
    PointSelection& selection = _selections[selectionIndex == 1 ? 1 : 0];
    const int minX = std::min(corners[0], corners[2]), maxX = std::max(corners[0], corners[2]);
    const int minY = std::min(corners[1], corners[3]), maxY = std::max(corners[1], corners[3]);
    _selectionRectPixels = {{minX, minY, maxX, maxY, maxX - minX, maxY - minY}};

    const float side = float(std::max(std::min(_viewWidth, _viewHeight), 1u));
    const float offsetX = float(viewOffsetX()), offsetY = float(viewOffsetY());
    _selectionRectUnit = {{(float(minX) - offsetX) / side, (float(minY) - offsetY) / side,
                           (float(maxX) - offsetX) / side, (float(maxY) - offsetY) / side}};
    const auto& u = _selectionRectUnit;
    // A rectangle that misses the map leaves the list as it was, even when replacing.
    if (!(u[0] < 1.0f && u[1] < 1.0f && u[2] > 0.0f && u[3] > 0.0f))
        return selection;
    if (mode < ReplaceSelection || mode > RemoveFromSelection)
        return selection;

    const size_t n =
        std::min(size_t(std::max<int64_t>(_numPoints, 0)), _normalizedPositions.size() / 2);
    const auto inside = [&](size_t i) {
        const float x = _normalizedPositions[2 * i], y = _normalizedPositions[2 * i + 1];
        return u[0] <= x && x <= u[2] && u[1] <= y && y <= u[3];
    };
    if (mode == ReplaceSelection) {
        selection.clear();
        for (size_t i = 0; i < n; ++i)
            if (inside(i))
                selection.push_back(int32_t(i));
        return selection;
    }
    // Membership of the current list, one flag per point.
    std::vector<char> member(n, 0);
    for (int32_t index : selection)
        if (index >= 0 && size_t(index) < n)
            member[size_t(index)] = 1;
    // Appends in index order and skips members: {5, 2} with points 1 and 2 inside becomes {5, 2,
    // 1}.
    if (mode == AddToSelection) {
        for (size_t i = 0; i < n; ++i)
            if (!member[i] && inside(i))
                selection.push_back(int32_t(i));
        return selection;
    }
    // Removes the first occurrence of every inside point and keeps the order of the rest.
    std::vector<char> remove(n, 0);
    for (size_t i = 0; i < n; ++i)
        remove[i] = member[i] && inside(i);
    PointSelection kept;
    kept.reserve(selection.size());
    for (int32_t index : selection) {
        if (index >= 0 && size_t(index) < n && remove[size_t(index)]) {
            // The flag is used up by the first hit: {3, 7, 3} with point 3 inside becomes {7, 3}.
            remove[size_t(index)] = 0;
            continue;
        }
        kept.push_back(index);
    }
    selection.swap(kept);
    return selection;
}

int WQM_PointRenderer::clusterIdAt(int x, int y) const
{
    if (_clusteringDirty)
        return NoCluster;
    if (_viewHeight < _viewWidth)
        x -= int(_viewWidth - _viewSide) / 2;
    else
        y -= int(_viewHeight - _viewSide) / 2;
    // These bounds also cover a side of 0: no pixel passes, so the divisions below have a non-zero
    // divisor.
    if (!_clusterSet || x < 0 || y < 0 || unsigned(x) >= _viewSide || unsigned(y) >= _viewSide)
        return NoCluster;
    const size_t g = size_t(_msGridSize);
    const float side = float(_viewSide);
    // The cast cuts the fraction off: pixel 256 of 512 on a grid of 256 gives 0.5 * 255 = 127.5,
    // column 127.
    const size_t column = size_t(float(x) / side * float(g - 1));
    const size_t row = size_t(float(y) / side * float(g - 1));
    const size_t texel = column + g * row;
    // A grid-size change leaves the table stale until the next clustering.
    if (texel >= _texelClusterIds.size())
        return NoCluster;
    return _texelClusterIds[texel];
}

void WQM_PointRenderer::highlightClusterAt(int x, int y)
{
    _highlightedCluster = NoCluster;
    if (_clusteringDirty || !_clusterSet)
        return;
    int mx = x, my = y;
    if (_viewHeight < _viewWidth)
        mx -= int(_viewWidth - _viewSide) / 2;
    else
        my -= int(_viewHeight - _viewSide) / 2;
    if (mx < 0 || my < 0 || unsigned(mx) >= _viewSide || unsigned(my) >= _viewSide)
        return;
    // Takes the original x and y, because clusterIdAt() subtracts the map's offset itself; mx and
    // my would be shifted twice.
    _highlightedCluster = clusterIdAt(x, y);
    // The listener hears only of a change, not of each call within one cluster.
    if (_highlightedCluster != _clusterSet->highlightedCluster) {
        _clusterSet->highlightedCluster = _highlightedCluster;
        if (_clusterSet->callback)
            _clusterSet->callback->highlightRefreshed(_clusterSet);
    }
}

// A click that finds no cluster empties the list, keepOthers or not.
PointSelection& WQM_PointRenderer::clickCluster(int x, int y, bool keepOthers, int selectionIndex)
{
    PointSelection& selection = _selections[selectionIndex == 1 ? 1 : 0];
    if (_clusteringDirty) {
        selection.clear();
        return selection;
    }
    highlightClusterAt(x, y);
    if (_highlightedCluster >= 0 && _clusterSet &&
        _clusterSet->selectCluster(_highlightedCluster, keepOthers, selection))
        return selection;
    selection.clear();
    return selection;
}

void WQM_PointRenderer::clusterSetRefreshed(WQM_DerivedData* data)
{
    if (!_clusterSet || data != _clusterSet)
        return;
    // _texelModes keeps the numbers from the clustering and is only read here, so repeated
    // reorderings do not pile up. With an indexMap of {2, 0, 1}, texels of cluster 0 get the id 2.
    const std::vector<int32_t>& order = _clusterSet->indexMap;
    const size_t count = std::min(_texelModes.size(), _texelClusterIds.size());
    for (size_t k = 0; k < count; ++k) {
        const int32_t mode = _texelModes[k];
        if (mode >= 0 && size_t(mode) < order.size())
            _texelClusterIds[k] = order[size_t(mode)];
    }
    refreshClusterIdBuffer();
    _highlightedCluster = _clusterSet->highlightedCluster;
}

std::string WQM_PointRenderer::currentClusterSetName() const
{
    if (!_clusterSet || _clusteringDirty)
        return std::string();
    return _clusterSet->name();
}

bool WQM_PointRenderer::followClusterHighlight(const void* data)
{
    if (!isClusterSet(data))
        return false;
    _highlightedCluster = _clusterSet->highlightedCluster;
    return true;
}

std::optional<int64_t> WQM_PointRenderer::pickedPointAt(int x, int y) const
{
    // A column beyond the image's width would name a pixel of the next row.
    if (x < 0 || y < 0 || unsigned(x) >= _viewWidth)
        return std::nullopt;
    const int64_t index = int64_t(x) + int64_t(y) * int64_t(_viewWidth);
    if (index >= int64_t(_pickingIds.size()))
        return std::nullopt;
    // Picking ids are stored one higher than the point index: 1 is point 0, and a stored 0 comes
    // back as -1, not as an empty result.
    return int64_t(_pickingIds[size_t(index)]) - 1;
}
