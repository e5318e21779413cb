/*
 * Connects the renderer to an analysis and turns display settings into copied state, out-of-date
 * flags and GL uploads. setAnalysis picks the arrays of a t-SNE or 2D plot analysis and passes
 * them to bindData, which notes whether they differ from the last ones, remakes the buffers and
 * lets refreshAllBuffers copy and upload everything. The source arrays are held by pointer and
 * read again on later refreshes, so they must outlive their binding. The setters mostly record
 * what is stale instead of recomputing it, and those that upload or remake GL objects need the
 * widget's context current.
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/renderer/GlErrorReport.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

static const char* const glSourceName = "WQM_PointRenderer";

namespace {

// Different lengths or any entry that does not compare equal (NaN included).
template <class T> bool differs(const std::vector<T>& a, const std::vector<T>& b, size_t count)
{
    // Checked first because the loop below reads count entries from both vectors.
    if (a.size() < count || b.size() < count)
        return true;
    // Written as a negated equality because NaN never equals itself: an embedding that holds a NaN
    // counts as changed on every bind, even when the same array comes back.
    for (size_t i = 0; i < count; ++i)
        if (!(a[i] == b[i]))
            return true;
    return false;
}

} // namespace

void WQM_PointRenderer::setAnalysis(WQM_Analysis* analysis, int numMarkers)
{
    // Binding the same analysis again skips this block, so its selections and cluster set survive
    // a refresh of its data.
    if (analysis != _analysis) {
        // Clusters, selections and flag arrays of another analysis name other points: never
        // write into them on behalf of this one.
        _clusterSet = nullptr;
        _highlightedCluster = NoCluster;
        _clusteringDirty = true;
        // setDrawMode copies through these pointers, so they are dropped together with the
        // analysis they came from.
        _selectionFlagSources = {{nullptr, nullptr}};
        _selections[0].clear();
        _selections[1].clear();
    }
    _analysis = analysis;
    if (!analysis)
        return;
    // The type tag decides the static_cast, so it must match the object's real class. A t-SNE
    // analysis without an embedding yet is bound with null coordinates.
    if (analysis->type == WQM_Analysis::Tsne) {
        auto* tsne = static_cast<WQM_TsneAnalysis*>(analysis);
        bindData(tsne->embedding ? &tsne->embedding->coordinates : nullptr, &tsne->virtualContainer,
                 int(tsne->pointCount), numMarkers, &tsne->pointFiles);
    } else if (analysis->type == WQM_Analysis::Plot2D) {
        // The plot's two values per point take the place of the embedding.
        auto* plot = static_cast<WQM_2DPlotAnalysis*>(analysis);
        bindData(&plot->values, &plot->virtualContainer, int(plot->pointCount), numMarkers,
                 &plot->pointFiles);
    }
}

void WQM_PointRenderer::bindData(const std::vector<float>* embedding,
                                 const WQM_VirtualDataContainer* container, int numPoints,
                                 int numMarkers, const std::vector<int32_t>* sampleIds)
{
    // A negative count is treated as no points, which keeps the conversion to size_t from wrapping
    // to a huge size.
    const size_t n = size_t(std::max(numPoints, 0));
    bool changed = false;
    // Compared with the copies of what was bound last, so that the same arrays with new contents
    // count as a change.
    if (embedding && _embedding)
        changed = embedding->size() != _positions.size() ||
                  differs(*embedding, _positions, _positions.size());
    if (sampleIds && _sampleIdSource)
        changed = changed || sampleIds->size() != _sampleIds.size() ||
                  differs(*sampleIds, _sampleIds, _sampleIds.size());

    _embedding = embedding;
    _dataContainer = container;
    _sampleIdSource = sampleIds;
    const int64_t previousPoints = _numPoints;
    const int64_t previousMarkers = _numMarkers;
    _numPoints = int64_t(n);
    _numMarkers = std::max(numMarkers, 0);

    _positions.resize(2 * n);
    if (sampleIds) {
        _sampleIds.resize(sampleIds->size());
        _hasSampleIds = true;
    }
    // Flags are stored by point index, so they lose their meaning once the points change.
    // Rebinding equal data with equal counts keeps them.
    if (_numPoints != previousPoints || _numMarkers != previousMarkers || changed)
        for (std::vector<int16_t>& flags : _selectionFlags)
            flags.assign(n, 0);

    deleteBuffers();
    createBuffers();
    refreshAllBuffers();
}

void WQM_PointRenderer::refreshAllBuffers()
{
    const size_t n = size_t(std::max<int64_t>(_numPoints, 0));
    if (_embedding) {
        _positions = *_embedding;
        // The position copy holds exactly two values per point: a shorter embedding is padded with
        // zeros and a longer one is cut.
        _positions.resize(2 * n, 0.0f);
        refreshPositionBuffer();
    }
    _densityDirty = _clusteringDirty = _pickingDirty = true;

    if (_dataContainer) {
        _container = *_dataContainer;
        const size_t markers = size_t(_numMarkers);
        _markerSpanLimits.resize(markers);
        WQM_DerivedDataPoints* all =
            WQM_DataManager::instance()->getDerivedDataPoints(QStringLiteral("All Points"), true);
        std::vector<std::pair<float, float>> ranges;
        if (all)
            all->computeMinMax(ranges);
        // The spans are replaced by the ranges of "All Points" on each refresh, so a span changed
        // in between does not last. Without that set the ranges stay empty and each marker gets 0
        // to 1 below.
        _markerSpans = ranges;
        // Dimensions added since the ranges were taken still get a span of their own.
        if (_markerSpans.size() < markers)
            _markerSpans.resize(markers, {0.0f, 1.0f});
#pragma omp parallel for schedule(static)
        // Each iteration writes only its own element, so the threads need no lock. The resize
        // above guarantees a span for each index.
        for (int64_t i = 0; i < int64_t(markers); ++i) {
            const std::pair<float, float>& span = _markerSpans[size_t(i)];
            // The limits contain the span and at least 0 to 5: a span of 1.5 to 3 gives 0 to 5,
            // while -2 to 8 stays -2 to 8.
            _markerSpanLimits[size_t(i)] = {std::min(span.first, 0.0f),
                                            std::max(span.second, 5.0f)};
        }
    }
    if (_hasSampleIds && _sampleIdSource) {
        _sampleIds = *_sampleIdSource;
        // Points beyond the end of the source's ids fall into sample 0.
        _sampleIds.resize(n, 0);
    }
    loadMarkerValues();
    refreshSelectionBuffer(false);
    refreshSampleIdBuffer();
    updateActiveSampleTexture();
    updateSampleColorTexture();
}

void WQM_PointRenderer::refreshPositions()
{
    // A lighter path than refreshAllBuffers for when only coordinates moved: markers, spans,
    // samples and selection flags are left alone.
    if (_embedding) {
        _positions = *_embedding;
        _positions.resize(2 * size_t(std::max<int64_t>(_numPoints, 0)), 0.0f);
        refreshPositionBuffer();
    }
    _densityDirty = _clusteringDirty = _pickingDirty = true;
}

void WQM_PointRenderer::setActiveSamples(const std::vector<bool>& bits, bool forceRecluster)
{
    // Must be taken before the assignment below, which would make the two sizes equal.
    const bool sameCount = bits.size() == _activeSampleBits.size();
    _activeSampleBits = bits;
    if (_analysis &&
        (_analysis->type == WQM_Analysis::Tsne || _analysis->type == WQM_Analysis::Plot2D)) {
        // The two vectors can differ in length; entries past the shorter one keep their
        // visibility.
        const size_t count = std::min(bits.size(), _activeSamples.size());
        for (size_t i = 0; i < count; ++i)
            _activeSamples[i] = bits[i] ? 1 : 0;
    }
    updateActiveSampleTexture();
    _densityDirty = _pickingDirty = true;
    // Hiding one of three samples without forcing makes the density stale but does not mark the
    // clusters, so the existing grouping stays.
    if (forceRecluster || !sameCount)
        _clusteringDirty = true;
}

void WQM_PointRenderer::setSelectionFlags(const std::vector<int16_t>* flags, bool fromThisView,
                                          int selectionIndex)
{
    if (selectionIndex < 0 || selectionIndex > 1)
        return;
    const size_t k = size_t(selectionIndex);
    // Recorded even when null, which detaches the source while the last copied flags and selection
    // remain.
    _selectionFlagSources[k] = flags;
    if (!flags)
        return;
    _selectionFlags[k] = *flags;
    // A change from this view keeps its index list, which is in the order of adding. Flags from
    // elsewhere rebuild it in ascending order: 0, 1, 0, 2 selects points 1 and 3.
    if (!fromThisView) {
        PointSelection& selection = _selections[k];
        selection.clear();
        for (size_t i = 0; i < flags->size(); ++i)
            if ((*flags)[i] != 0)
                selection.push_back(int32_t(i));
    }
    refreshSelectionBuffer(fromThisView);
}

void WQM_PointRenderer::setDrawMode(int mode)
{
    _drawMode = mode;
    for (size_t k = 0; k < 2; ++k)
        if (_selectionFlagSources[k])
            _selectionFlags[k] = *_selectionFlagSources[k];
    // The points and the landscape each have their own colour map, so a mode change can need
    // another one in the texture.
    updateColormapTexture();
}

void WQM_PointRenderer::setActiveMarker(int marker)
{
    _activeMarker = marker;
    loadMarkerValues();
}

void WQM_PointRenderer::setColormap(int index)
{
    if (_drawMode == PointsDrawMode)
        _pointColormap = index;
    else if (_drawMode == DensityLandscapeDrawMode)
        _densityColormap = index;
    updateColormapTexture();
}

void WQM_PointRenderer::setColormapDiscrete(bool discrete)
{
    if (_drawMode == PointsDrawMode)
        _pointColormapDiscrete = discrete ? 1 : 0;
    else if (_drawMode == DensityLandscapeDrawMode)
        _densityColormapDiscrete = discrete ? 1 : 0;
}

int WQM_PointRenderer::currentColormap() const
{
    // Modes other than points report the landscape's map, although setColormap changes neither
    // index in a mode that is not one of the two.
    return _drawMode == PointsDrawMode ? _pointColormap : _densityColormap;
}

bool WQM_PointRenderer::currentColormapDiscrete() const
{
    return (_drawMode == PointsDrawMode ? _pointColormapDiscrete : _densityColormapDiscrete) != 0;
}

void WQM_PointRenderer::setSampleColors(const std::vector<unsigned char>& colors)
{
    _sampleColors = colors;
    updateSampleColorTexture();
}

void WQM_PointRenderer::setSigma(float sigma)
{
    _sigma = sigma;
    markDensityOutOfDate();
}

void WQM_PointRenderer::setGridSize(unsigned int side)
{
    if (side < 1 || side == _msGridSize)
        return;
    markDensityOutOfDate();
    // Stored before the framebuffers are remade, so that the new grid takes this side.
    _msGridSize = side;
    deleteDensityFramebuffer();
    createDensityFramebuffer();
}

void WQM_PointRenderer::setOnTheFlyClustering(int active)
{
    _onTheFlyClustering = active;
    _densityDirty = _clusteringDirty = active != OnTheFlyClusteringOff;
}

void WQM_PointRenderer::clusterOnce()
{
    const int kept = _onTheFlyClustering;
    // Marked first so that the frame below finds work to do even when nothing has changed since
    // the last clustering.
    markDensityOutOfDate();
    _onTheFlyClustering = OnTheFlyClusteringOn;
    render(_currentFbo);
    // The caller's setting returns after the one frame, so later frames follow it again.
    _onTheFlyClustering = kept;
}

void WQM_PointRenderer::setDarkMode(bool dark)
{
    const float grey = dark ? 50.0f / 255.0f : 252.0f / 255.0f;
    _backgroundColor[0] = _backgroundColor[1] = _backgroundColor[2] = grey;
    // Without GL functions only the stored colour changes. Otherwise the framebuffer bound at this
    // moment is cleared at once, colour and depth.
    if (QOpenGLFunctions_3_3_Core* f = rendererGL()) {
        f->glClearColor(_backgroundColor[0], _backgroundColor[1], _backgroundColor[2],
                        _backgroundColor[3]);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VELTRANO_REPORT_GL_ERRORS();
    }
}
