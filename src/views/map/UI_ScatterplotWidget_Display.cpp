// The colouring and display commands of the map: what the points are coloured by (marker values,
// meta-data, the preset clusters of a built-in map, sample colours), the colour map and its value
// span, point style, dark mode, the density landscape and its clustering, the computation hooks,
// and the operations through which a dock binds the map to its analysis.
#include "views/map/UI_ScatterplotWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/util/TextNumbers.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/metadata/MetaDataListWidget.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/samples/UI_SampleStatisticsWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"
#include "views/controls/UI_ProgressSpinnerWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"
#include "views/renderer/GlErrorReport.h"

#include <QLabel>
#include <QOpenGLFunctions_3_3_Core>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

// The maps of a dataset's built-in hierarchy.
const WQM_TsneAnalysis* builtInMap(const WQM_Analysis* analysis)
{
    // The type is checked before the cast, because only a t-SNE analysis may be read as
    // WQM_TsneAnalysis. A level of 0 or more marks a map of the hierarchy; a level of -1 gives
    // null like every other analysis, so callers use the result both as a test and as the typed
    // pointer.
    if (!analysis || analysis->type != WQM_Analysis::Tsne)
        return nullptr;
    const auto* tsne = static_cast<const WQM_TsneAnalysis*>(analysis);
    return tsne->level >= 0 ? tsne : nullptr;
}

// Two decimals for the colormap panel's labels: 0.5 becomes "0.50" and 12 becomes "12.00". The
// sign is tested on the finished text because it is the rounding that produces it: -0.004 prints
// as "-0.00", while -0.3 keeps its sign as "-0.30".
QString spanText(float value)
{
    const QString text = QString::asprintf("%04.2f", double(value));
    // A value just below zero reads as zero, not as "-0.00".
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

using Panel = UI_TsneSettingsSliderWidget;
using Renderer = WQM_PointRenderer;
// The panel's modes reach setMode as they are.
static_assert(int(UI_ScatterplotWidget::MarkerColorMode) == int(Panel::SingleMarkerMode) &&
                  int(UI_ScatterplotWidget::DensityColorMode) ==
                      int(Panel::DensityClusteringMode) &&
                  int(UI_ScatterplotWidget::MetaDataColorMode) == int(Panel::MetaDataMode),
              "the map's colour modes and the panel's modes are one code");

// Lets a PointRef be the key of showDemoData's lookup from point to cluster.
struct PointRefHash
{
    size_t operator()(const PointRef& p) const
    {
        // The file goes through uint16_t so that a negative index becomes a small positive number,
        // -1 becoming 65535, instead of being sign-extended over the row's bits. Row 2 of file 3
        // gives 2 x 1315423911 + 3 = 2630847825.
        return std::hash<uint64_t>()(p.row * 1315423911u + uint64_t(uint16_t(p.file)));
    }
};

} // namespace

// --- Connections ---

void UI_ScatterplotWidget::connectDisplayCommands(UI_TsneSettingsSliderWidget* panel)
{
    using Map = UI_ScatterplotWidget;
    // Plain connections: calling this twice for one panel would run every command twice. With a
    // shared panel, one signal reaches each connected map, including maps that have no renderer
    // yet, which is why the slots that draw test for it first.
    connect(panel, &Panel::parentSetMode, this, &Map::setMode);
    connect(panel, &Panel::parentSetDarkMode, this, &Map::setDarkMode);
    connect(panel, &Panel::parentSetPointBasedMode, this, &Map::setPointBasedMode);
    connect(panel, &Panel::parentSetMarker, this, &Map::setMarker);
    connect(panel, &Panel::parentSelectMetaData, this, &Map::selectMetaData);
    connect(panel, &Panel::parentShowDemoData, this, &Map::showDemoData);
    connect(panel, &Panel::parentClusterUsingMetaData, this, &Map::clusterUsingMetaData);
    connect(panel, &Panel::parentSetMarkerSpan, this, &Map::setMarkerSpan);
    connect(panel, &Panel::parentSetSaturation, this, &Map::setSaturation);
    connect(panel, &Panel::parentSetSigma, this, &Map::setSigma);
    connect(panel, &Panel::parentSetAdvancedMode, this, &Map::setAdvancedMode);
    connect(panel, &Panel::parentSetpointSize, this, &Map::pointSizeChanged);
    connect(panel, &Panel::parentSetpointOpacity, this, &Map::pointOpacityChanged);
    connect(panel, &Panel::parentSetpointHaloSize, this, &Map::pointHaloSizeChanged);
    connect(panel, &Panel::msGridSizeChangedSignal, this, &Map::setMsGrid);
    connect(panel, &Panel::computeMSotfSignal, this, &Map::setOtfClustering);
    connect(panel, &Panel::computationStartedSignal, this, &Map::computationStarted);
    connect(panel, &Panel::computeMSOnceSignal, this, &Map::cluster);
}

// The colormap panel and the sample page must exist before this runs, since they are the senders.
// It also creates the hover box, so it is meant to run once per map.
void UI_ScatterplotWidget::connectDisplayChildren()
{
    connect(_colormapPanel, &UI_ColormapSelectionWidget::colormapSelected, this,
            &UI_ScatterplotWidget::colormapChanged);
    connect(_colormapPanel, &UI_ColormapSelectionWidget::discreteSelected, this,
            &UI_ScatterplotWidget::colormapdiscreteChanged);
    connect(_sampleSelection, &UI_SampleSelectionWidget::selectionUpdated, this,
            &UI_ScatterplotWidget::sampleSelectionUpdated);
    connect(_sampleSelection, &UI_SampleSelectionWidget::colorsUpdated, this,
            &UI_ScatterplotWidget::sampleColorsUpdated);
    _hoverOverlay = new UI_ScatterplotOverlayWidget(this, WQM_DataManager::instance());
}

// --- Binding (called by the docks) ---

void UI_ScatterplotWidget::loadData(int markerCount)
{
    // Only the latest marker count is kept, as one binding replaces another; applyPendingDisplay
    // replays it. Without an analysis there is nothing to bind and nothing is remembered.
    if (!_renderer) {
        // A dock may bind a map that has not been shown yet.
        if (_analysis)
            m_pendingMarkerCount = markerCount;
        return;
    }
    {
        // The scope ends before the marker and the statistics are refreshed below; setMarker opens
        // a scope of its own for its renderer call.
        ContextScope scope(this);
        _renderer->setAnalysis(_analysis, markerCount);
        // Binding gives every point its file as colour id again; a colouring by labels or
        // clusters must follow.
        if (m_colourIdsPerFile != ColourIdsAreFiles)
            reapplyIdColouring();
    }
    // These point into the renderer, so they are valid only as long as it lives. They are taken
    // before setMarker is called, which reads both to give the panel the marker's range, and the
    // span commands do nothing while they are null.
    _markerSpans = &_renderer->_markerSpans;
    _markerSpanLimits = &_renderer->_markerSpanLimits;
    // Binding again (a restart computes the map anew) takes the marker spans from the data once
    // more: a marker shown goes on showing, with its span in the panel and the labels.
    if (_colorMode == MarkerColorMode && _currentMarker >= 0)
        setMarker(_currentMarker);
    if (_sampleStatistics) {
        _sampleStatistics->pointSet = _analysis ? _analysis->inputSelection : nullptr;
        _sampleStatistics->updateStatistics();
    }
    update();
}

void UI_ScatterplotWidget::applyPendingDisplay()
{
    if (!_renderer)
        return;
    // The binding comes before the preset colouring, because binding resets each point's colour id
    // to its file and would wipe out preset ids set earlier. Zero is a valid count, so -1 stands
    // for no request, and each request is cleared before it is carried out.
    if (m_pendingMarkerCount >= 0) {
        const int markerCount = m_pendingMarkerCount;
        m_pendingMarkerCount = -1;
        loadData(markerCount);
    }
    if (m_pendingPresetColouring >= 0) {
        const bool drawThumbnail = m_pendingPresetColouring != 0;
        m_pendingPresetColouring = -1;
        showDemoData(drawThumbnail);
    }
}

void UI_ScatterplotWidget::setSelectionFlags(const std::vector<int16_t>* flags, bool fromThisView,
                                             int selectionIndex)
{
    // There are exactly two selections, so any other index is ignored, as is a call that comes
    // before the renderer exists.
    if (!_renderer || selectionIndex < 0 || selectionIndex > 1)
        return;
    {
        ContextScope scope(this);
        _renderer->setSelectionFlags(flags, fromThisView, selectionIndex);
    }
    // After a change from outside, the pointer is set to the selection the renderer has just
    // rebuilt. A change made on this map leaves the pointer as it is.
    if (!fromThisView)
        (selectionIndex == 0 ? _selection1 : _selection2) = &_renderer->selection(selectionIndex);
    update();
    if (_sampleStatistics)
        _sampleStatistics->updateStatistics();
}

void UI_ScatterplotWidget::highlightMarker(const QString& markerName)
{
    // The position in the list serves as the marker index, which holds because the names are in
    // dimension order. An unknown name gives -1 and leaves the colouring alone.
    const int index = _markerNames.indexOf(markerName);
    if (index >= 0 && _settingsPanel)
        _settingsPanel->showMarker(markerName, index);
}

// --- Colour ids ---

std::vector<bool> UI_ScatterplotWidget::visibleColourIds() const
{
    // Files start as shown, so a file the sample page has no flag for yet stays visible: three
    // files with the flags true, false give true, false, true.
    const size_t files = WQM_DataManager::instance()->files.size();
    std::vector<bool> fileShown(files, true);
    if (_sampleSelection)
        for (size_t f = 0; f < files && f < _sampleSelection->sampleFlags.size(); ++f)
            fileShown[f] = _sampleSelection->sampleFlags[f];
    // Here an id is a file index and the file flags can be used directly. The list is stretched to
    // cover every colour id, and ids beyond the known files count as shown.
    if (m_colourIdsPerFile == ColourIdsAreFiles) {
        std::vector<bool> shown = fileShown;
        shown.resize(std::max(size_t(m_colourIdCount), files), true);
        return shown;
    }
    // Split ids are decoded by division: with 4 labels per file, id 9 belongs to file 2 (label 1)
    // and takes that file's flag. Unsplit ids carry no file, so all of them stay shown.
    std::vector<bool> shown(size_t(std::max(m_colourIdCount, 0)), true);
    if (m_colourIdsPerFile > 0)
        for (size_t id = 0; id < shown.size(); ++id)
            shown[id] = fileShown[std::min(id / size_t(m_colourIdsPerFile), files - 1)];
    return shown;
}

void UI_ScatterplotWidget::applyColourIds(std::vector<int32_t> ids, std::vector<uint8_t> colours,
                                          bool idsAreFiles, bool forceRecluster)
{
    // Expects the widget's context to be current, as showMetaData and showDemoData see to. Both
    // vectors are taken by value because the split below rewrites them.
    const std::vector<PointRef>& points = analysisPoints();
    const size_t files = WQM_DataManager::instance()->files.size();
    const size_t labels = colours.size() / 3;
    // Label ids count as unsplit until the split below has succeeded; visibleColourIds relies on
    // this field to decode them.
    m_colourIdsPerFile = idsAreFiles ? ColourIdsAreFiles : UnsplitColourIds;
    // The renderer hides points by colour id. So that hiding a file hides its points also while
    // they are coloured by label or cluster, every (file, label) pair gets an id of its own.
    if (!idsAreFiles && files > 0 && labels > 0) {
        // The number of ids is held to the largest texture size, because the colour and visibility
        // tables are textures with one entry per id. With a limit of 16384, 20 files of 1000
        // labels would need 20000 entries, so the ids stay unsplit. If the GL functions are
        // unavailable the limit stays 0 with the same result. A single file adds no ids and needs
        // no query.
        GLint maxTexels = 0;
        if (QOpenGLFunctions_3_3_Core* f = files > 1 ? rendererGL() : nullptr)
            f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexels);
        if (files == 1 || uint64_t(files) * labels <= uint64_t(std::max(maxTexels, 0))) {
            for (size_t i = 0; i < ids.size() && i < points.size(); ++i) {
                // A negative file index counts as file 0 and one past the end as the last file, so
                // the id stays inside the repeated colour table.
                const size_t file =
                    std::min(size_t(std::max<int16_t>(points[i].file, 0)), files - 1);
                // With 5 labels, label 3 of file 2 becomes 2 x 5 + 3 = 13.
                ids[i] = int32_t(file * labels) + ids[i];
            }
            std::vector<uint8_t> repeated;
            // The palette is repeated once per file so that every split id finds its label's
            // colour: with 5 labels, entry 13 is again the colour of label 3.
            repeated.reserve(colours.size() * files);
            for (size_t f = 0; f < files; ++f)
                repeated.insert(repeated.end(), colours.begin(), colours.end());
            colours.swap(repeated);
            m_colourIdsPerFile = int(labels);
        }
    }
    const int count = int(colours.size() / 3);
    // Must be set before visibleColourIds is called below, which sizes its answer by it.
    m_colourIdCount = count;
    // Both tables are sized by the id count, so they are deleted and made anew for the new count,
    // and only then filled with flags and colours.
    _renderer->deleteSampleColorTexture();
    _renderer->deleteActiveSampleTexture();
    _renderer->setSampleIds(ids, count);
    _renderer->createSampleColorTexture(count);
    _renderer->createActiveSampleTexture();
    _renderer->setActiveSamples(visibleColourIds(), forceRecluster);
    _renderer->setSampleColors(colours);
}

void UI_ScatterplotWidget::reapplyIdColouring()
{
    // Marker values and the density landscape do not depend on colour ids, so nothing is redone
    // for them. The functions called here open a scope of their own inside the caller's, which
    // works because a scope puts back whatever was current before it.
    if (_colorMode == PresetColorMode)
        showDemoData(false);
    else if (_colorMode == MetaDataColorMode)
        showMetaData(_metaDataIndex);
    else if (_colorMode == MarkerColorMode && _currentMarker < 0)
        showMetaData(NoMetaDataCategory);
}

// --- Colouring ---

void UI_ScatterplotWidget::setMode(int mode)
{
    if (!_renderer)
        return;
    // Stored before the colouring calls because they read it: a category's bounds reach the custom
    // span only in meta-data mode.
    _colorMode = mode;
    if (mode == MarkerColorMode)
        setMarker(_currentMarker);
    else if (mode == MetaDataColorMode)
        showMetaData(_metaDataIndex);
    // Tests the argument and not _colorMode, which the calls above may have changed: on a built-in
    // map without a marker, setMarker ends in showDemoData and leaves PresetColorMode there.
    const bool pointColouring =
        mode == MarkerColorMode || mode == MetaDataColorMode || mode == PresetColorMode;
    {
        ContextScope scope(this);
        _renderer->setDrawMode(pointColouring ? _pointDrawMode
                                              : int(Renderer::DensityLandscapeDrawMode));
    }
    // Runs after setDrawMode because points and landscape have separate colour maps and the panel
    // must show the one now in use.
    if (mode != MetaDataColorMode && mode != PresetColorMode && _colormapPanel)
        _colormapPanel->setColormap(_renderer->currentColormap(),
                                    _renderer->currentColormapDiscrete());
    update();
}

void UI_ScatterplotWidget::setMarker(int marker)
{
    if (!_renderer)
        return;
    // Every negative value becomes NoMarker, since sampleColorsUpdated compares with exactly that
    // value.
    if (marker < 0)
        marker = NoMarker;
    _currentMarker = marker;
    if (_hoverOverlay)
        _hoverOverlay->_marker = marker;
    // Without a marker there are no values to map, so the colormap panel goes and the points get
    // their samples' colours, or the preset ones on a built-in map.
    if (marker == NoMarker) {
        _colormapPanel->hide();
        showMetaData(NoMetaDataCategory);
        return;
    }
    // The preset colours are shown no more.
    if (_colorMode == PresetColorMode)
        _colorMode = MarkerColorMode;
    if (_metaDataLegend)
        _metaDataLegend->hide();
    if (!_legendsHidden)
        _colormapPanel->show();
    {
        ContextScope scope(this);
        _renderer->setActiveMarker(marker);
    }
    // The tables are null before the first binding and may be shorter than the marker index; the
    // panel then keeps its range. The limits are passed first, then the span currently set.
    if (_markerSpans && _markerSpanLimits && size_t(marker) < _markerSpans->size() &&
        size_t(marker) < _markerSpanLimits->size())
        _settingsPanel->setMarkerRange((*_markerSpanLimits)[size_t(marker)],
                                       (*_markerSpans)[size_t(marker)]);
    update();
}

void UI_ScatterplotWidget::selectMetaData(int index)
{
    // Remembered even when there is no renderer, so a later switch to meta-data mode shows this
    // category. showMetaData does not store its index, which lets setMarker ask for sample colours
    // without losing the category chosen here.
    _metaDataIndex = index;
    if (_hoverOverlay)
        _hoverOverlay->_metaDataCategory = index;
    showMetaData(index);
}

void UI_ScatterplotWidget::showMetaData(int index)
{
    if (!_renderer)
        return;
    if (builtInMap(_analysis) && index == NoMetaDataCategory) {
        showDemoData(false);
        showMetaDataLegend(NoMetaDataCategory);
        return;
    }
    const std::vector<PointRef>& points = analysisPoints();
    // A two-dimensional plot without points keeps its present colouring.
    if (_analysis && _analysis->type == WQM_Analysis::Plot2D && points.empty())
        return;

    // Stays null for an unknown index or a missing list, and the points then fall through to their
    // samples' colours.
    const MetaDataCategory* category = nullptr;
    if (_metaDataCategories && index >= 0 && size_t(index) < _metaDataCategories->size())
        category = &(*_metaDataCategories)[size_t(index)];
    // Looks a point's value up by file and row. Null means the category has none for it: a
    // negative file, a file the category does not cover, or a row past that file's values.
    const auto valueOf = [category](const PointRef& p) -> const MetaDataValue* {
        if (!category || p.file < 0 || size_t(p.file) >= category->values.size() ||
            p.row >= category->values[size_t(p.file)].size())
            return nullptr;
        return &category->values[size_t(p.file)][p.row];
    };

    // From here on the category's colours are shown instead of the preset ones (the span
    // commands tell meta-data values by the mode).
    if (_colorMode == PresetColorMode)
        _colorMode = MetaDataColorMode;
    // Held to the end of the function, because applyColourIds below counts on a current context.
    ContextScope scope(this);
    if (category && category->numeric) {
        _renderer->setActiveMarker(Renderer::CustomValuesMarker);
        // Points without a value are drawn as 0.
        std::vector<float> values(points.size(), 0.0f);
        for (size_t i = 0; i < points.size(); ++i)
            if (const MetaDataValue* value = valueOf(points[i]))
                values[i] = float(parseDouble(value->label.toUtf8().constData()));
        _renderer->refreshMarkerBuffer(values);
        // Forced, as unforced calls are ignored in meta-data mode. A category running from 0 to
        // 100 sets the custom span to those bounds and the labels to "0.00" and "100.00".
        setLowerMarkerBoundary(category->minimum, true);
        setUpperMarkerBoundary(category->maximum, true);
        if (_metaDataLegend)
            _metaDataLegend->hide();
        if (!_legendsHidden)
            _colormapPanel->show();
        update();
        return;
    }

    _renderer->setActiveMarker(Renderer::SampleColoursMarker);
    std::vector<int32_t> ids(points.size(), 0);
    std::vector<uint8_t> colours;
    // A category that has no label colours is treated like no category: the points show their
    // samples' colours.
    const bool byLabel = category && !category->labelColors.empty();
    if (byLabel) {
        // Three bytes make one colour, so 12 bytes mean 4 labels. A label index of 4 or more, like
        // a missing value, falls back to id 0.
        const uint64_t labels = category->labelColors.size() / 3;
        for (size_t i = 0; i < points.size(); ++i)
            if (const MetaDataValue* value = valueOf(points[i]))
                ids[i] = value->labelIndex < labels ? int32_t(value->labelIndex) : 0;
        colours = category->labelColors;
    } else {
        for (size_t i = 0; i < points.size(); ++i)
            ids[i] = std::max<int32_t>(points[i].file, 0);
        if (_sampleSelection)
            colours = _sampleSelection->colorBytes;
    }
    // File ids need no splitting because hiding a file already hides its id; label ids are split
    // by file.
    applyColourIds(std::move(ids), std::move(colours), !byLabel, false);

    _colormapPanel->hide();
    if (_legendsHidden) {
        if (_metaDataLegend)
            _metaDataLegend->hide();
    } else {
        showMetaDataLegend(index);
    }
    update();
}

void UI_ScatterplotWidget::showDemoData(bool drawThumbnail)
{
    const WQM_TsneAnalysis* tsne = builtInMap(_analysis);
    if (!tsne)
        return;
    // Comes after the built-in test, so other maps never leave a request behind. The maximum keeps
    // the stronger request: a later call without thumbnails does not cancel an earlier one that
    // asked for them.
    if (!_renderer) {
        m_pendingPresetColouring = std::max(m_pendingPresetColouring, drawThumbnail ? 1 : 0);
        return;
    }
    // Saved before the preset mode replaces it, so that the thumbnail run can go back to it at the
    // end.
    const int rememberedMode = _colorMode;
    _colorMode = PresetColorMode;
    {
        ContextScope scope(this);
        // The draw mode, the advanced mode and the active marker are all set before the ids and
        // colours, so that the thumbnails below are rendered in the preset colours whatever was
        // shown before.
        _renderer->setDrawMode(_pointDrawMode);
        _renderer->_advancedMode = Renderer::ValueColoursMode;
        _renderer->setActiveMarker(Renderer::SampleColoursMarker);

        // The preset clusters are found by name, "level2" for the map of level 2.
        WQM_DerivedDataClusters* presets = WQM_DataManager::instance()->getDerivedDataClusters(
            QStringLiteral("level") + QString::number(tsne->level), true);
        std::vector<uint8_t> colours = presets->clusterColors();
        // A point that no preset cluster holds keeps id 0 and so shares the first cluster's
        // colour.
        std::vector<int32_t> ids(tsne->points.size(), 0);
        if (colours.size() < 3) {
            // A dataset without presets has no cluster colours for its level: the points keep
            // their plain colour, their file's, instead of a colour table with nothing in it.
            for (size_t i = 0; i < ids.size(); ++i)
                ids[i] = std::max<int32_t>(tsne->points[i].file, 0);
            colours = _sampleSelection ? _sampleSelection->colorBytes : std::vector<uint8_t>();
            applyColourIds(std::move(ids), std::move(colours), true, true);
        } else {
            // The first cluster that holds a point gives its id.
            std::unordered_map<PointRef, int32_t, PointRefHash> firstCluster;
            // emplace does not replace an existing entry, so the lowest cluster number wins: a
            // point in clusters 1 and 4 gets 1. Building the table once spares a search through
            // all members for every point.
            for (int32_t c = 0; c < presets->clusterCount(); ++c)
                for (const PointRef& member : presets->members[size_t(c)])
                    firstCluster.emplace(member, c);
            for (size_t i = 0; i < ids.size(); ++i) {
                const auto found = firstCluster.find(tsne->points[i]);
                if (found != firstCluster.end())
                    ids[i] = found->second;
            }
            applyColourIds(std::move(ids), std::move(colours), false, true);
        }

        if (drawThumbnail)
            _renderer->renderThumbnails();
    }
    // Going back can lead here again, when no marker is chosen and marker mode falls back to the
    // preset colours. That inner call passes false for the thumbnails, so the recursion ends
    // there.
    if (drawThumbnail)
        setMode(rememberedMode);
    update();
}

void UI_ScatterplotWidget::sampleSelectionUpdated()
{
    if (!_renderer || !_sampleSelection)
        return;
    {
        ContextScope scope(this);
        // Only the visibility flags change; ids and colours stay as they were. The flag true asks
        // for a new clustering along with the new set of shown points.
        _renderer->setActiveSamples(visibleColourIds(), true);
    }
    update();
}

void UI_ScatterplotWidget::sampleColorsUpdated()
{
    // Two states show sample colours: marker mode without a marker and meta-data mode with the
    // placeholder category.
    const bool bySample = (_colorMode == MarkerColorMode && _currentMarker == NoMarker) ||
                          (_colorMode == MetaDataColorMode && _metaDataIndex == NoMetaDataCategory);
    if (bySample)
        showMetaData(NoMetaDataCategory);
}

// --- Colour map and value span ---

void UI_ScatterplotWidget::colormapChanged(int idx)
{
    if (!_renderer)
        return;
    {
        ContextScope scope(this);
        _renderer->setColormap(idx);
    }
    update();
}

void UI_ScatterplotWidget::colormapdiscreteChanged(bool isDiscrete)
{
    if (!_renderer)
        return;
    _renderer->setColormapDiscrete(isDiscrete);
    update();
}

void UI_ScatterplotWidget::setLowerMarkerBoundary(float lower, bool force)
{
    if (!_renderer || !_markerSpans)
        return;
    if (_colorMode == MetaDataColorMode) {
        // Only the category's own bounds set the span of meta-data values.
        if (!force)
            return;
        _renderer->_customSpanLow = lower;
    } else if (_currentMarker >= 0) {
        // A marker outside the table changes neither span nor label. With no marker at all, only
        // the label and the repaint below take effect.
        if (size_t(_currentMarker) >= _markerSpans->size())
            return;
        (*_markerSpans)[size_t(_currentMarker)].first = lower;
    }
    showSpanLabel(false, lower);
    update();
}

void UI_ScatterplotWidget::showSpanLabel(bool high, float value)
{
    (high ? _colormapPanel->_highLabel : _colormapPanel->_lowLabel)->setText(spanText(value));
    // The new text may need a different width, so the labels are fitted before the panel is
    // placed.
    _colormapPanel->fitValueLabels();
    // While the panel slides, its animation places it.
    if (_colormapPanel->slideAnimation()->state() != QAbstractAnimation::Running)
        placeColormapPanel();
}

void UI_ScatterplotWidget::setUpperMarkerBoundary(float upper, bool force)
{
    if (!_renderer || !_markerSpans)
        return;
    if (_colorMode == MetaDataColorMode) {
        if (!force)
            return;
        // The upper end follows the same rules as the lower one, with the custom span for
        // meta-data values and the marker's table entry otherwise.
        _renderer->_customSpanHigh = upper;
    } else if (_currentMarker >= 0) {
        if (size_t(_currentMarker) >= _markerSpans->size())
            return;
        (*_markerSpans)[size_t(_currentMarker)].second = upper;
    }
    showSpanLabel(true, upper);
    update();
}

void UI_ScatterplotWidget::setMarkerSpan(float lower, float upper)
{
    if (!_renderer || !_markerSpans)
        return;
    // Worked out once, since it guards both reading the stored span and writing the new one.
    const bool markerInTable = _currentMarker >= 0 && size_t(_currentMarker) < _markerSpans->size();
    // An empty span puts back the one stored for the marker.
    if (!(lower < upper) && markerInTable) {
        // With 1 to 5 stored, a call with 3 and 3 becomes 1 and 5 again and the labels are
        // refreshed. The negated comparison also catches a NaN at either end.
        lower = (*_markerSpans)[size_t(_currentMarker)].first;
        upper = (*_markerSpans)[size_t(_currentMarker)].second;
    }
    if (_colorMode != MetaDataColorMode && markerInTable) {
        (*_markerSpans)[size_t(_currentMarker)].first = lower;
        showSpanLabel(false, lower);
        update();
    }
    // Not forced, so in meta-data mode this leaves the category's span alone, just as the lower
    // end was skipped above.
    setUpperMarkerBoundary(upper, false);
}

// --- Point style and background ---

void UI_ScatterplotWidget::pointSizeChanged(float value)
{
    if (!_renderer)
        return;
    // Size, opacity and halo are plain fields for the next paint to use, so no context is needed
    // to set them.
    _renderer->_pointSize = value;
    update();
}

void UI_ScatterplotWidget::pointOpacityChanged(float value)
{
    if (!_renderer)
        return;
    _renderer->_pointOpacity = value;
    update();
}

void UI_ScatterplotWidget::pointHaloSizeChanged(float value)
{
    if (!_renderer)
        return;
    _renderer->_haloSize = value;
    update();
}

void UI_ScatterplotWidget::setDarkMode(bool mode)
{
    if (!_renderer)
        return;
    _darkMode = mode;
    {
        ContextScope scope(this);
        _renderer->setDarkMode(mode);
    }
    const QString& sheet =
        mode ? _colormapPanel->_darkStyleSheet : _colormapPanel->_lightStyleSheet;
    // The two halves of the colormap panel are styled separately, and either may be missing.
    if (_colormapPanel->_leftPanel)
        _colormapPanel->_leftPanel->setStyleSheet(sheet);
    if (_colormapPanel->_rightPanel)
        _colormapPanel->_rightPanel->setStyleSheet(sheet);
    update();
}

void UI_ScatterplotWidget::setPointBasedMode(int mode)
{
    if (!_renderer)
        return;
    // Remembered as well as applied, so that setMode and showDemoData return to this style after
    // the landscape was shown.
    _pointDrawMode = mode;
    {
        ContextScope scope(this);
        _renderer->setDrawMode(mode);
    }
    update();
}

// --- Density landscape and clustering ---

void UI_ScatterplotWidget::setSaturation(float)
{
    if (!_renderer)
        return;
    _renderer->markDensityOutOfDate();
    update();
}

void UI_ScatterplotWidget::setSigma(float sigma)
{
    if (!_renderer)
        return;
    _renderer->setSigma(sigma);
    update();
}

void UI_ScatterplotWidget::reclusterWithSigma(float sigma)
{
    if (!_renderer)
        return;
    _renderer->setSigma(sigma);
    {
        ContextScope scope(this);
        // Without a current context no GL work is possible; the new sigma is kept all the same.
        if (scope.isCurrent())
            _renderer->renderClusterThumbnails();
    }
    update();
}

void UI_ScatterplotWidget::setAdvancedMode(int mode)
{
    if (!_renderer)
        return;
    _renderer->_advancedMode = mode;
    update();
}

void UI_ScatterplotWidget::setOtfClustering(int active)
{
    if (!_renderer)
        return;
    _renderer->setOnTheFlyClustering(active);
    update();
}

void UI_ScatterplotWidget::cluster()
{
    if (!_renderer)
        return;
    {
        ContextScope scope(this);
        if (!scope.isCurrent())
            return;
        // Clustering comes first because the thumbnails picture its result.
        _renderer->clusterOnce();
        _renderer->renderClusterThumbnails();
    }
    update();
}

void UI_ScatterplotWidget::setMsGrid(int value)
{
    // Values below 1 are refused before the cast, which would turn -1 into 4294967295. An
    // unchanged size returns early and leaves the present grid alone.
    if (!_renderer || value < 1 || unsigned(value) == _renderer->gridSize())
        return;
    {
        ContextScope scope(this);
        _renderer->setGridSize(unsigned(value));
    }
    update();
}

void UI_ScatterplotWidget::clusterUsingMetaData(int index)
{
    if (!_renderer || !_metaDataCategories || index < 0 ||
        size_t(index) >= _metaDataCategories->size())
        return;
    const QString name = (*_metaDataCategories)[size_t(index)].name;
    // The cluster set is looked up by the category's name, so a category without a name has
    // nothing to cluster by.
    if (name.isEmpty())
        return;
    WQM_DerivedDataClusters* source =
        WQM_DataManager::instance()->getDerivedDataClusters(name, true);
    // Only a t-SNE analysis takes over the clusters; for any other type just the thumbnails are
    // rendered again.
    if (_analysis && _analysis->type == WQM_Analysis::Tsne)
        static_cast<WQM_TsneAnalysis*>(_analysis)->clusterByDerivedData(source);
    {
        ContextScope scope(this);
        _renderer->renderThumbnails();
    }
    update();
}

// --- Computation hooks ---

void UI_ScatterplotWidget::computationStarted()
{
    _spinner->show();
    if (_settingsPanel->restartButton)
        _settingsPanel->restartButton->setEnabled(true);
    // The button shows the pause icon while the computation runs; computationFinished puts the run
    // icon back. Each button is tested first because a panel may lack it.
    if (_settingsPanel->runButton) {
        _settingsPanel->runButton->setEnabled(true);
        _settingsPanel->runButton->setIcon(_settingsPanel->pauseIcon);
    }
    if (_settingsPanel->analysisKind() == Panel::PlainMapKind && _settingsPanel->clusterButton)
        _settingsPanel->clusterButton->setEnabled(true);
}

void UI_ScatterplotWidget::computationFinished()
{
    _spinner->hide();
    if (_settingsPanel->runButton)
        _settingsPanel->runButton->setIcon(_settingsPanel->runIcon);
    if (builtInMap(_analysis)) {
        // builtInMap has confirmed the type, but it returns a const pointer, so the cast starts
        // from _analysis again. The call is made for its effect on the analysis, and its result is
        // not used.
        static_cast<WQM_TsneAnalysis*>(_analysis)->clustersData();
        showDemoData(true);
    }
}
