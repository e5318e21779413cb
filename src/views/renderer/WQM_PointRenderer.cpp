/*
 * Draws the points of a map, its density landscape and the selection rectangle, on screen or into
 * an image, and keeps an image of point ids for the pointer. render() refreshes the density passes
 * if they are stale and needed, then draws the chosen mode and lastly the rectangle.
 * renderOffscreen() and the picking pass reuse the same drawing methods on other framebuffers and
 * then go back to _currentFbo. Two flags, _densityDirty and _pickingDirty, put off costly work
 * until its result is asked for. The GL objects belong to one context, which releaseGL() makes
 * current before it deletes them.
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "data/util/ImageLoading.h"
#include "engine/gl/GLContextGuard.h"
#include "views/renderer/GlErrorReport.h"
#include "views/renderer/RendererResources.h"
#include "views/renderer/WQM_GLSLProgram.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cmath>
#include <cstring>

static const char* const glSourceName = "WQM_PointRenderer";

// Prepares data in main memory only and makes no GL call, so no context has to be current yet.
WQM_PointRenderer::WQM_PointRenderer(const std::string& analysisName) : _analysisName(analysisName)
{
    initRendererResources();
    _colormaps.resize(colormapCount);
    for (int i = 0; i < colormapCount; ++i) {
        int width = 0, height = 0;
        loadImageRgb((QStringLiteral(":/colormaps/") + colormapName(i) + ".png").toStdString(),
                     width, height, _colormaps[size_t(i)]);
    }
    // One cluster id and one mode for each cell of the square mean-shift grid. The sides are
    // widened before multiplying, so the product is not formed in int.
    const size_t texels = size_t(_msGridSize) * size_t(_msGridSize);
    _texelClusterIds.assign(texels, 0);
    _texelModes.assign(texels, 0);
    const size_t files = WQM_DataManager::instance()->files.size();
    // Both lists get one entry per file loaded at this moment, and each file starts as active.
    _activeSampleBits.assign(files, true);
    _activeSamples.assign(files, 1);
    // Read last, so that stored settings replace the defaults.
    readIniSettings();
}

WQM_PointRenderer::~WQM_PointRenderer()
{
    if (hasGLObjects())
        releaseGL();
}

// Takes over the stored slider settings, which are whole numbers; without an ini file the defaults
// stay.
void WQM_PointRenderer::readIniSettings()
{
    QSettings* ini = iniSettings(false);
    if (!ini)
        return;
    ini->beginGroup(QStringLiteral("sliderSettings"));
    // A missing key or a value that is not an integer leaves the member as it was. The returns
    // leave only the lambda, so endGroup() below is still reached and the group does not stay
    // open.
    const auto readInt = [ini](const char* key, auto apply) {
        if (!ini->contains(QLatin1String(key)))
            return;
        bool ok = false;
        const int value = ini->value(QLatin1String(key)).toInt(&ok);
        if (ok)
            apply(value);
    };
    // The stored integers are scaled down: a pointSize of 150 becomes 0.015, and a pointOpacity of
    // 80 becomes 0.8.
    readInt("pointSize", [this](int v) { _pointSize = float(v) / 10000.0f; });
    readInt("pointOpacity", [this](int v) { _pointOpacity = float(v) / 100.0f; });
    readInt("haloSize", [this](int v) { _haloSize = float(v) / 100.0f; });
    readInt("hideSelection", [this](int v) { _hideSelection = v != 0; });
    ini->endGroup();
}

// Takes over the window's framebuffer and size. The picking image has one id per view pixel, so a
// new size makes it stale.
void WQM_PointRenderer::resize(unsigned int width, unsigned int height, unsigned int defaultFbo)
{
    _currentFbo = defaultFbo;
    // Keeps the first non-zero framebuffer it is given; later calls change only _currentFbo.
    if (_defaultFbo == 0)
        _defaultFbo = defaultFbo;
    bindFramebuffer(defaultFbo);
    _viewWidth = width;
    _viewHeight = height;
    _pickingDirty = true;
    // The map is drawn in a square as wide as the shorter side: a view of 800 x 600 gives a side
    // of 600 and an aspect ratio of about 1.33. A height of 0 gives the ratio 1 instead of a
    // division by zero.
    _viewSide = std::min(width, height);
    _aspectRatio = height == 0 ? 1.0f : std::abs(float(width) / float(height));
}

// Has three ways out: delete at once if the renderer's context is current, make that context
// current and then delete, or, if neither works, just forget the names.
void WQM_PointRenderer::releaseGL()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (m_glContext && current == m_glContext) {
        releaseGLObjects();
        return;
    }
    if (m_glContext) {
        // Names belong to the context that made them: make it current for the release.
        QOffscreenSurface surface;
        surface.setFormat(m_glContext->format());
        surface.create();
        GLContextGuard guard(m_glContext, &surface);
        if (guard.isCurrent()) {
            releaseGLObjects();
            return;
        }
    }
    // The context is gone, and its objects with it: only forget the names.
    for (WQM_GLSLProgram** program :
         {&_programSingleColor, &_programSimplePoints, &_programSimplePointsMarkers,
          &_programSimplePointsDensity, &_programSimplePointsDensityOffscreen,
          &_programGradientOffscreen, &_programMeanShiftOffscreen}) {
        // Frees only the C++ object: WQM_GLSLProgram has no destructor that would call GL.
        delete *program;
        *program = nullptr;
    }
    _programsReady = false;
    forgetLocations();
    // The last three entries are sizes, not names. They are zeroed as well because they describe
    // targets that no longer exist.
    for (unsigned int* name : {&_vao,
                               &_positionBuffer,
                               &_orderBuffer,
                               &_clusterCentreBuffer,
                               &_quadBuffer,
                               &_selectionRectBuffer,
                               &_markerBuffer,
                               &_selectionBuffer,
                               &_sampleIdBuffer,
                               &_activeSampleTexture,
                               &_colormapTexture,
                               &_sampleColorTexture,
                               &_gaussTexture,
                               &_clusterIdTexture,
                               &_densityFbo,
                               &_gradientFbo,
                               &_meanShiftFbo,
                               &_pdfTexture,
                               &_gradientTexture,
                               &_meanShiftTexture,
                               &_pickingFbo,
                               &_pickingTexture,
                               &_screenshotFbo,
                               &_screenshotTexture,
                               &_screenshotSide,
                               &_pickingWidth,
                               &_pickingHeight})
        *name = 0;
}

// Leaves _currentFbo alone, so a pass can bind a target of its own and return with
// bindFramebuffer(_currentFbo).
void WQM_PointRenderer::bindFramebuffer(unsigned int fbo)
{
    if (QOpenGLFunctions_3_3_Core* f = rendererGL()) {
        f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        VELTRANO_REPORT_GL_ERRORS();
    }
}

// Only sets the state that the next glClear() uses; the drawing methods do the clearing.
void WQM_PointRenderer::setClearColor(const std::array<float, 4>& color)
{
    if (QOpenGLFunctions_3_3_Core* f = rendererGL()) {
        f->glClearColor(color[0], color[1], color[2], color[3]);
        VELTRANO_REPORT_GL_ERRORS();
    }
}

// Draws one frame into `fbo`, which also becomes the framebuffer that the offscreen passes return
// to.
void WQM_PointRenderer::render(unsigned int fbo)
{
    _currentFbo = fbo;
    if (_defaultFbo == 0)
        _defaultFbo = fbo;
    bindFramebuffer(fbo);
    setClearColor(_backgroundColor);
    // Points alone need neither the density nor the picking image: the density waits for the
    // landscape or a clustering, the picking image for the pointer (refreshPickingImage). Each
    // costs a pass over every point, which a software renderer feels at every frame of a run.
    if (_densityDirty &&
        (_drawMode == DensityLandscapeDrawMode || _onTheFlyClustering != OnTheFlyClusteringOff)) {
        computeDensity();
        if (_onTheFlyClustering != OnTheFlyClusteringOff) {
            // The order matters: the gradient is taken from the density, and the mean shift
            // follows the gradient.
            computeGradient();
            computeMeanShift();
        }
        _densityDirty = false;
    }
    if (_drawMode == PointsDrawMode)
        drawPoints(0);
    else if (_drawMode == DensityLandscapeDrawMode)
        drawDensity(0);
    // Comes last, because drawPoints() clears the framebuffer and would wipe out a rectangle drawn
    // before it.
    drawSelectionRectangle();
}

// Draws one mode into the square screenshot target. The result is false when there is no context,
// no target, or a mode that is neither points nor landscape.
bool WQM_PointRenderer::renderOffscreen(int drawMode, int size)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    // Without its own target an image would be drawn over the window's frame.
    if (!f || !ensureScreenshotTarget(size))
        return false;
    // The flag stays set: the next landscape on screen computes it again.
    if (_densityDirty && drawMode == DensityLandscapeDrawMode)
        computeDensity();
    bindFramebuffer(_screenshotFbo);
    f->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    VELTRANO_REPORT_GL_ERRORS();
    // Images get a white background whatever the view's own background is; the view's colour is
    // put back below.
    setClearColor({{1.0f, 1.0f, 1.0f, 1.0f}});
    const bool drawn = drawMode == PointsDrawMode || drawMode == DensityLandscapeDrawMode;
    if (drawMode == PointsDrawMode)
        drawPoints(size);
    else if (drawMode == DensityLandscapeDrawMode)
        drawDensity(size);
    bindFramebuffer(_currentFbo);
    setClearColor(_backgroundColor);
    return drawn;
}

// Has to run before the ids are read. Further calls cost nothing until something marks the image
// stale again.
void WQM_PointRenderer::refreshPickingImage()
{
    if (!_pickingDirty)
        return;
    updatePickingBuffer();
    _pickingDirty = false;
}

// Draws the points with their ids as colours and reads the result back as one integer per view
// pixel, 0 meaning no point.
void WQM_PointRenderer::updatePickingBuffer()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    const size_t pixels = size_t(_viewWidth) * size_t(_viewHeight);
    _pickingIds.assign(pixels, 0);
    // Without a picking target nothing is under any pixel (drawing ids into the window's frame
    // would show them).
    if (!f || !fitPickingTarget())
        return;
    // The pass borrows the normal drawing method by changing shared state for its duration.
    // Opacity, framebuffer, clear colour and the pass flag are all put back below; otherwise the
    // next frame would be drawn as a picking image.
    const float keptOpacity = _pointOpacity;
    _pickingPass = true;
    _pointOpacity = 1.0f;
    // Clearing to zero makes pixels without a point read back as id 0.
    setClearColor({{0.0f, 0.0f, 0.0f, 0.0f}});
    bindFramebuffer(_pickingFbo);
    f->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    VELTRANO_REPORT_GL_ERRORS();
    drawPoints(0);

    // The target is the view's size up to 4096 pixels a side; pixels beyond it hold no point.
    // The floats are read into the id array itself and converted in place, so the picking image
    // needs no second array of the view's size.
    static_assert(sizeof(float) == sizeof(int32_t), "ids are read as floats in place");
    const GLsizei readWidth = GLsizei(_pickingWidth);
    const GLsizei readHeight = GLsizei(_pickingHeight);
    f->glReadBuffer(GL_COLOR_ATTACHMENT0);
    // For example, with a view 5000 pixels wide and a target of 4096, each row fills its first
    // 4096 entries and the next row starts 5000 entries on; the other 904 keep the 0 from
    // assign().
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows of the view's width: a target narrower than the view fills the left of each row.
    f->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(_viewWidth));
    if (pixels > 0)
        f->glReadPixels(0, 0, readWidth, readHeight, GL_RED, GL_FLOAT, _pickingIds.data());
    // Back to GL's default, so that later reads are not spread out by this view's width.
    f->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    VELTRANO_REPORT_GL_ERRORS();

    bindFramebuffer(_currentFbo);
    setClearColor(_backgroundColor);
    _pointOpacity = keptOpacity;
    int32_t* ids = _pickingIds.data();
    // 64-bit values keep the offset y * stride + x from overflowing. Each row is converted by a
    // single thread and rows do not overlap, so no locking is needed.
    const int64_t rows = readHeight, columns = readWidth;
    const int64_t stride = int64_t(_viewWidth);
#pragma omp parallel for schedule(static)
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < columns; ++x) {
            float value;
            // Copying the bytes reads the float without breaking the aliasing rules; the entry is
            // then overwritten with its integer, so 7.0f becomes 7.
            std::memcpy(&value, ids + y * stride + x, sizeof value);
            ids[y * stride + x] = int32_t(value);
        }
    _pickingPass = false;
}

// Draws the points into the bound framebuffer, for the screen, an image or the picking pass. A
// size above 0 means a square image of that side; 0 means the view's own square.
void WQM_PointRenderer::drawPoints(int offscreenSize)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    if (offscreenSize > 0)
        f->glViewport(0, 0, offscreenSize, offscreenSize);
    else
        f->glViewport(viewOffsetX(), viewOffsetY(), GLsizei(_viewSide), GLsizei(_viewSide));
    // glClear() is not limited by the viewport, so the strips beside the square are cleared too.
    // It comes before the program check, which leaves plain background when the program is not
    // usable.
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VELTRANO_REPORT_GL_ERRORS();
    WQM_GLSLProgram* program = _programSimplePointsMarkers;
    if (!program || !program->linked || _vao == 0)
        return;

    const PassLocations& at = m_pointPass;
    program->bind();
    program->setUniformMatrix(at.modelViewProjectionMatrix, _mvpMatrix.data());
    program->setUniform(
        at.dataParams,
        std::array<int, 4>{{_clusterSet ? _clusterSet->clusterCount() : 0, _activeMarker,
                            int(_activeSamples.size()), _highlightedCluster}});
    // The range is sent as low, high and width: a span from 2 to 10 gives 2, 10 and 8. Where
    // neither a marker nor custom values are active, 0 to 1 is used, so the width is 1.
    float low = 0.0f, high = 1.0f;
    if (_activeMarker >= 0 && size_t(_activeMarker) < _markerSpans.size()) {
        low = _markerSpans[size_t(_activeMarker)].first;
        high = _markerSpans[size_t(_activeMarker)].second;
    } else if (_activeMarker == CustomValuesMarker) {
        low = _customSpanLow;
        high = _customSpanHigh;
    }
    program->setUniform(at.markerRange, std::array<float, 4>{{low, high, high - low, -1.0f}});
    program->setUniform(at.screenParams, std::array<int, 4>{{offscreenSize > 0 ? 1 : 0,
                                                             _pickingPass ? 1 : 0, 0, 0}});
    program->setUniform(at.visParams, std::array<float, 4>{{_pointSize, _pointOpacity, _haloSize,
                                                            float(_advancedMode)}});
    program->setUniform(
        at.colormapParams,
        std::array<float, 4>{{_pointColormapDiscrete != 0 ? 1.0f : -1.0f, 0.0f, 0.0f, 0.0f}});
    // A sampler uniform takes the number of a texture unit, not the name of a texture. Units 0, 1
    // and 2 must match the glActiveTexture() calls that follow.
    program->setUniform(at.colormapSampler, 0);
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_1D,
                     _activeMarker == SampleColoursMarker ? _sampleColorTexture : _colormapTexture);
    program->setUniform(at.clusterIdSampler, 1);
    f->glActiveTexture(GL_TEXTURE1);
    f->glBindTexture(GL_TEXTURE_2D, _clusterIdTexture);
    program->setUniform(at.activeSampleSampler, 2);
    f->glActiveTexture(GL_TEXTURE2);
    f->glBindTexture(GL_TEXTURE_1D, _activeSampleTexture);
    // Unit 0 is made active again, so that later texture calls do not change unit 2.
    f->glActiveTexture(GL_TEXTURE0);
    VELTRANO_REPORT_GL_ERRORS();

    f->glBindVertexArray(_vao);
    std::vector<int> enabled;
    // Binds a tightly packed buffer to an attribute and notes it for switching off later. An
    // attribute that the program lacks has a negative location and is skipped.
    const auto floatAttribute = [&](int location, GLuint buffer, int components) {
        if (location < 0)
            return;
        f->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        f->glEnableVertexAttribArray(GLuint(location));
        f->glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, 0, nullptr);
        enabled.push_back(location);
        VELTRANO_REPORT_GL_ERRORS();
    };
    // The integer form of the pointer call hands the values to the shader as integers;
    // glVertexAttribPointer() would convert them to floats.
    const auto intAttribute = [&](int location, GLuint buffer, GLenum type) {
        if (location < 0)
            return;
        f->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        f->glEnableVertexAttribArray(GLuint(location));
        f->glVertexAttribIPointer(GLuint(location), 1, type, 0, nullptr);
        enabled.push_back(location);
        VELTRANO_REPORT_GL_ERRORS();
    };
    floatAttribute(at.position, _positionBuffer, 2);
    floatAttribute(at.markerBuffer, _markerBuffer, 1);
    intAttribute(at.selectionBuffer, _selectionBuffer, GL_SHORT);
    // Without sample ids from the analysis the buffer holds zeros: every point is sample 0.
    intAttribute(at.sampleIdBuffer, _sampleIdBuffer, GL_INT);
    if (_numPoints > 0) {
        // The element buffer is part of the vertex array's state, so it is bound while _vao is
        // bound. Its indices set the drawing order, and it must hold at least _numPoints of them.
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _orderBuffer);
        f->glDrawElements(GL_POINTS, GLsizei(_numPoints), GL_UNSIGNED_INT, nullptr);
        VELTRANO_REPORT_GL_ERRORS();
    }
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The rectangle pass uses the same _vao, so an attribute left on here would still be on there.
    for (int location : enabled)
        f->glDisableVertexAttribArray(GLuint(location));
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
    program->unbind();
}

// Draws the outline and then a faint fill from the same buffer, over what the frame already holds;
// nothing is cleared here.
void WQM_PointRenderer::drawSelectionRectangle()
{
    if (!_showSelectionRect)
        return;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    WQM_GLSLProgram* program = _programSingleColor;
    if (!f || !program || !program->linked || _vao == 0 || _selectionRectBuffer == 0)
        return;
    // Entries 0 and 1 are the viewport's corner, and 4 and 5 its width and height.
    f->glViewport(_selectionRectPixels[0], _selectionRectPixels[1], _selectionRectPixels[4],
                  _selectionRectPixels[5]);
    VELTRANO_REPORT_GL_ERRORS();
    const int position = m_rectanglePass.position;
    const int color = m_rectanglePass.color;
    program->bind();
    program->setUniformMatrix(m_rectanglePass.modelViewProjectionMatrix, _mvpMatrix.data());
    program->setUniform(
        color, std::array<float, 4>{{60.0f / 255.0f, 150.0f / 255.0f, 250.0f / 255.0f, 1.0f}});
    f->glBindVertexArray(_vao);
    if (position >= 0) {
        f->glEnableVertexAttribArray(GLuint(position));
        f->glBindBuffer(GL_ARRAY_BUFFER, _selectionRectBuffer);
        f->glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        VELTRANO_REPORT_GL_ERRORS();
        // The first five vertices form the outline as one connected line; the fill below reads six
        // as two triangles, so the buffer must hold at least six.
        f->glDrawArrays(GL_LINE_STRIP, 0, 5);
        VELTRANO_REPORT_GL_ERRORS();
        // The same blue with an alpha of 0.05 instead of 1. The uniform is changed between the two
        // draws, so the outline keeps the full colour.
        program->setUniform(
            color, std::array<float, 4>{{60.0f / 255.0f, 150.0f / 255.0f, 250.0f / 255.0f, 0.05f}});
        f->glDrawArrays(GL_TRIANGLES, 0, 6);
        VELTRANO_REPORT_GL_ERRORS();
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
        f->glDisableVertexAttribArray(GLuint(position));
    }
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
    program->unbind();
}
