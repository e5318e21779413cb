/*
 * Checks that a scoped guard makes a context current and, on leaving, puts back whatever was
 * current before: another context with its surface, or none. Both tests compare Qt's own current
 * context before, inside and after the scope.
 */
#include "GLContextFixture.h"
#include "engine/gl/GLContextGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(GLContextGuardGLTest, RestoresThePreviousContextAndSurface)
{
    TestGLContext outer;
    TestGLContext inner;
    ASSERT_TRUE(outer.create());
    ASSERT_TRUE(inner.create());
    // A surface other than outer's own, so that restoring the context with the wrong surface would
    // show.
    QOffscreenSurface otherSurface;
    otherSurface.setFormat(outer.context.format());
    otherSurface.create();

    ASSERT_TRUE(outer.context.makeCurrent(&otherSurface));
    {
        GLContextGuard guard(&inner.context, &inner.surface);
        EXPECT_TRUE(guard.isCurrent());
        EXPECT_EQ(QOpenGLContext::currentContext(), &inner.context);
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), &outer.context);
    EXPECT_EQ(outer.context.surface(), &otherSurface);

    // Leaving by an exception restores as well; nesting the same context is harmless.
    try {
        GLContextGuard guard(&inner.context, &inner.surface);
        // Destruction runs in reverse: this guard hands back to inner, then the first one hands
        // back to outer.
        GLContextGuard again(&inner.context, &inner.surface);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), &outer.context);
    EXPECT_EQ(outer.context.surface(), &otherSurface);
    // Outer was made current by hand, so no guard releases it.
    outer.context.doneCurrent();
}

TEST(GLContextGuardGLTest, LeavesNoContextCurrentWhenNoneWasBefore)
{
    TestGLContext gl;
    ASSERT_TRUE(gl.create());
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    {
        GLContextGuard guard(&gl.context, &gl.surface);
        EXPECT_TRUE(guard.isCurrent());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

    // A context that was never created cannot be made current; nothing changes.
    QOpenGLContext invalid;
    {
        // Construction must not throw here; failure is reported through isCurrent alone.
        GLContextGuard guard(&invalid, &gl.surface);
        EXPECT_FALSE(guard.isCurrent());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}
