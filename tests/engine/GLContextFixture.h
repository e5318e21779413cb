#pragma once
// A real OpenGL context on an offscreen surface for the engine's GL tests.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <memory>

struct TestGLContext
{
    QOpenGLContext context;
    QOffscreenSurface surface;

    // Uses the default format of the test main (OpenGL 4.3 core).
    bool create()
    {
        context.setFormat(QSurfaceFormat::defaultFormat());
        if (!context.create())
            return false;
        surface.setFormat(context.format());
        surface.create();
        return surface.isValid();
    }

    int version() const
    {
        return context.format().majorVersion() * 10 + context.format().minorVersion();
    }
};
