// The density chain of a map: kernel density on the grid, its gradient, the mean-shift walk and
// the landscape drawn from them.
#include "views/renderer/WQM_PointRenderer.h"

#include "views/renderer/GlErrorReport.h"
#include "views/renderer/WQM_GLSLProgram.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

static const char* const glSourceName = "WQM_PointRenderer";

namespace {

// An object can exist without having linked, so both are tested before a pass binds it. When an
// offscreen grid pass finds its program unusable it skips the drawing, and the target keeps its
// cleared contents.
bool usable(const WQM_GLSLProgram* program)
{
    return program && program->linked;
}

// Draws the unit-square quad with its program bound; the quad's corners are its texture
// coordinates.
void drawQuad(QOpenGLFunctions_3_3_Core* f, int position, GLuint vao, GLuint quad)
{
    f->glBindVertexArray(vao);
    // A negative location means the attribute was not found. Cast to GLuint, -1 would become
    // 4294967295, so neither the setup nor the draw runs.
    if (position >= 0) {
        f->glBindBuffer(GL_ARRAY_BUFFER, quad);
        f->glEnableVertexAttribArray(GLuint(position));
        f->glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        VELTRANO_REPORT_GL_ERRORS();
        f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        VELTRANO_REPORT_GL_ERRORS();
        f->glDisableVertexAttribArray(GLuint(position));
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
}

} // namespace

// First step of the chain. The points are added up on the grid, then the grid is read back to the
// CPU for _maxDensity, which computeGradient() and drawLandscape() scale by. The framebuffer,
// blend function and clear colour are switched for this pass and set at the end to what drawing
// the map itself uses.
void WQM_PointRenderer::computeDensity()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    // Without the grid's framebuffer (view larger than the GL limit) there is no landscape.
    if (!f || _densityFbo == 0 || _vao == 0)
        return;
    const GLsizei grid = GLsizei(_msGridSize);
    bindFramebuffer(_densityFbo);
    f->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    f->glViewport(0, 0, grid, grid);
    setClearColor(_offscreenClearColor);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Source and destination both count in full, so contributions to one texel add up: 0.5 on top
    // of 0.25 gives 0.75. Under the usual alpha blending later points would displace earlier ones
    // and the result would depend on the draw order.
    f->glBlendFunc(GL_ONE, GL_ONE);
    VELTRANO_REPORT_GL_ERRORS();

    WQM_GLSLProgram* program = _programSimplePointsDensityOffscreen;
    if (usable(program)) {
        const PassLocations& at = m_densityPass;
        const int position = at.position;
        // Without sample ids from the analysis the buffer holds zeros: every point is sample 0.
        const int sampleId = at.sampleIdBuffer;
        program->bind();
        program->setUniformMatrix(at.modelViewProjectionMatrix, _mvpMatrix.data());
        program->setUniform(at.sigma, _sigma);
        program->setUniform(at.gaussSampler, 0);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, _gaussTexture);
        program->setUniform(at.activeSampleSampler, 1);
        f->glActiveTexture(GL_TEXTURE1);
        f->glBindTexture(GL_TEXTURE_1D, _activeSampleTexture);
        f->glActiveTexture(GL_TEXTURE0);
        VELTRANO_REPORT_GL_ERRORS();

        f->glBindVertexArray(_vao);
        if (position >= 0) {
            f->glBindBuffer(GL_ARRAY_BUFFER, _positionBuffer);
            f->glEnableVertexAttribArray(GLuint(position));
            f->glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (sampleId >= 0) {
            f->glBindBuffer(GL_ARRAY_BUFFER, _sampleIdBuffer);
            f->glEnableVertexAttribArray(GLuint(sampleId));
            // The integer variant hands the ids to the shader unconverted; glVertexAttribPointer()
            // would turn them into floats, which an integer input cannot take.
            f->glVertexAttribIPointer(GLuint(sampleId), 1, GL_INT, 0, nullptr);
        }
        VELTRANO_REPORT_GL_ERRORS();
        // Each point needs two coordinates: with 100 points the list must hold at least 200
        // floats. Otherwise the draw is skipped, the grid keeps its clear colour, and the bindings
        // are still undone below.
        if (_numPoints > 0 && position >= 0 &&
            _normalizedPositions.size() >= size_t(_numPoints) * 2) {
            f->glDrawArrays(GL_POINTS, 0, GLsizei(_numPoints));
            VELTRANO_REPORT_GL_ERRORS();
        }
        if (position >= 0)
            f->glDisableVertexAttribArray(GLuint(position));
        if (sampleId >= 0)
            f->glDisableVertexAttribArray(GLuint(sampleId));
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
        f->glBindVertexArray(0);
        VELTRANO_REPORT_GL_ERRORS();
        program->unbind();
    }

    // Every channel holds the density: the red one is enough for the maximum.
    std::vector<float> densities(size_t(grid) * size_t(grid));
    f->glReadBuffer(GL_COLOR_ATTACHMENT0);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadPixels(0, 0, grid, grid, GL_RED, GL_FLOAT, densities.data());
    VELTRANO_REPORT_GL_ERRORS();
    // The start value lies far below zero, so a grid of zeros ends with the maximum 0, which
    // densityScale() catches.
    _maxDensity = -1e8f;
    for (float d : densities)
        _maxDensity = std::max(_maxDensity, d);

    bindFramebuffer(_currentFbo);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setClearColor(_backgroundColor);
    VELTRANO_REPORT_GL_ERRORS();
}

// With no counting point the maximum is 0: the scale 0 shows an empty landscape and a flat
// gradient instead of infinities.
static float densityScale(float maxDensity)
{
    // A maximum of 4 gives 0.25, which takes the densest texel to 1. Zero and negative maxima take
    // the other branch.
    return maxDensity > 0.0f ? 1.0f / maxDensity : 0.0f;
}

// Second step: draws the quad over the grid with the density texture as input. It needs the
// texture and _maxDensity of the same computeDensity() run; with an older maximum the gradient
// would be scaled for a different density.
void WQM_PointRenderer::computeGradient()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _gradientFbo == 0 || _vao == 0)
        return;
    const GLsizei grid = GLsizei(_msGridSize);
    bindFramebuffer(_gradientFbo);
    f->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    f->glViewport(0, 0, grid, grid);
    setClearColor({{0.0f, 0.0f, 0.0f, 0.0f}});
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VELTRANO_REPORT_GL_ERRORS();
    WQM_GLSLProgram* program = _programGradientOffscreen;
    if (usable(program)) {
        const PassLocations& at = m_gradientPass;
        // Distance between neighbouring texels in texture coordinates: 1/256 = 0.00390625 on a
        // grid of 256.
        const float texel = 1.0f / float(grid);
        program->bind();
        program->setUniformMatrix(at.modelViewProjectionMatrix, _mvpMatrix.data());
        program->setUniform(at.renderParams, std::array<float, 4>{{densityScale(_maxDensity),
                                                                   0.001f, texel, texel}});
        program->setUniform(at.pdfSampler, 0);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, _pdfTexture);
        VELTRANO_REPORT_GL_ERRORS();
        drawQuad(f, at.position, _vao, _quadBuffer);
        program->unbind();
    }
    bindFramebuffer(_currentFbo);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setClearColor(_backgroundColor);
    VELTRANO_REPORT_GL_ERRORS();
}

// Third step: draws the walk from the gradient texture, reads its end positions back and has
// clusterModes() turn them into clusters. computeGradient() must have run for the current density,
// or the clusters belong to an earlier landscape.
void WQM_PointRenderer::computeMeanShift()
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || _meanShiftFbo == 0 || _vao == 0)
        return;
    const GLsizei grid = GLsizei(_msGridSize);
    bindFramebuffer(_meanShiftFbo);
    f->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    f->glViewport(0, 0, grid, grid);
    // Zero doubles as the mark for a texel without a walk: clusterModes() skips texels whose first
    // two values are both below 1e-5. If the program is unusable the whole grid stays zero and no
    // modes are found.
    setClearColor({{0.0f, 0.0f, 0.0f, 0.0f}});
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VELTRANO_REPORT_GL_ERRORS();
    WQM_GLSLProgram* program = _programMeanShiftOffscreen;
    if (usable(program)) {
        const PassLocations& at = m_meanShiftPass;
        const float texel = 1.0f / float(grid);
        program->bind();
        program->setUniformMatrix(at.modelViewProjectionMatrix, _mvpMatrix.data());
        program->setUniform(at.renderParams, std::array<float, 4>{{0.25f, 0.0f, texel, texel}});
        program->setUniform(at.gradientSampler, 0);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, _gradientTexture);
        VELTRANO_REPORT_GL_ERRORS();
        drawQuad(f, at.position, _vao, _quadBuffer);
        program->unbind();
    }
    // Three floats per texel, row by row, so texel k starts at 3 * k, the layout clusterModes()
    // indexes. A grid of 256 takes 196608 floats.
    _meanShiftReadback.resize(size_t(grid) * size_t(grid) * 3);
    f->glReadBuffer(GL_COLOR_ATTACHMENT0);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadPixels(0, 0, grid, grid, GL_RGB, GL_FLOAT, _meanShiftReadback.data());
    VELTRANO_REPORT_GL_ERRORS();
    bindFramebuffer(_currentFbo);
    // Runs only after the readback is complete, and with the map's framebuffer bound again. It
    // clears _clusteringDirty itself, except when there are no positions, where it returns at
    // once.
    clusterModes();
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setClearColor(_backgroundColor);
    VELTRANO_REPORT_GL_ERRORS();
}

// Draws the landscape from the textures the three steps left. It computes none of them itself, so
// they have to be up to date before the call. A size below 1 means the view, a larger one a square
// offscreen image.
void WQM_PointRenderer::drawDensity(int size)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    if (size < 1)
        f->glViewport(viewOffsetX(), viewOffsetY(), GLsizei(_viewSide), GLsizei(_viewSide));
    else
        f->glViewport(0, 0, size, size);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VELTRANO_REPORT_GL_ERRORS();
    WQM_GLSLProgram* program = _programSimplePointsDensity;
    if (!usable(program) || _vao == 0 || _pdfTexture == 0)
        return;
    // Offscreen images read top-down like the point pass's: the map is drawn flipped.
    const bool flipped = size >= 1;
    std::array<float, 16> matrix = _mvpMatrix;
    // In the column-major matrix the entries 1, 5, 9 and 13 form the row that yields y. Negating
    // them moves a corner at clip y 0.5 to -0.5 and leaves x alone.
    if (flipped)
        for (int column = 0; column < 4; ++column)
            matrix[size_t(4 * column + 1)] = -matrix[size_t(4 * column + 1)];
    drawLandscape(f, program, matrix, flipped);
}

void WQM_PointRenderer::drawLandscape(QOpenGLFunctions_3_3_Core* f, WQM_GLSLProgram* program,
                                      const std::array<float, 16>& matrix, bool flipped)
{
    const PassLocations& at = m_landscapePass;
    program->bind();
    program->setUniformMatrix(at.modelViewProjectionMatrix, matrix.data());
    // The second value is a flag carried by its sign. The divisions are guarded, so an empty map
    // passes 0; 200 points give 2/200 = 0.01, and a view side of 500 gives 0.002.
    program->setUniform(at.renderParams,
                        std::array<float, 4>{{densityScale(_maxDensity),
                                              _densityColormapDiscrete != 0 ? 1.0f : -1.0f,
                                              _numPoints > 0 ? 2.0f / float(_numPoints) : 0.0f,
                                              _viewSide > 0 ? 1.0f / float(_viewSide) : 0.0f}});
    program->setUniform(at.advancedParams,
                        std::array<float, 4>{{0.0f, 0.0f, 0.0f, float(_advancedMode)}});
    program->setUniform(at.colormapSampler, 0);
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_1D, _colormapTexture);
    program->setUniform(at.pdfSampler, 1);
    f->glActiveTexture(GL_TEXTURE1);
    f->glBindTexture(GL_TEXTURE_2D, _pdfTexture);
    program->setUniform(at.msSampler, 2);
    f->glActiveTexture(GL_TEXTURE2);
    f->glBindTexture(GL_TEXTURE_2D, _meanShiftTexture);
    f->glActiveTexture(GL_TEXTURE0);
    VELTRANO_REPORT_GL_ERRORS();
    // The flip turns the quad's winding around; the centre sprites are spanned in clip space
    // and keep theirs.
    if (flipped)
        f->glFrontFace(GL_CW);
    drawQuad(f, at.position, _vao, _quadBuffer);
    if (flipped)
        f->glFrontFace(GL_CCW);
    VELTRANO_REPORT_GL_ERRORS();
    program->unbind();

    // While clustering is due, the stored centres belong to an earlier density, so the landscape
    // is shown without them.
    if (_clusteringDirty)
        return;
    WQM_GLSLProgram* centres = _programSimplePoints;
    // The centre buffer has room for one centre per point.
    const size_t count =
        std::min(_clusterCentres.size() / 2, size_t(std::max<int64_t>(_numPoints, 0)));
    if (!usable(centres) || count == 0)
        return;
    const int position = m_centrePass.position;
    centres->bind();
    centres->setUniformMatrix(m_centrePass.modelViewProjectionMatrix, matrix.data());
    centres->setUniform(m_centrePass.visParams, std::array<float, 4>{{0.0075f, 0.1f, 0.1f, 0.1f}});
    f->glBindVertexArray(_vao);
    if (position >= 0) {
        f->glBindBuffer(GL_ARRAY_BUFFER, _clusterCentreBuffer);
        f->glEnableVertexAttribArray(GLuint(position));
        f->glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        f->glDrawArrays(GL_POINTS, 0, GLsizei(count));
        VELTRANO_REPORT_GL_ERRORS();
        f->glDisableVertexAttribArray(GLuint(position));
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    f->glBindVertexArray(0);
    VELTRANO_REPORT_GL_ERRORS();
    centres->unbind();
}
