/*
 * Renders the map into an offscreen framebuffer and reads it back as RGB bytes, for one picture of
 * a given size or for three thumbnails handed to the analysis. Both routes pass through
 * readOffscreenImage(), which leaves the target in place for the next image; the methods around it
 * release it. Thumbnails borrow the renderer's own style members, so these are saved before the
 * first image and put back after the last.
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "engine/analyses/WQM_Analysis.h"
#include "views/renderer/GlErrorReport.h"

#include <QOpenGLFunctions_3_3_Core>

static const char* const glSourceName = "WQM_PointRenderer";

namespace {

struct ThumbnailStyle
{
    int side;
    float pointSize, pointOpacity, haloSize;
};

// Larger points and lighter colours on the smaller images keep the map readable.
const ThumbnailStyle thumbnailStyles[3] = {
    {768, 0.015f, 0.8f, 0.2f},
    {384, 0.025f, 0.6f, 0.1f},
    {192, 0.035f, 0.35f, 0.05f},
};

} // namespace

bool WQM_PointRenderer::renderScreenshot(int drawMode, int size, std::vector<unsigned char>& image)
{
    const bool rendered = readOffscreenImage(drawMode, size, image);
    // A 4096-pixel target takes 64 MB: it lives only for the picture.
    releaseScreenshotTarget();
    return rendered;
}

// An unsupported size returns early and leaves the image as it was; a failed rendering empties it.
// On success it holds size * size * 3 bytes, 1769472 for a side of 768.
bool WQM_PointRenderer::readOffscreenImage(int drawMode, int size,
                                           std::vector<unsigned char>& image)
{
    if (size < 1 || unsigned(size) > _maxScreenshotSize)
        return false;
    image.assign(size_t(size) * size_t(size) * 3, 0);
    if (drawMode <= CurrentDrawMode)
        drawMode = _drawMode;
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f || !renderOffscreen(drawMode, size)) {
        image.clear();
        return false;
    }
    bindFramebuffer(_screenshotFbo);
    f->glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows of three bytes per pixel are not 4-byte multiples for most widths.
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    VELTRANO_REPORT_GL_ERRORS();
    bindFramebuffer(_currentFbo);
    return true;
}

void WQM_PointRenderer::renderThumbnails()
{
    renderStyledThumbnails(CurrentDrawMode, ValueColoursMode);
}

void WQM_PointRenderer::renderClusterThumbnails()
{
    // The steps feed one another and must run in this order. Both flags are cleared here too,
    // which covers clusterModes() returning early for a map without positions.
    if (_clusteringDirty) {
        computeDensity();
        computeGradient();
        computeMeanShift();
        _densityDirty = _clusteringDirty = false;
    }
    renderStyledThumbnails(PointsDrawMode, ClusterColoursMode);
}

void WQM_PointRenderer::renderStyledThumbnails(int drawMode, int advancedMode)
{
    const int keptMode = _advancedMode;
    const float keptSize = _pointSize, keptOpacity = _pointOpacity, keptHalo = _haloSize;
    _advancedMode = advancedMode;
    std::vector<unsigned char> images[3];
    for (int i = 0; i < 3; ++i) {
        const ThumbnailStyle& style = thumbnailStyles[i];
        _pointSize = style.pointSize;
        _pointOpacity = style.pointOpacity;
        _haloSize = style.haloSize;
        // The smaller images reuse the largest one's target.
        readOffscreenImage(drawMode, style.side, images[i]);
    }
    releaseScreenshotTarget();
    // The vectors are locals, so the pointers hold only until this method returns. An image that
    // could not be rendered arrives as an empty vector.
    if (_analysis)
        _analysis->setRenderedImages({&images[0], &images[1], &images[2]});
    _advancedMode = keptMode;
    _pointSize = keptSize;
    _pointOpacity = keptOpacity;
    _haloSize = keptHalo;
}
