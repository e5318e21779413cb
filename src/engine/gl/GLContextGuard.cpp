/*
 * Switches the OpenGL context for a scope: the constructor notes what is current before it calls
 * makeCurrent(), and the destructor, or the constructor itself on failure, hands that to
 * restore().
 */
#include "engine/gl/GLContextGuard.h"

#include <QOpenGLContext>

namespace {

void restore(QOpenGLContext* context, QOpenGLContext* previous, QSurface* previousSurface)
{
    if (previous && previousSurface) {
        if (QOpenGLContext::currentContext() != previous || previous->surface() != previousSurface)
            previous->makeCurrent(previousSurface);
    } else if (context && QOpenGLContext::currentContext() == context) {
        // Releases the guard's own context only; a different one made current meanwhile is left
        // alone.
        context->doneCurrent();
    }
}

} // namespace

GLContextGuard::GLContextGuard(QOpenGLContext* context, QSurface* surface)
    : m_context(context), m_previous(QOpenGLContext::currentContext())
{
    if (m_previous)
        m_previousSurface = m_previous->surface();
    m_current = context && surface && context->makeCurrent(surface);
    if (!m_current)
        restore(context, m_previous, m_previousSurface);
}

GLContextGuard::~GLContextGuard()
{
    restore(m_context, m_previous, m_previousSurface);
}
