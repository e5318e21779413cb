/*
 * Finds the OpenGL functions of the current context and turns pending GL errors and framebuffer
 * problems into printed blocks. Both reporters go through rendererGL() and return silently without
 * a usable context, so callers need no check of their own. reportGlErrors() also feeds a
 * process-wide counter, which glErrorCount() reads; framebuffer reports leave that counter alone.
 */
#include "views/renderer/GlErrorReport.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <atomic>
#include <cstdio>

// Looked up anew on each call, so the result follows a change of context. It belongs to that
// context: do not delete it or keep it for another one.
QOpenGLFunctions_3_3_Core* rendererGL()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    auto* f = context->versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!f || !f->initializeOpenGLFunctions())
        return nullptr;
    return f;
}

namespace {

// Atomic, so that threads with contexts of their own can report at the same time.
std::atomic<unsigned long long> errorsRead{0};

void printReport(const char* what, const char* sourceName, int line)
{
    std::printf("%s\n%s\n%d\n", what, sourceName, line);
    // Flushed at once, so the block is out even if the program ends abruptly afterwards.
    std::fflush(stdout);
}

} // namespace

unsigned long long glErrorCount()
{
    return errorsRead.load();
}

void reportGlErrors(const char* sourceName, int line)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    // Each read clears the flag it returns, so this ends once every pending code is read.
    for (;;) {
        const GLenum code = f->glGetError();
        if (code == GL_NO_ERROR)
            return;
        // Counted before the code is named: a pending GL_INVALID_ENUM and
        // GL_INVALID_FRAMEBUFFER_OPERATION add 2 but print one block.
        ++errorsRead;
        const char* name = nullptr;
        switch (code) {
        case GL_INVALID_ENUM:
            name = "GL_INVALID_ENUM";
            break;
        case GL_INVALID_VALUE:
            name = "GL_INVALID_VALUE";
            break;
        case GL_INVALID_OPERATION:
            name = "GL_INVALID_OPERATION";
            break;
        case GL_OUT_OF_MEMORY:
            name = "GL_OUT_OF_MEMORY";
            break;
        default:
            break;
        }
        if (name)
            printReport(name, sourceName, line);
    }
}

void reportFramebufferStatus(const char* sourceName, int line)
{
    QOpenGLFunctions_3_3_Core* f = rendererGL();
    if (!f)
        return;
    const char* name = nullptr;
    switch (f->glCheckFramebufferStatus(GL_FRAMEBUFFER)) {
    case GL_FRAMEBUFFER_UNDEFINED:
        name = "GL_FRAMEBUFFER_UNDEFINED";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        name = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        name = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        name = "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        name = "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        name = "GL_FRAMEBUFFER_UNSUPPORTED";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        name = "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        break;
    // GL_FRAMEBUFFER_COMPLETE ends up here and leaves the name null, so nothing is printed.
    default:
        break;
    }
    if (name)
        printReport(name, sourceName, line);
}
