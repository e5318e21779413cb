/*
 * Gives a test a current OpenGL context and fills the embedding and a ring-shaped affinity matrix
 * from plain positions.
 */
#include "GpuVariantFixture.h"

void GpuVariantGLTest::SetUp()
{
    ASSERT_TRUE(gl.create());
    ASSERT_GE(gl.version(), m_minimumVersion);
    guard = std::make_unique<GLContextGuard>(&gl.context, &gl.surface);
    ASSERT_TRUE(guard->isCurrent());
}

void GpuVariantGLTest::TearDown()
{
    guard.reset();
}

void GpuVariantGLTest::setPositions(const std::vector<float>& positions, int neighbours)
{
    const uint32_t n = uint32_t(positions.size() / 2);
    embedding.resize(2, n, 0.f);
    embedding.coordinates = positions;
    descent.symmetrizedMatrix.clear();
    descent.symmetrizedMatrix.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        for (int k = 1; k <= neighbours; ++k) {
            // The ring wraps: with 5 points and 2 neighbours, point 4 links to 0 and 1.
            const uint32_t j = (i + k) % n;
            // With more than 2 * neighbours points, a row's entries sum to 1.
            descent.symmetrizedMatrix.rows[i][j] = 0.5f / neighbours;
            descent.symmetrizedMatrix.rows[j][i] = 0.5f / neighbours;
        }
}
