#include "engine/gl/OpenGLVersionFlags.h"

#include <atomic>

namespace {
std::atomic<bool> gl33{false};
std::atomic<bool> gl43{false};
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
