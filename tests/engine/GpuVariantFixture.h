#pragma once
// Shared set-up of the GPU variant tests: a current OpenGL context of at least a given version,
// and the embedding plus symmetrised matrix a variant is initialised from.
#include "GLContextFixture.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/gpu/TsneGpuGradientDescent.h"
#include "engine/tsne/TsneParameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class GpuVariantGLTest : public ::testing::Test
{
protected:
    // `minimumVersion` as major * 10 + minor.
    explicit GpuVariantGLTest(int minimumVersion) : m_minimumVersion(minimumVersion) {}

    void SetUp() override;
    void TearDown() override;

    // The embedding takes the given positions; `neighbours` links each point to the next ones.
    void setPositions(const std::vector<float>& positions, int neighbours);

    TestGLContext gl;
    std::unique_ptr<GLContextGuard> guard;
    TsneEmbedding embedding;
    TsneParameters parameters;
    TsneGpuGradientDescent descent;

private:
    int m_minimumVersion;
};
