#include "engine/backend/OffscreenBuffer.h"

#include <QOpenGLContext>

OffscreenBuffer::OffscreenBuffer(const QSurfaceFormat& format)
{
    setSurfaceType(QSurface::OpenGLSurface);
    m_context = new QOpenGLContext(this);
    m_context->setFormat(format);
    if (!m_context->create())
        return;
    setFormat(m_context->format());
    create();
    m_valid = true;
}

OffscreenBuffer::~OffscreenBuffer()
{
    // Releasing a context that is not current would release whichever one is.
    if (QOpenGLContext::currentContext() == m_context)
        m_context->doneCurrent();
    delete m_context;
}
