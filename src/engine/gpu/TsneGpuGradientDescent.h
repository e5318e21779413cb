#pragma once
// t-SNE gradient descent on the GPU: the CPU descent's symmetrisation, exaggeration schedule,
// random layout and iteration checks, with each step handed to the compute-shader variant
// (OpenGL 4.3) or the rasterisation variant (OpenGL 3.3). Needs the backend's context current.
#include "engine/gpu/GpuTsneCompute.h"
#include "engine/gpu/GpuTsneRaster.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneParameters.h"

#include <cstdint>

class AlgorithmLogger;
struct TsneEmbedding;

class TsneGpuGradientDescent
{
public:
    enum Mode : int32_t { Rasterization = 0, ComputeShaders = 1, Automatic = 2 };

    void initialize(const SparseMatrix& P, TsneEmbedding* embedding,
                    const TsneParameters& parameters);
    void iterate(double multiplier = 1.0);
    void computeStep(double multiplier);
    // Automatic resolves to compute shaders with OpenGL 4.3, else rasterisation with OpenGL 3.3.
    void setMode(int32_t mode);

    SparseMatrix symmetrizedMatrix;
    TsneEmbedding* embedding = nullptr;
    std::vector<float>* coordinates = nullptr;
    bool initialized = false;
    double finalExaggeration = 1.0;
    GpuTsneCompute computeVariant;
    int32_t mode = Automatic;
    GpuTsneRaster rasterVariant;
    TsneParameters parameters;
    uint32_t iteration = 0;
    AlgorithmLogger* logger = nullptr;
};
