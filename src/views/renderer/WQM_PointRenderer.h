#pragma once
// Draws one two-dimensional map with OpenGL: the points of an analysis's embedding coloured by a
// marker value, a sample colour or a cluster, with selection rings, the rubber band of a
// rectangle selection, a picking image that tells which point lies under each pixel, screenshots
// and the analysis's thumbnails.
//
// The map widget creates its renderer when its GL context first initialises, calls initialize()
// once, and makes its context current around every call that touches GL (every operation except
// the constructor, selectAll(), selectRectangle(), clusterIdAt() and currentClusterSetName()).
// Display settings are public fields that the widget and its panels read; settings that carry a
// rule (what goes out of date, which colour map a draw mode uses) change through the setters below.
// Pixel arguments are device pixels of the widget's framebuffer with y counted from the bottom.
//
// Split by concern: WQM_PointRenderer.cpp (construction and the passes),
// WQM_PointRenderer_Programs.cpp (the shader programs and the names their passes set),
// WQM_PointRenderer_Buffers.cpp (buffers, textures, framebuffers and their uploads),
// WQM_PointRenderer_Binding.cpp (the analysis, marker spans, samples, draw and dark mode),
// WQM_PointRenderer_Selection.cpp (the two selections and the cluster under the cursor),
// WQM_PointRenderer_Images.cpp (screenshots and thumbnails), WQM_PointRenderer_Density.cpp (the
// kernel density, its gradient, the mean-shift walk and the landscape) and
// WQM_PointRenderer_Clusters.cpp (density-based clusters from the walks' end points).
#include "data/model/WQM_VirtualDataContainer.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;
class WQM_Analysis;
class WQM_DerivedData;
class WQM_DerivedDataClusters;
class WQM_GLSLProgram;

// Point indices into the bound embedding, in the order they were added.
using PointSelection = std::vector<int32_t>;

class WQM_PointRenderer
{
public:
    // What a frame shows (_drawMode). Image calls also take CurrentDrawMode: the one shown.
    enum DrawMode : int { CurrentDrawMode = -1, PointsDrawMode = 0, DensityLandscapeDrawMode = 3 };
    // _activeMarker: 0 or more is a marker; below it the points show something else.
    enum MarkerChoice : int { SampleColoursMarker = -1, CustomValuesMarker = -2 };
    // _advancedMode: value or cluster colours; the higher ones are the landscape's diagnostic
    // views.
    enum AdvancedMode : int {
        ValueColoursMode = -1,
        ClusterColoursMode = 0,
        MeanShiftTargetsMode = 1,
        InvertedDensityMode = 2,
        GradientMode = 3
    };
    // _onTheFlyClustering: any value other than off is on.
    enum OnTheFlyClustering : int { OnTheFlyClusteringOff = 0, OnTheFlyClusteringOn = 1 };
    // No cluster: under a pixel, or highlighted.
    static constexpr int NoCluster = -1;
    // How selectRectangle changes the selection.
    enum RectangleSelectionMode : int {
        ReplaceSelection = 0,
        AddToSelection = 1,
        RemoveFromSelection = 2
    };

    // No GL calls: fields, colour maps and the "sliderSettings" of the INI file.
    explicit WQM_PointRenderer(const std::string& analysisName);
    // Releases what is left of the GL objects in the context that made them, when it still
    // exists.
    ~WQM_PointRenderer();
    WQM_PointRenderer(const WQM_PointRenderer&) = delete;
    WQM_PointRenderer& operator=(const WQM_PointRenderer&) = delete;

    // The widget's framebuffer size in device pixels and its framebuffer.
    void resize(unsigned int width, unsigned int height, unsigned int defaultFbo);

    // --- GL objects (WQM_PointRenderer_Buffers.cpp) ---
    // (Re)creates every GL object and program in the current context; after it the renderer
    // can draw.
    void initialize();
    // Releases every GL object in the order the widget's clean-up uses, in the context that made
    // them (made current for the call when another one is).
    void releaseGL();
    // The seven programs, created but not linked (WQM_PointRenderer_Programs.cpp); false, after
    // a message and with none kept, when one could not be created.
    bool createShaderPrograms();
    void deleteShaderPrograms();
    void createBuffers();
    void deleteBuffers();
    void createColormapTexture();
    void updateColormapTexture();
    void deleteColormapTexture();
    // count < 1: one texel per loaded file.
    void createSampleColorTexture(int count);
    void updateSampleColorTexture();
    void deleteSampleColorTexture();
    void createActiveSampleTexture();
    void updateActiveSampleTexture();
    void deleteActiveSampleTexture();
    void createGaussTexture();
    void deleteGaussTexture();
    // The density grid textures and framebuffer, the cluster-id texture and the picking
    // framebuffer. The screenshot target is not made here: it exists only while an image is
    // rendered (ensureScreenshotTarget).
    void createDensityFramebuffer();
    // The picking target at the view's size, each side at most 4096.
    void createPickingFramebuffer();
    void deleteDensityFramebuffer();
    // A complete screenshot target of at least side x side pixels in _screenshotFbo, made when
    // there is none that large; false (and none kept) when side is not in
    // 1.._maxScreenshotSize or beyond what the GL can hold.
    bool ensureScreenshotTarget(int side);
    void releaseScreenshotTarget();
    void refreshPositionBuffer();
    void loadMarkerValues();
    void refreshMarkerBuffer(const std::vector<float>& values);
    void refreshSelectionBuffer(bool fromSelections);
    void setSampleIds(const std::vector<int32_t>& ids, int count);
    void refreshSampleIdBuffer();
    // Uploads the cluster centres and the per-texel cluster ids.
    void refreshClusterIdBuffer();

    // --- Frames (WQM_PointRenderer.cpp) ---
    void render(unsigned int fbo);
    // Draws into the screenshot framebuffer at size x size, y flipped (rows top-down), making the
    // target when needed; it stays for the caller to read until releaseScreenshotTarget(). False,
    // drawing nothing, when no target of that size can be made (size not in
    // 1.._maxScreenshotSize, or beyond the GL's limit).
    bool renderOffscreen(int drawMode, int size);
    void updatePickingBuffer();
    // updatePickingBuffer() when the map changed since the last picking image (and clears
    // _pickingDirty). Frames do not draw the picking image; whoever reads _pickingIds calls this
    // first, with the widget's context current.
    void refreshPickingImage();
    // offscreenSize 0: the centred square of the widget's framebuffer.
    void drawPoints(int offscreenSize);
    void drawSelectionRectangle();

    // --- Analysis and display state (WQM_PointRenderer_Binding.cpp) ---
    void setAnalysis(WQM_Analysis* analysis, int numMarkers);
    void bindData(const std::vector<float>* embedding, const WQM_VirtualDataContainer* container,
                  int numPoints, int numMarkers, const std::vector<int32_t>* sampleIds);
    void refreshAllBuffers();
    void refreshPositions();
    void setActiveSamples(const std::vector<bool>& bits, bool forceRecluster);
    void setSelectionFlags(const std::vector<int16_t>* flags, bool fromThisView,
                           int selectionIndex);
    void setDrawMode(int mode);
    int drawMode() const { return _drawMode; }
    void setDarkMode(bool dark);
    // The marker whose values colour the points (or a MarkerChoice), with its values loaded.
    void setActiveMarker(int marker);
    // The colour map and its discrete flag of the current draw mode: the points' in points mode,
    // the landscape's in the landscape (the others leave both). setColormap uploads the texture.
    void setColormap(int index);
    void setColormapDiscrete(bool discrete);
    // The points' pair in points mode, the landscape's in any other mode.
    int currentColormap() const;
    bool currentColormapDiscrete() const;
    // Three colour bytes per colour id, uploaded.
    void setSampleColors(const std::vector<unsigned char>& colors);
    // A negative halo size turns the selection display off, and with it selecting on the map.
    bool selectionDisplayOff() const { return _haloSize < 0.0f; }
    void showSelectionRectangle(bool shown) { _showSelectionRect = shown; }

    // --- Density settings: each change puts the density and the clustering out of date ---
    void markDensityOutOfDate() { _densityDirty = _clusteringDirty = true; }
    void setSigma(float sigma);
    // Remakes the grid's textures and framebuffers (with the context current); nothing for a
    // side below 1 or the current one.
    void setGridSize(unsigned int side);
    unsigned int gridSize() const { return _msGridSize; }
    // Switching it on recomputes at the next frame; switching it off also forgets that anything
    // was out of date, so the last landscape and clusters stay until something else changes.
    void setOnTheFlyClustering(int active);
    // One frame into _currentFbo with on-the-fly clustering on, whatever it is set to: the
    // density, the walks and the clusters are computed now.
    void clusterOnce();

    // --- Selections and clusters (WQM_PointRenderer_Selection.cpp) ---
    PointSelection& selectAll();
    // mode: a RectangleSelectionMode.
    PointSelection& selectRectangle(std::array<int, 4> corners, int mode, int selectionIndex);
    // Selection 1 (index 0) or 2 (any other index).
    PointSelection& selection(int index) { return _selections[index == 1 ? 1 : 0]; }
    PointSelection& clickCluster(int x, int y, bool keepOthers, int selectionIndex);
    // The cluster under device pixel (x, y), or NoCluster.
    int clusterIdAt(int x, int y) const;
    void highlightClusterAt(int x, int y);
    void clusterSetRefreshed(WQM_DerivedData* data);
    std::string currentClusterSetName() const;
    WQM_DerivedDataClusters* clusterSet() const { return _clusterSet; }
    // Whether `data` is the cluster set the map is coloured by.
    bool isClusterSet(const void* data) const { return _clusterSet && data == _clusterSet; }
    // Takes the cluster set's highlighted cluster when `data` is that set; true when it was.
    bool followClusterHighlight(const void* data);
    int highlightedCluster() const { return _highlightedCluster; }
    // The index of the point on top at device pixel (x, y) of the picking image, -1 where there
    // is none; nothing for a pixel outside the image.
    std::optional<int64_t> pickedPointAt(int x, int y) const;

    // --- Density landscape (WQM_PointRenderer_Density.cpp) ---
    // Splats one kernel per point of an active sample into the density grid; sets _maxDensity.
    void computeDensity();
    // Central differences of the density, per grid texel.
    void computeGradient();
    // Walks every texel up the gradient, reads the end points back and clusters them.
    void computeMeanShift();
    // size < 1: on screen in the centred square; otherwise size x size at the origin of the
    // bound framebuffer.
    void drawDensity(int size);

    // --- Density-based clusters (WQM_PointRenderer_Clusters.cpp) ---
    // Groups the mean-shift end points into modes and the points by the mode of their texel,
    // and hands the groups to the analysis as its "Density-based Clustering" set.
    void clusterModes();

    // --- Images (WQM_PointRenderer_Images.cpp) ---
    // RGB, size x size x 3 bytes, top row first. False, leaving `image` empty, when the image
    // could not be rendered (no target of that size could be made, or a GL error); size above
    // _maxScreenshotSize leaves `image` unchanged. The screenshot target is released afterwards.
    bool renderScreenshot(int drawMode, int size, std::vector<unsigned char>& image);
    // 768, 384 and 192 pixel images in value colours, handed to the analysis.
    void renderThumbnails();
    // The same images in cluster colours, after a clustering when it is out of date.
    void renderClusterThumbnails();

    // Programs.
    WQM_GLSLProgram* _programSingleColor = nullptr;
    WQM_GLSLProgram* _programSimplePoints = nullptr;
    WQM_GLSLProgram* _programSimplePointsMarkers = nullptr;
    WQM_GLSLProgram* _programSimplePointsDensity = nullptr;
    WQM_GLSLProgram* _programSimplePointsDensityOffscreen = nullptr;
    WQM_GLSLProgram* _programGradientOffscreen = nullptr;
    WQM_GLSLProgram* _programMeanShiftOffscreen = nullptr;
    bool _programsReady = false;

    // A DrawMode.
    int _drawMode = PointsDrawMode;
    // Maps the unit square onto the viewport; column-major.
    std::array<float, 16> _mvpMatrix{};
    unsigned int _viewWidth = 100;
    unsigned int _viewHeight = 100;
    unsigned int _viewSide = 100;
    float _aspectRatio = 1.0f;
    unsigned int _currentFbo = 0;

    unsigned int _vao = 0;
    unsigned int _positionBuffer = 0;
    unsigned int _orderBuffer = 0;
    unsigned int _clusterCentreBuffer = 0;
    unsigned int _quadBuffer = 0;
    unsigned int _selectionRectBuffer = 0;
    unsigned int _markerBuffer = 0;
    unsigned int _selectionBuffer = 0;
    unsigned int _sampleIdBuffer = 0;
    unsigned int _activeSampleTexture = 0;
    unsigned int _colormapTexture = 0;
    // RGB bytes of each colour map (200 pixels), by index.
    std::vector<std::vector<unsigned char>> _colormaps;
    unsigned int _sampleColorTexture = 0;
    unsigned int _gaussTexture = 0;
    unsigned int _clusterIdTexture = 0;
    // One framebuffer per grid texture, so that no pass samples a texture it draws into.
    unsigned int _densityFbo = 0;
    unsigned int _gradientFbo = 0;
    unsigned int _meanShiftFbo = 0;
    unsigned int _pdfTexture = 0;
    unsigned int _gradientTexture = 0;
    unsigned int _meanShiftTexture = 0;
    // Side of the density grid in texels.
    unsigned int _msGridSize = 256;
    std::vector<float> _meanShiftReadback;
    std::vector<float> _clusterCentres;
    // Per grid texel, index column + grid x row.
    std::vector<int32_t> _texelClusterIds;
    std::vector<int32_t> _texelModes;
    unsigned int _pickingFbo = 0;
    unsigned int _pickingTexture = 0;
    // Size of _pickingTexture: the view's, each side at most 4096.
    unsigned int _pickingWidth = 0;
    unsigned int _pickingHeight = 0;
    // Point index + 1 of the topmost point over each device pixel, 0 where none is; row-major
    // from the bottom row.
    std::vector<int32_t> _pickingIds;
    bool _densityDirty = true;
    bool _clusteringDirty = true;
    bool _pickingDirty = true;
    float _maxDensity = 0.0f;

    // Not owned.
    WQM_Analysis* _analysis = nullptr;
    // The analysis's coordinates, x y per point; not owned.
    const std::vector<float>* _embedding = nullptr;
    const WQM_VirtualDataContainer* _dataContainer = nullptr;
    std::vector<float> _positions;
    WQM_VirtualDataContainer _container;
    // Positions mapped into [0.1, 0.9], both axes with one scale.
    std::vector<float> _normalizedPositions;
    // 0 or more a marker; SampleColoursMarker; CustomValuesMarker: the values from
    // refreshMarkerBuffer() shown with the custom span.
    int _activeMarker = 0;
    float _customSpanLow = 0.0f;
    float _customSpanHigh = 0.0f;
    // Per marker the value range the colour map spans, and the bounds for editing it.
    std::vector<std::pair<float, float>> _markerSpans;
    std::vector<std::pair<float, float>> _markerSpanLimits;
    // The flag arrays the view handed in (not owned) and copies of them; non-zero is selected.
    std::array<const std::vector<int16_t>*, 2> _selectionFlagSources{{nullptr, nullptr}};
    std::array<std::vector<int16_t>, 2> _selectionFlags;
    std::vector<float> _markerValues;
    bool _hasSampleIds = false;
    // Not owned.
    const std::vector<int32_t>* _sampleIdSource = nullptr;
    std::vector<int32_t> _sampleIds;
    std::vector<bool> _activeSampleBits;
    // 1 visible, 0 hidden, per sample.
    std::vector<int32_t> _activeSamples;
    // Three bytes per sample, in sample-id order.
    std::vector<unsigned char> _sampleColors;
    int64_t _numMarkers = 0;
    int64_t _numPoints = 0;
    std::vector<uint32_t> _drawOrder;
    float _sigma = 0.15f;
    std::array<float, 4> _backgroundColor{
        {252.0f / 255.0f, 252.0f / 255.0f, 252.0f / 255.0f, 1.0f}};
    std::array<float, 4> _offscreenClearColor{{0.0f, 0.0f, 0.0f, 0.0f}};
    float _pointSize = 0.011f;
    float _pointOpacity = 0.6f;
    // Ring width as a fraction of the sprite radius; negative turns the selection display off.
    float _haloSize = 0.4f;
    int _pointColormap = 6;
    int _densityColormap = 0;
    int _pointColormapDiscrete = 0;
    int _densityColormapDiscrete = 1;
    // An AdvancedMode: value colours, or cluster colours (and the density views).
    int _advancedMode = ValueColoursMode;
    int _onTheFlyClustering = OnTheFlyClusteringOff;
    bool _showSelectionRect = false;
    bool _pickingPass = false;
    // min x, min y, max x, max y, width, height in device pixels.
    std::array<int, 6> _selectionRectPixels{};
    // min x, min y, max x, max y in unit map coordinates.
    std::array<float, 4> _selectionRectUnit{};
    std::array<PointSelection, 2> _selections;
    // Not owned: the data manager owns it.
    WQM_DerivedDataClusters* _clusterSet = nullptr;
    int _highlightedCluster = NoCluster;
    unsigned int _maxScreenshotSize = 4096;
    // Only while an image is rendered; _screenshotSide is its texture's side.
    unsigned int _screenshotFbo = 0;
    unsigned int _screenshotTexture = 0;
    unsigned int _screenshotSide = 0;
    std::string _analysisName;
    unsigned int _defaultFbo = 0;
    bool _hideSelection = false;

private:
    // The locations of the names a pass sets, looked up once when its program has linked; -1 for
    // names the program lacks, and for every name of a program that did not link.
    struct PassLocations
    {
        int position = -1;
        int markerBuffer = -1;
        int selectionBuffer = -1;
        int sampleIdBuffer = -1;
        int modelViewProjectionMatrix = -1;
        int dataParams = -1;
        int visParams = -1;
        int colormapParams = -1;
        int markerRange = -1;
        int screenParams = -1;
        int color = -1;
        int sigma = -1;
        int renderParams = -1;
        int advancedParams = -1;
        int colormapSampler = -1;
        int clusterIdSampler = -1;
        int activeSampleSampler = -1;
        int gaussSampler = -1;
        int pdfSampler = -1;
        int gradientSampler = -1;
        int msSampler = -1;
    };
    // One per program: the point and picking pass, the selection rectangle, the cluster
    // centres, the kernel density, the gradient, the mean shift and the landscape.
    PassLocations m_pointPass;
    PassLocations m_rectanglePass;
    PassLocations m_centrePass;
    PassLocations m_densityPass;
    PassLocations m_gradientPass;
    PassLocations m_meanShiftPass;
    PassLocations m_landscapePass;
    // Links every created program, then looks up the names (WQM_PointRenderer_Programs.cpp).
    void linkShaderPrograms();
    // Fills the seven from the linked programs.
    void lookUpLocations();
    void forgetLocations();

    // The context the GL objects live in, remembered by initialize().
    QPointer<QOpenGLContext> m_glContext;
    void readIniSettings();
    void releaseGLObjects();
    bool hasGLObjects() const;
    // The centred square viewport's lower left corner.
    int viewOffsetX() const { return int(_viewWidth - _viewSide) / 2; }
    int viewOffsetY() const { return int(_viewHeight - _viewSide) / 2; }
    void bindFramebuffer(unsigned int fbo);
    // (Re)sizes the picking texture to the view when it differs; false without a picking target.
    bool fitPickingTarget();
    // renderOffscreen and the read-back, keeping the target for the next image.
    bool readOffscreenImage(int drawMode, int size, std::vector<unsigned char>& image);
    void setClearColor(const std::array<float, 4>& color);
    void uploadSelectionCodes(const std::vector<int16_t>& codes);
    // The three thumbnails in this draw mode (CurrentDrawMode: the one shown) and advanced mode.
    void renderStyledThumbnails(int drawMode, int advancedMode);
    // The landscape and the cluster centres with this matrix; `flipped` when it turns y over.
    void drawLandscape(QOpenGLFunctions_3_3_Core* f, WQM_GLSLProgram* program,
                       const std::array<float, 16>& matrix, bool flipped);
};
