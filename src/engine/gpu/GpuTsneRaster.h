#pragma once
// The OpenGL 3.3 variant of the GPU gradient descent: the repulsive field is splatted as one
// kernel quad per point with additive blending and sampled at the points by a second draw; the
// gradient and the update run on the CPU. Its OpenGL objects belong to the context that is current
// during initialize().
#include "engine/gl/ShaderProgram.h"
#include "engine/gpu/GpuFieldSettings.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneParameters.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;
struct TsneEmbedding;
class SparseMatrix;

class GpuTsneRaster
{
public:
    // Embedding units covered by the kernel on each side of a point.
    static constexpr float kKernelSupport = 6.5f;
    static constexpr int kKernelRadius = 32; // texels; the kernel texture is 65 x 65

    // Throws ErrorMessageException (a shader failure among them) when the set-up cannot be
    // completed.
    void initialize(TsneEmbedding* embedding, const TsneParameters& parameters,
                    const SparseMatrix& symmetrized);
    // One whole step: field on the GPU, gradient and update on the CPU.
    void computeGradient(TsneEmbedding* embedding, float exaggeration, float iteration,
                         float multiplier);

    // The first passes of a step: padded bounds, the splatted field and its values at the points
    // (interpolatedFields, four floats per point). Returns sum_Q.
    float computeFieldAtPoints(const TsneEmbedding* embedding);

    // The kernel texture's texels: (q, q^2 x, q^2 y, 0) per offset (x, y) of the support.
    static std::vector<float> kernelTexels();

    GpuFieldSettings field;
    uint32_t interpolationFramebuffer = 0;
    uint32_t interpolationTexture = 0;
    ShaderProgram interpolationProgram;
    uint32_t pointVertexArray = 0;
    uint32_t positionBuffer = 0;
    std::vector<double> gradient;
    std::vector<double> update;
    std::vector<double> gains;
    std::vector<float> interpolatedFields;
    const SparseMatrix* symmetrizedMatrix = nullptr;

    ShaderProgram splatProgram;
    uint32_t fieldTexture = 0;
    uint32_t kernelTexture = 0;
    uint32_t fieldFramebuffer = 0;
    uint32_t quadVertexArray = 0;
    uint32_t quadBuffer = 0;
    float viewMatrix[16] = {};

    float bounds[4] = {}; // minimum x, minimum y, maximum x, maximum y
    GpuFieldSize fieldSize;
    TsneParameters parameters;
    float kernelSupport = kKernelSupport;

private:
    QOpenGLFunctions_3_3_Core* functions() const;
    void releaseObjects();
    void buildPrograms();
    void computeCpuGradient(const TsneEmbedding* embedding, float exaggeration, float sumQ);
    void updateEmbedding(TsneEmbedding* embedding, float exaggeration, float iteration,
                         float multiplier);

    QPointer<QOpenGLContext> m_context;
};
