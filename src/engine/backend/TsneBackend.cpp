/*
 * Turns a requested backend code into a concrete one and keeps the state that goes with it.
 * selectType() resolves the choice, setType() stores it and builds the offscreen context for a GPU
 * type, initialize() hands the problem to the matching descent, and iterate() advances that one. A
 * change of type needs a new initialize() before the next iterate(). When a GPU setup fails, the
 * stored type itself becomes the CPU, so later iterations go there too.
 */
#include "engine/backend/TsneBackend.h"

#include "data/manager/UserQuestions.h"
#include "engine/backend/OffscreenBuffer.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/util/ErrorMessageException.h"

#include <QStringList>

#include <cstdio>

namespace {

void print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The entries of the backend question, in their order.
enum BackendEntry : int { BestEntry = 0, StandardEntry = 1, FastEntry = 2, FastestEntry = 3 };

} // namespace

TsneBackend::TsneBackend() = default;

TsneBackend::~TsneBackend() = default;

void TsneBackend::useCpu()
{
    print("Creating CPU-based tSNE\n");
    m_offscreen.reset();
    m_type = Cpu;
}

// Clears the initialised flag first, since the newly chosen descent has not been given the data
// yet. Any code but 3 and 4, including an unresolved 0 or 1, ends up on the CPU.
void TsneBackend::setType(int32_t code)
{
    m_initialized = false;
    if (code != GpuCompute && code != GpuRaster) {
        useCpu();
        return;
    }
    print(code == GpuCompute ? "Creating GPU Compute Shader based tSNE\n"
                             : "Creating GPU Raster based tSNE\n");
    m_offscreen.reset();
    auto buffer = std::make_unique<OffscreenBuffer>();
    if (!buffer->isValid()) {
        // An optional accelerator must never end the session.
        print("Cannot create requested OpenGL context. Using the CPU instead.\n");
        useCpu();
        return;
    }
    // Only a buffer with a working context is stored, and the type is set after it, so a GPU type
    // implies a non-null m_offscreen, which initialize() and iterate() dereference without a test.
    m_offscreen = std::move(buffer);
    m_gpu.setMode(code == GpuCompute ? TsneGpuGradientDescent::ComputeShaders
                                     : TsneGpuGradientDescent::Rasterization);
    m_type = code;
}

int32_t TsneBackend::askUser() const
{
    const bool compute = openGL43Available();
    // "Fastest" comes last, so leaving it out does not shift the indices of the other entries.
    QStringList items{QStringLiteral("Best"), QStringLiteral("Standard"), QStringLiteral("Fast")};
    if (compute)
        items << QStringLiteral("Fastest");
    // "Best", and a declined question, choose the best backend.
    switch (UserQuestions::askChoice(QStringLiteral("T-SNE Type"),
                                     QStringLiteral("Select the type of T-SNE to be used"), items,
                                     BestEntry)) {
    case StandardEntry:
        return Cpu;
    case FastEntry:
        return GpuRaster;
    case FastestEntry:
        return GpuCompute;
    default:
        return bestType();
    }
}

int32_t TsneBackend::bestType()
{
    // A software rasteriser runs either GPU descent many times slower than the CPU one.
    if (softwareOpenGLRenderer())
        return Cpu;
    return openGL43Available() ? GpuCompute : openGL33Available() ? GpuRaster : Cpu;
}

void TsneBackend::selectType(int32_t requested)
{
    switch (requested) {
    case AskUser:
        if (!openGL33Available() && !openGL43Available())
            setType(Cpu);
        else
            setType(askUser());
        return;
    case BestGpu:
        setType(bestType());
        return;
    default:
        setType(requested);
        return;
    }
}

void TsneBackend::initialize(const SparseMatrix& P, TsneEmbedding* embedding,
                             const TsneParameters& parameters)
{
    if (m_type == GpuCompute || m_type == GpuRaster) {
        try {
            // The guard lives inside the try block, so it is gone before the handler's
            // setType(Cpu) destroys the context and window it was given. Exceptions of other types
            // pass through to the caller.
            GLContextGuard guard(m_offscreen->context(), m_offscreen.get());
            if (!guard.isCurrent())
                throw ErrorMessageException("Cannot make the offscreen OpenGL context current.");
            m_gpu.initialize(P, embedding, parameters);
            m_initialized = true;
            return;
        } catch (const ErrorMessageException& e) {
            std::printf("%s\n", e.what());
            print("The GPU-based tSNE cannot run here, falling back to the CPU.\n");
            setType(Cpu);
        }
    }
    m_cpu.initialize(P, embedding, parameters);
    m_initialized = true;
}

// Unlike initialize(), this has no fallback: when the context cannot be made current, the caller
// gets an exception and the GPU descent is not advanced.
void TsneBackend::iterate(double multiplier)
{
    if (m_type != GpuCompute && m_type != GpuRaster) {
        m_cpu.iterate(multiplier);
        return;
    }
    GLContextGuard guard(m_offscreen->context(), m_offscreen.get());
    if (!guard.isCurrent())
        throw ErrorMessageException("Cannot make the offscreen OpenGL context current.");
    m_gpu.iterate(multiplier);
}
