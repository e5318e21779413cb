#pragma once
// Makes an OpenGL context current for one scope and, when the scope ends (also by an exception),
// makes the previously current context and surface current again, or none when there was none.
// Hub signals re-enter other widgets' OpenGL code, so no code leaves a context of its own current.
#include <QPointer>

class QOpenGLContext;
class QSurface;

class GLContextGuard
{
public:
    GLContextGuard(QOpenGLContext* context, QSurface* surface);
    ~GLContextGuard();
    GLContextGuard(const GLContextGuard&) = delete;
    GLContextGuard& operator=(const GLContextGuard&) = delete;

    // False when makeCurrent failed; the previous context is then current again already.
    bool isCurrent() const { return m_current; }

private:
    QPointer<QOpenGLContext> m_context;
    QPointer<QOpenGLContext> m_previous;
    QSurface* m_previousSurface = nullptr;
    bool m_current = false;
};
