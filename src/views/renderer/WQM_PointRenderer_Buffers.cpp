/*
 * Creates, fills and deletes the OpenGL objects the point renderer draws with: per-point buffers
 * recorded under one vertex array, small lookup textures, and off-screen targets for density,
 * picking and screenshots. The create functions allocate storage, while the refresh and update
 * functions mostly overwrite it from vectors kept in main memory, so the contents can be uploaded
 * again after the GL objects are rebuilt. A GL name of 0 means that the object does not exist, and
 * both creation and deletion rely on this. initialize() ties the parts together: it drops the old
 * objects, allocates new ones, then uploads the stored data. Functions that bind an off-screen
 * framebuffer generally go back to _currentFbo, except fitPickingTarget().
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "data/manager/WQM_DataManager.h"
#include "views/renderer/GlErrorReport.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>

static const char* const glSourceName = "WQM_PointRenderer_Buffers";

namespace {

// Creates the buffer when its name is 0, binds it to `target` and sizes it, with data or without.
void allocateBuffer(QOpenGLFunctions_3_3_Core* f, GLenum target, GLuint& buffer, size_t bytes,
                    const void* data, GLenum usage)
{
    if (buffer == 0) {
        f->glGenBuffers(1, &buffer);
        VELTRANO_REPORT_GL_ERRORS();
    }
    // The buffer stays bound on return. For the element array target this matters, because the
    // vertex array bound at that moment records the binding.
    f->glBindBuffer(target, buffer);
    VELTRANO_REPORT_GL_ERRORS();
    // Replaces the whole storage, so an existing name can be resized by a second call. With null
    // data the contents are undefined until something is uploaded.
    f->glBufferData(target, GLsizeiptr(bytes), data, usage);
    VELTRANO_REPORT_GL_ERRORS();
}

// Overwrites the start of an array buffer of the bound vertex array.
void updateArrayBuffer(QOpenGLFunctions_3_3_Core* f, GLuint buffer, size_t bytes, const void* data)
{
    // A missing buffer or an empty upload is skipped silently, so callers need not test for a map
    // without points.
    if (buffer == 0 || bytes == 0)
        return;
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    VELTRANO_REPORT_GL_ERRORS();
    // The storage is not enlarged here: GL rejects a range that runs past the size given to
    // allocateBuffer, so callers must keep the byte count within it.
    f->glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Without GL functions the name is still set to 0. The next create call then generates a new
// texture instead of reusing a name that may belong to another context.
void deleteTexture(QOpenGLFunctions_3_3_Core* f, GLuint& texture)
{
    if (texture == 0)
        return;
    if (f) {
        f->glDeleteTextures(1, &texture);
        VELTRANO_REPORT_GL_ERRORS();
    }
    texture = 0;
}

// Follows the same rule as deleteTexture: the name ends as 0 whether or not GL could be called.
void deleteFramebuffer(QOpenGLFunctions_3_3_Core* f, GLuint& fbo)
{
    if (fbo == 0)
        return;
    if (f) {
        f->glDeleteFramebuffers(1, &fbo);
        VELTRANO_REPORT_GL_ERRORS();
    }
    fbo = 0;
}

// Creates the texture when its name is 0, binds it and sets filtering and clamping.
void prepareTexture(QOpenGLFunctions_3_3_Core* f, GLenum target, GLuint& texture, GLint filter,
                    bool clamp)
{
    if (texture == 0) {
        f->glGenTextures(1, &texture);
        VELTRANO_REPORT_GL_ERRORS();
    }
    f->glBindTexture(target, texture);
    VELTRANO_REPORT_GL_ERRORS();
    if (clamp) {
        f->glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The default minifying filter reads mipmaps. These textures only have level 0 and would be
    // incomplete with it, so a filter without mipmaps is set each time. Integer textures must pass
    // GL_NEAREST. The texture stays bound for the caller's glTexImage call.
    f->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    f->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    VELTRANO_REPORT_GL_ERRORS();
}

// The size starts at 0, so a query that writes nothing makes the callers' size checks fail rather
// than pass on an uninitialised value.
GLint maxTextureSize(QOpenGLFunctions_3_3_Core* f)
{
    GLint size = 0;
    f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    VELTRANO_REPORT_GL_ERRORS();
    return size;
}

} // namespace

// Builds everything for the context that is current now, and may run again for a later context.
// Deletion comes first because the create functions keep any name that is not 0, and
// createGaussTexture returns at once if its texture exists.
void WQM_PointRenderer::initialize()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f) {
        std::cout << "Could not load shader programs for Point Renderer.\n";
        return;
    }
    deleteShaderPrograms();
    deleteBuffers();
    deleteDensityFramebuffer();
    deleteColormapTexture();
    deleteGaussTexture();
    deleteActiveSampleTexture();
    deleteSampleColorTexture();
    m_glContext = QOpenGLContext::currentContext();
    // Framebuffer names of an earlier context (a map dock floated or docked again gets a new one)
    // mean nothing here: the passes go back to what this context has bound until the next frame
    // or resize names the widget's framebuffer.
    GLint bound = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // This must precede the creation of the off-screen targets, which bind their own framebuffers
    // and then return to _currentFbo.
    _currentFbo = _defaultFbo = unsigned(bound);

    if (createShaderPrograms())
        linkShaderPrograms();

    // The buffers come first: createDensityFramebuffer also uploads cluster centres into one of
    // them, and the refresh calls below return early while _vao is 0.
    createBuffers();
    createDensityFramebuffer();
    createColormapTexture();
    createGaussTexture();
    createActiveSampleTexture();
    // A count of 0 asks for one colour per file held by the data manager.
    createSampleColorTexture(0);

    // createBuffers leaves the position and selection buffers without contents, so they are filled
    // here from the stored data. Passing false takes the selection from the per-point flags
    // instead of the index lists.
    refreshPositionBuffer();
    loadMarkerValues();
    refreshSelectionBuffer(false);
    refreshSampleIdBuffer();
    updateActiveSampleTexture();
    updateSampleColorTexture();

    // Lets the vertex shader set the size of each point through gl_PointSize; otherwise GL uses
    // the fixed size from glPointSize.
    f->glEnable(GL_PROGRAM_POINT_SIZE);
    f->glEnable(GL_CULL_FACE);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VELTRANO_REPORT_GL_ERRORS();
}

// Tells whether there is anything to release. The vertex array stands for all the buffers created
// with it, since deleteBuffers uses the same test for the whole set.
bool WQM_PointRenderer::hasGLObjects() const
{
    return _programsReady || _vao || _colormapTexture || _sampleColorTexture ||
           _activeSampleTexture || _gaussTexture || _clusterIdTexture || _densityFbo ||
           _gradientFbo || _meanShiftFbo || _pdfTexture || _gradientTexture || _meanShiftTexture ||
           _pickingFbo || _pickingTexture || _screenshotFbo || _screenshotTexture ||
           _programSimplePointsMarkers || _programSingleColor;
}

// Drops the GL side only. Positions, flags, colours and ids stay in main memory, from which
// initialize() can fill new objects.
void WQM_PointRenderer::releaseGLObjects()
{
    deleteShaderPrograms();
    deleteBuffers();
    deleteDensityFramebuffer();
    deleteColormapTexture();
    deleteGaussTexture();
    deleteActiveSampleTexture();
    deleteSampleColorTexture();
}

// Sizes every per-point buffer for the current _numPoints, so it has to run after that count
// changes and before the refresh functions upload data of the new length. Existing names are kept
// and given new storage.
void WQM_PointRenderer::createBuffers()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    const size_t n = size_t(std::max<int64_t>(_numPoints, 0));
    if (_vao == 0) {
        f->glGenVertexArrays(1, &_vao);
        VELTRANO_REPORT_GL_ERRORS();
    }
    // The vertex array has to be bound before the element buffer is, because it stores that
    // binding as part of its own state.
    f->glBindVertexArray(_vao);
    VELTRANO_REPORT_GL_ERRORS();

    allocateBuffer(f, GL_ARRAY_BUFFER, _positionBuffer, n * 2 * sizeof(float), nullptr,
                   GL_DYNAMIC_DRAW);

    // The order restarts from 0, 1, 2 and so on only when the number of points changes. Otherwise
    // the previous permutation is shuffled again, which still contains each index exactly once.
    if (_drawOrder.size() != n) {
        _drawOrder.resize(n);
        for (size_t i = 0; i < n; ++i)
            _drawOrder[i] = uint32_t(i);
    }
    // Every call draws in a new order, so that no sample is always drawn on top.
    static std::mt19937 shuffleEngine(std::random_device{}());
    std::shuffle(_drawOrder.begin(), _drawOrder.end(), shuffleEngine);
    allocateBuffer(f, GL_ELEMENT_ARRAY_BUFFER, _orderBuffer, n * sizeof(uint32_t),
                   _drawOrder.data(), GL_STATIC_DRAW);

    // The four corners (0,1), (0,0), (1,1), (1,0) zigzag across the unit square, which is the
    // order a triangle strip needs to cover it.
    static const float quad[] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    allocateBuffer(f, GL_ARRAY_BUFFER, _quadBuffer, sizeof(quad), quad, GL_STATIC_DRAW);
    // Holds an x and a y for up to n centres. refreshClusterIdBuffer limits its upload to the same
    // bound.
    allocateBuffer(f, GL_ARRAY_BUFFER, _clusterCentreBuffer, n * 2 * sizeof(float), nullptr,
                   GL_DYNAMIC_DRAW);
    static const float rectangle[] = {0.001f, 0.001f, 1.0f,   0.001f, 1.0f, 1.0f,
                                      0.001f, 1.0f,   0.001f, 0.0f,   1.0f, 1.0f};
    allocateBuffer(f, GL_ARRAY_BUFFER, _selectionRectBuffer, sizeof(rectangle), rectangle,
                   GL_STATIC_DRAW);

    // The upload below reads n floats from this vector, so it must have that length first. With no
    // active marker the buffer gets its size but no contents.
    if (_activeMarker >= 0)
        _markerValues.resize(n);
    allocateBuffer(f, GL_ARRAY_BUFFER, _markerBuffer, n * sizeof(float),
                   _activeMarker >= 0 ? _markerValues.data() : nullptr, GL_STATIC_DRAW);

    // Flags of existing points survive a change of size, and added points start unselected. The GL
    // buffer itself is filled later by refreshSelectionBuffer.
    for (std::vector<int16_t>& flags : _selectionFlags)
        flags.resize(n, 0);
    allocateBuffer(f, GL_ARRAY_BUFFER, _selectionBuffer, n * sizeof(int16_t), nullptr,
                   GL_DYNAMIC_DRAW);

    // Points without an id get sample 0, which also guarantees that the upload has n values to
    // read.
    _sampleIds.resize(n, 0);
    allocateBuffer(f, GL_ARRAY_BUFFER, _sampleIdBuffer, n * sizeof(int32_t), _sampleIds.data(),
                   GL_STATIC_DRAW);

    // The element buffer is still bound when the vertex array is released, so the array keeps the
    // draw order. Unbinding that buffer first would remove it from the array.
    f->glBindVertexArray(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

// _vao serves as the marker for the whole set: createBuffers makes it first and this function
// clears it last. Without GL functions the names are only forgotten.
void WQM_PointRenderer::deleteBuffers()
{
    if (_vao == 0)
        return;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (f) {
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
        VELTRANO_REPORT_GL_ERRORS();
    }
    for (GLuint* buffer :
         {&_positionBuffer, &_orderBuffer, &_quadBuffer, &_clusterCentreBuffer,
          &_selectionRectBuffer, &_markerBuffer, &_selectionBuffer, &_sampleIdBuffer}) {
        if (*buffer != 0 && f) {
            f->glDeleteBuffers(1, buffer);
            VELTRANO_REPORT_GL_ERRORS();
        }
        *buffer = 0;
    }
    if (f) {
        f->glBindVertexArray(0);
        f->glDeleteVertexArrays(1, &_vao);
        VELTRANO_REPORT_GL_ERRORS();
    }
    _vao = 0;
}

namespace {

// Returns null for an index out of range or an empty colormap, so callers need a single test. The
// pointer refers into _colormaps and is valid only while that vector and its entry are not
// resized.
const std::vector<unsigned char>* currentColormapBytes(const WQM_PointRenderer& r)
{
    const int index = r.currentColormap();
    if (index < 0 || size_t(index) >= r._colormaps.size() || r._colormaps[size_t(index)].empty())
        return nullptr;
    return &r._colormaps[size_t(index)];
}

} // namespace

void WQM_PointRenderer::createColormapTexture()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    prepareTexture(f, GL_TEXTURE_1D, _colormapTexture, GL_LINEAR, true);
    if (const std::vector<unsigned char>* colormap = currentColormapBytes(*this)) {
        // Texels of three bytes give rows that need not be a multiple of GL's default alignment of
        // 4, so the data is declared unpadded.
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The width is the number of RGB triplets: 768 bytes give 256 texels. Without a usable
        // colormap the texture exists but has no storage yet.
        f->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, GLsizei(colormap->size() / 3), 0, GL_RGB,
                        GL_UNSIGNED_BYTE, colormap->data());
        VELTRANO_REPORT_GL_ERRORS();
    }
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Switches the colours without allocating again. The width stays that of the colormap used at
// creation, so this relies on the new one having as many entries; a shorter one would leave old
// colours at the end.
void WQM_PointRenderer::updateColormapTexture()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    const std::vector<unsigned char>* colormap = currentColormapBytes(*this);
    if (!f || _colormapTexture == 0 || !colormap)
        return;
    f->glBindTexture(GL_TEXTURE_1D, _colormapTexture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexSubImage1D(GL_TEXTURE_1D, 0, 0, GLsizei(colormap->size() / 3), GL_RGB, GL_UNSIGNED_BYTE,
                       colormap->data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::deleteColormapTexture()
{
    deleteTexture(rendererGL(), _colormapTexture);
}

void WQM_PointRenderer::createSampleColorTexture(int count)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    if (count < 1)
        count = int(WQM_DataManager::instance()->files.size());
    // Colours already set are kept and new samples start black. For example, going from 2 to 4
    // samples extends the vector from 6 to 12 bytes, the last 6 being 0.
    _sampleColors.resize(size_t(std::max(count, 0)) * 3, 0);
    // GL_NEAREST keeps the samples apart: linear filtering would mix the colours of neighbouring
    // entries.
    prepareTexture(f, GL_TEXTURE_1D, _sampleColorTexture, GL_NEAREST, true);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, count, 0, GL_RGB, GL_UNSIGNED_BYTE,
                    _sampleColors.empty() ? nullptr : _sampleColors.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::updateSampleColorTexture()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _sampleColorTexture == 0 || _sampleColors.size() < 3)
        return;
    f->glBindTexture(GL_TEXTURE_1D, _sampleColorTexture);
    GLint width = 0;
    // The width is asked of GL because _sampleColors can change length without the texture being
    // allocated again. With 5 colours and a width of 3, the first 3 are uploaded.
    f->glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
    // The colours may have grown past the texture; upload what fits.
    const GLsizei count = std::min<GLsizei>(GLsizei(_sampleColors.size() / 3), width);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (count > 0)
        f->glTexSubImage1D(GL_TEXTURE_1D, 0, 0, count, GL_RGB, GL_UNSIGNED_BYTE,
                           _sampleColors.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::deleteSampleColorTexture()
{
    deleteTexture(rendererGL(), _sampleColorTexture);
}

void WQM_PointRenderer::createActiveSampleTexture()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    prepareTexture(f, GL_TEXTURE_1D, _activeSampleTexture, GL_NEAREST, true);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // One 32-bit integer per sample, stored unnormalised so that a shader reads the exact value.
    // Integer internal formats require the GL_RED_INTEGER transfer format.
    f->glTexImage1D(GL_TEXTURE_1D, 0, GL_R32I, GLsizei(_activeSamples.size()), 0, GL_RED_INTEGER,
                    GL_INT, _activeSamples.empty() ? nullptr : _activeSamples.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::updateActiveSampleTexture()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _activeSampleTexture == 0 || _activeSamples.empty())
        return;
    f->glBindTexture(GL_TEXTURE_1D, _activeSampleTexture);
    GLint width = 0;
    // setSampleIds can change the length of _activeSamples without touching the texture, so the
    // upload is limited to the real width. More samples than texels need
    // createActiveSampleTexture.
    f->glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
    const GLsizei count = std::min<GLsizei>(GLsizei(_activeSamples.size()), width);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (count > 0)
        f->glTexSubImage1D(GL_TEXTURE_1D, 0, 0, count, GL_RED_INTEGER, GL_INT,
                           _activeSamples.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_1D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::deleteActiveSampleTexture()
{
    deleteTexture(rendererGL(), _activeSampleTexture);
}

// The kernel depends on constants alone, so an existing texture is kept as it is.
// deleteGaussTexture must run before it can be built again.
void WQM_PointRenderer::createGaussTexture()
{
    if (_gaussTexture != 0)
        return;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    // A normalised Gaussian of standard deviation 16/3 texels, scaled by 1000, centred on 16.
    constexpr int side = 32;
    std::vector<float> kernel(side * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Squared distance from texel 16. The grid has an even side, so it reaches 16 texels,
            // or three standard deviations, to one side and 15 to the other.
            const double r2 = double((i - 16) * (i - 16) + (j - 16) * (j - 16));
            // With a standard deviation s of 16/3, the divisor in the exponent is 2s² = 56.89 and
            // the normalising one is 2πs² = 178.72. The centre gets 1000 / 178.72 = 5.60, and a
            // texel 16 away along one axis gets 5.60 * exp(-4.5) = 0.062.
            kernel[size_t(j * side + i)] =
                float(1000.0 * std::exp(-r2 / 56.888888888888886) / 178.7217153991111);
        }
    f->glGenTextures(1, &_gaussTexture);
    f->glBindTexture(GL_TEXTURE_2D, _gaussTexture);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A float format is needed because values near the centre exceed 1, where a normalised format
    // would clamp them.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, side, side, 0, GL_RED, GL_FLOAT, kernel.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::deleteGaussTexture()
{
    deleteTexture(rendererGL(), _gaussTexture);
}

// Builds the three float targets of the clustering passes, the cluster id texture and the picking
// target. If the view side exceeds what GL supports, none of them is created and their names stay
// as they were.
void WQM_PointRenderer::createDensityFramebuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    const GLint maxSize = maxTextureSize(f);
    if (maxSize < GLint(_viewSide)) {
        std::cout << "Current view size is not supported.\n";
        return;
    }
    const GLsizei grid = GLsizei(_msGridSize);
    // RGBA: three-channel float targets need not be colour-renderable.
    const std::pair<GLuint*, GLuint*> targets[] = {{&_densityFbo, &_pdfTexture},
                                                   {&_gradientFbo, &_gradientTexture},
                                                   {&_meanShiftFbo, &_meanShiftTexture}};
    // Each framebuffer gets its own texture, so one pass can read the result of another while
    // writing to its own target.
    for (const auto& [fbo, texture] : targets) {
        if (*fbo == 0) {
            f->glGenFramebuffers(1, fbo);
            VELTRANO_REPORT_GL_ERRORS();
        }
        f->glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
        VELTRANO_REPORT_GL_ERRORS();
        prepareTexture(f, GL_TEXTURE_2D, *texture, GL_LINEAR, true);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, grid, grid, 0, GL_RGBA, GL_FLOAT, nullptr);
        VELTRANO_REPORT_GL_ERRORS();
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
        VELTRANO_REPORT_GL_ERRORS();
        VELTRANO_REPORT_FRAMEBUFFER_STATUS();
    }
    // The loop leaves the last target bound, and drawing would go there instead of to the view.
    bindFramebuffer(_currentFbo);

    prepareTexture(f, GL_TEXTURE_2D, _clusterIdTexture, GL_NEAREST, true);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R32I, grid, grid, 0, GL_RED_INTEGER, GL_INT, nullptr);
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    VELTRANO_REPORT_GL_ERRORS();
    // Give the texture defined contents until a clustering fills it.
    _texelClusterIds.resize(size_t(grid) * size_t(grid), 0);
    // Needs _texelClusterIds to have exactly grid * grid entries, which the resize above ensures.
    // It also uploads any cluster centres kept from before.
    refreshClusterIdBuffer();

    // This is only a message. ensureScreenshotTarget checks each requested side itself, so smaller
    // screenshots can still work.
    if (maxSize < GLint(_maxScreenshotSize))
        std::cout << "High-res screenshots are not supported." << std::endl;
    createPickingFramebuffer();
}

void WQM_PointRenderer::createPickingFramebuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    // fitPickingTarget may ask for up to 4096 texels a side, so GL must support at least that
    // many.
    if (maxTextureSize(f) <= 4095) {
        std::cout << "Current view size is not supported." << std::endl;
        bindFramebuffer(_currentFbo);
        return;
    }
    if (_pickingFbo == 0) {
        f->glGenFramebuffers(1, &_pickingFbo);
        VELTRANO_REPORT_GL_ERRORS();
    }
    // The fitted width and height are at least 1, so a stored 0 never matches and the call below
    // always allocates the texture and attaches it.
    _pickingWidth = _pickingHeight = 0;
    fitPickingTarget();
    bindFramebuffer(_currentFbo);
}

// Makes the picking texture match the view size, and allocates only when the size has changed. The
// picking framebuffer stays bound after an allocation but is not bound on the early return, so
// callers must bind what they need themselves.
bool WQM_PointRenderer::fitPickingTarget()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _pickingFbo == 0)
        return false;
    // The view's size is all the picking image needs: a target of 4096 x 4096 floats would take
    // 64 MB per map.
    const unsigned width = std::clamp(_viewWidth, 1u, 4096u);
    // A view without height still gets one texel, since an attachment of size 0 would leave the
    // framebuffer incomplete. A height of 5000 is cut to 4096.
    const unsigned height = std::clamp(_viewHeight, 1u, 4096u);
    if (_pickingTexture != 0 && width == _pickingWidth && height == _pickingHeight)
        return true;
    f->glBindFramebuffer(GL_FRAMEBUFFER, _pickingFbo);
    VELTRANO_REPORT_GL_ERRORS();
    prepareTexture(f, GL_TEXTURE_2D, _pickingTexture, GL_NEAREST, true);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, GLsizei(width), GLsizei(height), 0, GL_RED, GL_FLOAT,
                    nullptr);
    VELTRANO_REPORT_GL_ERRORS();
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _pickingTexture,
                              0);
    VELTRANO_REPORT_GL_ERRORS();
    VELTRANO_REPORT_FRAMEBUFFER_STATUS();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    _pickingWidth = width;
    _pickingHeight = height;
    return true;
}

// Provides a square target of at least the given side and returns whether it can be used. It grows
// but does not shrink: after 2048, a request for 1024 reuses it and one for 4096 replaces it.
bool WQM_PointRenderer::ensureScreenshotTarget(int side)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || side < 1 || unsigned(side) > _maxScreenshotSize || maxTextureSize(f) < side)
        return false;
    if (_screenshotFbo != 0 && _screenshotTexture != 0 && _screenshotSide >= unsigned(side)) {
        // Matching names and size do not prove that the target is usable, so its completeness is
        // checked again. If that fails, it is rebuilt below.
        f->glBindFramebuffer(GL_FRAMEBUFFER, _screenshotFbo);
        const bool complete =
            f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        bindFramebuffer(_currentFbo);
        if (complete)
            return true;
    }
    releaseScreenshotTarget();
    f->glGenFramebuffers(1, &_screenshotFbo);
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindFramebuffer(GL_FRAMEBUFFER, _screenshotFbo);
    VELTRANO_REPORT_GL_ERRORS();
    prepareTexture(f, GL_TEXTURE_2D, _screenshotTexture, GL_LINEAR, true);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    VELTRANO_REPORT_GL_ERRORS();
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              _screenshotTexture, 0);
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bindFramebuffer(_currentFbo);
    // Recorded before the check because releaseScreenshotTarget sets it back to 0. A failed
    // attempt therefore leaves no partial target for the next call to reuse.
    _screenshotSide = unsigned(side);
    if (!complete)
        releaseScreenshotTarget();
    return complete;
}

void WQM_PointRenderer::releaseScreenshotTarget()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    deleteTexture(f, _screenshotTexture);
    deleteFramebuffer(f, _screenshotFbo);
    _screenshotSide = 0;
}

void WQM_PointRenderer::deleteDensityFramebuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    deleteTexture(f, _pdfTexture);
    deleteTexture(f, _gradientTexture);
    deleteTexture(f, _meanShiftTexture);
    deleteTexture(f, _pickingTexture);
    deleteTexture(f, _clusterIdTexture);
    deleteFramebuffer(f, _densityFbo);
    deleteFramebuffer(f, _gradientFbo);
    deleteFramebuffer(f, _meanShiftFbo);
    deleteFramebuffer(f, _pickingFbo);
    // Cleared along with the texture, so the recorded size never describes a target that is gone.
    _pickingWidth = _pickingHeight = 0;
    releaseScreenshotTarget();
}

// Scales the map coordinates into the range 0.1 to 0.9, which leaves a margin on each side, and
// uploads them. The scaled copy is computed even without GL objects, and initialize() calls this
// again once they exist.
void WQM_PointRenderer::refreshPositionBuffer()
{
    const size_t n = size_t(std::max<int64_t>(_numPoints, 0));
    // The middle is the default, so missing or skipped coordinates need no further handling.
    _normalizedPositions.assign(2 * n, 0.5f);
    const size_t count = std::min(2 * n, _positions.size());
    // One range for x and y together keeps the map's aspect ratio.
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i) {
        const float v = _positions[i];
        if (!std::isfinite(v))
            continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // With no finite coordinate this is minus infinity, and with extreme values of opposite sign
    // it can overflow to infinity. The test in the loop below rejects both.
    const float range = high - low;
    for (size_t i = 0; i < count; ++i) {
        const float v = _positions[i];
        // A map whose points all coincide (or a non-finite coordinate) sits in the middle.
        if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(v))
            continue;
        // For coordinates from -10 to 30 the range is 40, so 0 becomes 10 / 40 * 0.8 + 0.1 = 0.3,
        // while the two ends become 0.1 and 0.9.
        _normalizedPositions[i] = float(double((v - low) / range) * 0.8 + 0.1);
    }
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _vao == 0)
        return;
    f->glBindVertexArray(_vao);
    updateArrayBuffer(f, _positionBuffer, _normalizedPositions.size() * sizeof(float),
                      _normalizedPositions.data());
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Copies the column of the active marker out of _container, one value per point. A negative
// _activeMarker means that none is chosen, and the buffer is left alone.
void WQM_PointRenderer::loadMarkerValues()
{
    if (_activeMarker < 0)
        return;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _vao == 0)
        return;
    const size_t n = size_t(std::max<int64_t>(_numPoints, 0));
    _markerValues.resize(n);
    for (size_t i = 0; i < n; ++i)
        _markerValues[i] = _container.get(i, uint32_t(_activeMarker));
    f->glBindVertexArray(_vao);
    updateArrayBuffer(f, _markerBuffer, n * sizeof(float), _markerValues.data());
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Shows values supplied by the caller instead of a column of _container. Their number must equal
// _numPoints; otherwise the previous values stay in place.
void WQM_PointRenderer::refreshMarkerBuffer(const std::vector<float>& values)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _vao == 0)
        return;
    if (int64_t(values.size()) != _numPoints) {
        std::cout << "Warning: refreshMarkerBuffer -> data.size()!=_numPoints" << std::endl;
        return;
    }
    // Kept in main memory because createBuffers uploads from this vector when it allocates again
    // with an active marker.
    _markerValues = values;
    f->glBindVertexArray(_vao);
    updateArrayBuffer(f, _markerBuffer, _markerValues.size() * sizeof(float), _markerValues.data());
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Packs the two selections into one code per point: bit 0 for the first and bit 1 for the second,
// so a point in both gets 1 | 2 = 3 and an unselected one 0. The source is either the index lists
// or the per-point flags, and neither is changed.
void WQM_PointRenderer::refreshSelectionBuffer(bool fromSelections)
{
    if (_vao == 0)
        return;
    const size_t n = size_t(std::max<int64_t>(_numPoints, 0));
    std::vector<int16_t> codes(n, 0);
    for (int k = 0; k < 2; ++k) {
        const int16_t bit = int16_t(1 << k);
        if (fromSelections) {
            for (int32_t index : _selections[size_t(k)]) {
                // An index list may be older than the current set of points. A bad index is
                // reported and skipped, and the others still count; a repeated one only sets the
                // same bit again.
                if (index < 0 || size_t(index) >= n) {
                    std::cout << "Problem creating selection buffer index " << index
                              << " too large for buffer of size " << n << std::endl;
                    continue;
                }
                codes[size_t(index)] |= bit;
            }
        } else {
            const std::vector<int16_t>& flags = _selectionFlags[size_t(k)];
            // The flags are resized only in createBuffers, so their length may differ from the
            // current number of points. Points beyond the end count as unselected.
            const size_t count = std::min(n, flags.size());
            for (size_t i = 0; i < count; ++i)
                if (flags[i] != 0)
                    codes[i] |= bit;
        }
    }
    uploadSelectionCodes(codes);
}

// The buffer holds one code for each point counted at the last createBuffers call, so codes must
// not be longer than that.
void WQM_PointRenderer::uploadSelectionCodes(const std::vector<int16_t>& codes)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _vao == 0)
        return;
    f->glBindVertexArray(_vao);
    updateArrayBuffer(f, _selectionBuffer, codes.size() * sizeof(int16_t), codes.data());
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

// Stores one sample id per point, cut or padded with 0 to the number of points, and marks all
// samples as active. Only the ids are uploaded here; the active flags reach GL through
// createActiveSampleTexture or updateActiveSampleTexture.
void WQM_PointRenderer::setSampleIds(const std::vector<int32_t>& ids, int count)
{
    _sampleIds = ids;
    _sampleIds.resize(size_t(std::max<int64_t>(_numPoints, 0)), 0);
    _activeSamples.assign(size_t(std::max(count, 0)), 1);
    refreshSampleIdBuffer();
}

void WQM_PointRenderer::refreshSampleIdBuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _vao == 0)
        return;
    const size_t n = std::min(size_t(std::max<int64_t>(_numPoints, 0)), _sampleIds.size());
    f->glBindVertexArray(_vao);
    updateArrayBuffer(f, _sampleIdBuffer, n * sizeof(int32_t), _sampleIds.data());
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

void WQM_PointRenderer::refreshClusterIdBuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    // The buffer has room for one centre per point.
    const size_t centres =
        std::min(_clusterCentres.size(), size_t(std::max<int64_t>(_numPoints, 0)) * 2);
    // Centres are stored as x and y, so 10 points allow 20 floats. This upload happens even when
    // the id grid below is rejected.
    updateArrayBuffer(f, _clusterCentreBuffer, centres * sizeof(float), _clusterCentres.data());
    const size_t grid = size_t(_msGridSize);
    // The upload reads grid * grid integers, so a vector of another size, such as one from a
    // different grid setting, leaves the texture unchanged.
    if (_texelClusterIds.size() != grid * grid)
        return;
    if (_clusterIdTexture == 0)
        prepareTexture(f, GL_TEXTURE_2D, _clusterIdTexture, GL_NEAREST, true);
    f->glBindTexture(GL_TEXTURE_2D, _clusterIdTexture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Specifies the storage anew instead of overwriting it, so it works equally for a texture just
    // generated and for one made with another grid size.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R32I, GLsizei(grid), GLsizei(grid), 0, GL_RED_INTEGER,
                    GL_INT, _texelClusterIds.data());
    VELTRANO_REPORT_GL_ERRORS();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    VELTRANO_REPORT_GL_ERRORS();
}
