#pragma once
// The OpenGL 4.3 variant of the GPU gradient descent: every pass of a step (bounds, field,
// interpolation, forces, update, centring) runs in compute shaders on shader storage buffers.
// Its OpenGL objects belong to the context that is current during initialize().
#include "engine/gpu/GpuFieldSettings.h"
#include "engine/gl/ShaderProgram.h"
#include "engine/tsne/TsneParameters.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
struct TsneEmbedding;
class SparseMatrix;

class GpuTsneCompute
{
public:
    enum Buffer : int {
        PositionsBuffer,
        ValuesBuffer,
        SumBuffer,
        NeighboursBuffer,
        ProbabilitiesBuffer,
        IndexBuffer,
        GradientsBuffer,
        PreviousUpdatesBuffer,
        GainsBuffer,
        BoundsBuffer,
        BufferCount
    };

    // Builds the programs and buffers from the symmetrised joint probabilities. Throws
    // ErrorMessageException (a shader failure among them) when the set-up cannot be completed.
    void initialize(TsneEmbedding* embedding, const TsneParameters& parameters,
                    const SparseMatrix& symmetrized);
    // One whole step, gradient and update, on the GPU; the embedding receives the new positions.
    void computeGradient(TsneEmbedding* embedding, float exaggeration, float iteration,
                         float multiplier);

    // The first passes of a step: the padded bounds, the field and its values at the points
    // (values buffer). Returns the normalisation sum_Q. The field's size is left in fieldSize.
    float computeFieldAtPoints(const TsneEmbedding* embedding, float iteration);
    // Reads N four-float values back from a storage buffer (tests and diagnostics).
    std::vector<float> readBuffer(Buffer buffer, size_t floatCount) const;

    GpuFieldSettings field;
    ShaderProgram interpolationProgram;
    ShaderProgram forcesProgram;
    ShaderProgram updateProgram;
    ShaderProgram boundsProgram;
    ShaderProgram centringProgram;
    ShaderProgram fieldProgram;
    ShaderProgram stencilProgram;
    uint32_t buffers[BufferCount] = {};
    uint32_t fieldTexture = 0;
    uint32_t stencilTexture = 0;
    uint32_t stencilFramebuffer = 0;
    uint32_t vertexArray = 0;
    float bounds[4] = {}; // minimum x, minimum y, maximum x, maximum y
    GpuFieldSize fieldSize;
    TsneParameters parameters;

private:
    QOpenGLFunctions_4_3_Core* functions() const;
    void releaseObjects();
    void buildPrograms();
    void boundsPass(float padding);

    QPointer<QOpenGLContext> m_context;
    uint32_t m_pointCount = 0;
};
