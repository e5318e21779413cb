/*
 * Gives each renderer test a current OpenGL context without a window and lets it read back what
 * the renderer left in GPU buffers. SetUp builds context, surface, guard and function table in
 * that order, each step needing the one before. The buffer helpers go through that table, so they
 * work only after SetUp has succeeded.
 */
#pragma once
// A real OpenGL context on an offscreen surface, current for the life of the fixture, and the
// read-back helpers of the renderer's GL tests.
#include "engine/gl/GLContextGuard.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RendererGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context.setFormat(QSurfaceFormat::defaultFormat());
        ASSERT_TRUE(context.create());
        // The surface takes the format the context really received, which may differ from the one
        // requested; the two must be compatible to become current together.
        surface.setFormat(context.format());
        surface.create();
        ASSERT_TRUE(surface.isValid());
        guard = std::make_unique<GLContextGuard>(&context, &surface);
        ASSERT_TRUE(guard->isCurrent());
        gl = context.versionFunctions<QOpenGLFunctions_3_3_Core>();
        ASSERT_NE(gl, nullptr);
        ASSERT_TRUE(gl->initializeOpenGLFunctions());
        // GL errors stay pending until they are fetched, so old ones are drained here and a later
        // check sees only the test's own.
        while (gl->glGetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override { guard.reset(); }

    // The matrix the map widget uses: the unit square onto the whole viewport.
    static std::array<float, 16> unitSquareMatrix()
    {
        // Column-major: x becomes 2x - 1, so 0, 0.5 and 1 land on -1, 0 and 1, and y does
        // likewise.
        return {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1}};
    }

    template <class T> std::vector<T> readBuffer(GLuint buffer, size_t count)
    {
        std::vector<T> values(count);
        gl->glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        if (count > 0)
            gl->glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(count * sizeof(T)),
                                   values.data());
        gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return values;
    }

    GLint bufferSize(GLuint buffer)
    {
        // Stays -1 if the query fails, which tells that case from an empty buffer.
        GLint size = -1;
        gl->glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        gl->glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
        gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return size;
    }

    // What `action` prints on standard output.
    static std::string printedBy(const std::function<void()>& action)
    {
        ::testing::internal::CaptureStdout();
        action();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<GLContextGuard> guard;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
};
