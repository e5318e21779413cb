// The map renderer's GL set-up, memory and frame times for maps of several sizes: programs and
// framebuffers (initialize), the point buffers of a binding (bindData), what the GL objects hold,
// the picking pass, on-screen frames of points with selection rings, and frames of the density
// landscape once its density is computed. On small maps a frame's time is mostly the renderer's
// own work per frame rather than rasterisation.
//
// Run under a display (xvfb-run) on the machine's OpenGL; on llvmpipe the figures are software
// rendering and scale with LP_NUM_THREADS.
//
//   veltrano_renderer_bench [--points 10000,100000,1000000] [--frames 10] [--view 1000]
#include "BenchCommandLine.h"
#include "engine/gl/GLContextGuard.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QStringList>
#include <QSurfaceFormat>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const synopsis =
    "veltrano_renderer_bench [--points N[,N...]] [--frames K] [--view SIDE]";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Clustered points: a few Gaussian blobs, as a t-SNE map looks.
std::vector<float> mapPoints(size_t n)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    std::uniform_int_distribution<int> blob(0, 11);
    std::vector<float> coordinates(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const int b = blob(rng);
        coordinates[2 * i] = float(b % 4) * 8.0f + spread(rng);
        coordinates[2 * i + 1] = float(b / 4) * 8.0f + spread(rng);
    }
    return coordinates;
}

GLint64 bufferBytes(QOpenGLFunctions_3_3_Core* f, GLuint buffer)
{
    if (buffer == 0)
        return 0;
    GLint size = 0;
    f->glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    f->glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    f->glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return size;
}

// What the renderer's buffers and textures hold, from their sizes and formats.
double glMegabytes(QOpenGLFunctions_3_3_Core* f, const WQM_PointRenderer& r)
{
    GLint64 bytes = 0;
    for (GLuint buffer :
         {r._positionBuffer, r._orderBuffer, r._quadBuffer, r._clusterCentreBuffer,
          r._selectionRectBuffer, r._markerBuffer, r._selectionBuffer, r._sampleIdBuffer})
        bytes += bufferBytes(f, buffer);
    const GLint64 grid = GLint64(r._msGridSize) * r._msGridSize;
    if (r._pdfTexture)
        bytes += 3 * grid * 12; // three RGB32F grids
    if (r._clusterIdTexture)
        bytes += grid * 4;
    if (r._pickingTexture)
        bytes += GLint64(4096) * 4096 * 4;
    if (r._screenshotTexture)
        bytes += GLint64(r._maxScreenshotSize) * r._maxScreenshotSize * 3;
    bytes += 200 * 3 + 32 * 32 * 4; // colour map, splat kernel
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> counts = {10000, 100000, 1000000};
    int frames = 10;
    int view = 1000;
    benchcli::forEachOption(
        argc, argv, [](const char* why) { benchcli::failUsage(why, synopsis); },
        [&](const std::string& option, auto value) {
            if (option == "--points") {
                counts.clear();
                for (const QString& part : QString::fromStdString(value()).split(','))
                    counts.push_back(size_t(part.toULongLong()));
            } else if (option == "--frames") {
                frames = std::max(1, std::stoi(value()));
            } else if (option == "--view") {
                view = std::max(16, std::stoi(value()));
            } else {
                benchcli::failUsage(("unknown option " + option).c_str(), synopsis);
            }
        });

    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create() || (surface.setFormat(context.format()), surface.create(), false) ||
        !surface.isValid()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    GLContextGuard guard(&context, &surface);
    auto* f = context.versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!guard.isCurrent() || !f || !f->initializeOpenGLFunctions()) {
        std::fprintf(stderr, "no OpenGL 3.3 core context\n");
        return 1;
    }
    std::printf("renderer: %s\nview %d x %d, point size 0.011, halo 0.4, %d frames each\n",
                reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)), view, view, frames);
    std::printf("%10s %12s %12s %10s %12s %12s %12s\n", "points", "initialize", "bindData", "GL MB",
                "picking", "frame", "landscape");
    QOpenGLFramebufferObject target(view, view);
    for (size_t n : counts) {
        const std::vector<float> coordinates = mapPoints(n);
        std::vector<int32_t> samples(n, 0);
        WQM_VirtualDataContainer container;

        auto start = std::chrono::steady_clock::now();
        WQM_PointRenderer renderer("bench");
        renderer.resize(unsigned(view), unsigned(view), target.handle());
        renderer.initialize();
        f->glFinish();
        const double initialize = secondsSince(start);

        start = std::chrono::steady_clock::now();
        renderer.bindData(&coordinates, &container, int(n), 1, &samples);
        f->glFinish();
        const double bind = secondsSince(start);

        renderer._mvpMatrix = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1}};
        // Every tenth point in selection 1, so rings are drawn.
        for (size_t i = 0; i < n; i += 10)
            renderer._selections[0].push_back(int32_t(i));
        renderer.refreshSelectionBuffer(true);

        start = std::chrono::steady_clock::now();
        renderer.updatePickingBuffer();
        f->glFinish();
        const double picking = secondsSince(start);
        renderer._pickingDirty = false;

        renderer.render(target.handle()); // warm-up
        f->glFinish();
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < frames; ++k)
            renderer.render(target.handle());
        f->glFinish();
        const double frame = secondsSince(start) / frames;

        renderer.setDrawMode(WQM_PointRenderer::DensityLandscapeDrawMode);
        renderer.render(target.handle()); // the density, once
        f->glFinish();
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < frames; ++k)
            renderer.render(target.handle());
        f->glFinish();
        const double landscape = secondsSince(start) / frames;

        std::printf("%10zu %10.1f ms %10.1f ms %10.1f %10.1f ms %10.3f ms %10.3f ms\n", n,
                    initialize * 1e3, bind * 1e3, glMegabytes(f, renderer), picking * 1e3,
                    frame * 1e3, landscape * 1e3);
        renderer.releaseGL();
    }
    return 0;
}
