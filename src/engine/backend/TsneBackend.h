#pragma once
// Chooses where the t-SNE of an analysis runs (CPU, GPU compute shaders or GPU rasterisation),
// possibly asking the user, and forwards initialisation and iterations to that gradient descent,
// with the offscreen context current around every GPU call only.
#include "engine/cpu/TsneCpuGradientDescent.h"
#include "engine/gpu/TsneGpuGradientDescent.h"

#include <cstdint>
#include <memory>

class OffscreenBuffer;

class TsneBackend
{
public:
    enum Type : int32_t { AskUser = 0, BestGpu = 1, Cpu = 2, GpuCompute = 3, GpuRaster = 4 };

    TsneBackend();
    ~TsneBackend();
    TsneBackend(const TsneBackend&) = delete;
    TsneBackend& operator=(const TsneBackend&) = delete;

    // Chooses a backend for the requested code and stores it as setType() does. The best
    // backend (code 1, and "Best" or a cancelled choice in the dialog, or a question nobody can
    // answer) is the CPU on a software OpenGL renderer.
    void selectType(int32_t requested);
    // The best backend this process has: compute shaders, else rasterisation, else the CPU; the
    // CPU on a software renderer.
    static int32_t bestType();
    // Stores a backend without asking. A GPU backend whose context cannot be created is replaced
    // by the CPU, with a warning.
    void setType(int32_t code);
    // A GPU backend that cannot be set up (no OpenGL functions, a shader that fails) falls back to
    // the CPU, says so, and initialises that instead.
    void initialize(const SparseMatrix& P, TsneEmbedding* embedding,
                    const TsneParameters& parameters);
    void iterate(double multiplier = 1.0);

    int32_t type() const { return m_type; }
    bool isInitialized() const { return m_initialized; }
    // The analysis writes the Barnes-Hut theta here after initialize() when the type is Cpu.
    TsneCpuGradientDescent& cpuGradientDescent() { return m_cpu; }
    TsneGpuGradientDescent& gpuGradientDescent() { return m_gpu; }
    OffscreenBuffer* offscreenBuffer() const { return m_offscreen.get(); }

private:
    int32_t askUser() const;
    void useCpu();

    TsneGpuGradientDescent m_gpu;
    TsneCpuGradientDescent m_cpu;
    // Declared after the descents, so destroyed first: its context takes the GPU objects along.
    std::unique_ptr<OffscreenBuffer> m_offscreen;
    int32_t m_type = Cpu;
    bool m_initialized = false;
};
