#pragma once
// The hidden OpenGL surface of the GPU t-SNE: a window that is created but never shown, with a
// context of its own. Its context is made current only around each GPU call.
#include <QSurfaceFormat>
#include <QWindow>

class QOpenGLContext;

class OffscreenBuffer : public QWindow
{
    Q_OBJECT
public:
    // Uses the application's default surface format unless told otherwise.
    explicit OffscreenBuffer(const QSurfaceFormat& format = QSurfaceFormat::defaultFormat());
    ~OffscreenBuffer() override;

    // False when the context could not be created; the buffer must then not be used.
    bool isValid() const { return m_valid; }
    QOpenGLContext* context() const { return m_context; }

private:
    QOpenGLContext* m_context = nullptr;
    bool m_valid = false;
};
