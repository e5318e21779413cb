#pragma once
// The version functions of the current OpenGL context, for the GPU variants of the t-SNE.
#include "engine/util/ErrorMessageException.h"

#include <QOpenGLContext>

// Throws ErrorMessageException when no context is current, and one with `unavailable` when the
// current context does not offer Functions (an older version, or OpenGL ES).
template <class Functions> Functions* currentOpenGLFunctions(const char* unavailable)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        throw ErrorMessageException("No OpenGL context is current for the GPU t-SNE");
    auto* f = context->versionFunctions<Functions>();
    if (!f || !f->initializeOpenGLFunctions())
        throw ErrorMessageException(unavailable);
    return f;
}
