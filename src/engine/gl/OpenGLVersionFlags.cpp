/*
 * Keeps three process-wide answers about OpenGL in atomics, so that one thread can set them while
 * others read. Each starts false and holds the last value stored; of the renderer name only the
 * result of the software check is kept.
 */
#include "engine/gl/OpenGLVersionFlags.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace {
std::atomic<bool> gl33{false};
std::atomic<bool> gl43{false};
std::atomic<bool> software{false};
} // namespace

bool openGL33Available()
{
    return gl33.load();
}

bool openGL43Available()
{
    return gl43.load();
}

void setOpenGL33Available(bool available)
{
    gl33.store(available);
}

void setOpenGL43Available(bool available)
{
    gl43.store(available);
}

bool softwareOpenGLRenderer()
{
    return software.load();
}

void setOpenGLRendererName(const std::string& glRenderer)
{
    software.store(isSoftwareRendererName(glRenderer));
}

bool isSoftwareRendererName(const std::string& glRenderer)
{
    std::string lower = glRenderer;
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swiftshader"})
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}
