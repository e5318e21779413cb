/*
 * Runs the t-SNE descent in compute shaders, with positions, neighbours and optimiser state in
 * storage buffers. initialize() flattens the sparse matrix, builds the programs and allocates the
 * objects. Each computeGradient() measures the bounds, draws the points into a stencil, evaluates
 * a repulsion field on a grid, samples it at the points, then runs the forces, update and centring
 * passes and copies the positions back. Passes hand data on through numbered bindings, with a
 * memory barrier after each one. Setup and steps need the same OpenGL 4.3 context current.
 */
#include "engine/gpu/GpuTsneCompute.h"

#include "engine/gl/CurrentOpenGLFunctions.h"
#include "engine/gl/EngineResources.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/util/ErrorMessageException.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Storage buffers are never empty, so that every binding is valid even for a set without entries.
GLsizeiptr bufferBytes(size_t bytes)
{
    return static_cast<GLsizeiptr>(std::max<size_t>(bytes, 16));
}

// Gives the side of a square dispatch with at least the requested number of groups, because one
// dimension alone could exceed the driver's group limit. Adding 1 before truncating rounds up:
// 1000 groups give 32.6, hence 32 x 32 = 1024. An exact square overshoots, 1024 giving 33 x 33 =
// 1089, so the shaders have to cope with surplus groups.
uint32_t squareDispatch(double groups)
{
    return static_cast<uint32_t>(std::sqrt(groups) + 1.0);
}

// Makes shader writes visible both to the next shader and to glGetBufferSubData.
const GLbitfield kStorageWrites = GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT;

} // namespace

QOpenGLFunctions_4_3_Core* GpuTsneCompute::functions() const
{
    return currentOpenGLFunctions<QOpenGLFunctions_4_3_Core>(
        "OpenGL 4.3 is not available for compute-shader t-SNE");
}

// Brings the object back to its empty state. It also serves a half-finished initialize(), because
// OpenGL ignores zero names when deleting and unbuilt programs have no name to delete.
void GpuTsneCompute::releaseObjects()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (m_context && m_context == current) {
        QOpenGLFunctions_4_3_Core* f = functions();
        for (ShaderProgram* program :
             {&interpolationProgram, &forcesProgram, &updateProgram, &boundsProgram,
              &centringProgram, &fieldProgram, &stencilProgram})
            program->destroy();
        f->glDeleteBuffers(BufferCount, buffers);
        f->glDeleteTextures(1, &fieldTexture);
        f->glDeleteTextures(1, &stencilTexture);
        f->glDeleteFramebuffers(1, &stencilFramebuffer);
        f->glDeleteVertexArrays(1, &vertexArray);
    }
    // Objects of a context that is gone (or not current) are only forgotten: their names may
    // already stand for other objects.
    for (ShaderProgram* program :
         {&interpolationProgram, &forcesProgram, &updateProgram, &boundsProgram, &centringProgram,
          &fieldProgram, &stencilProgram})
        *program = ShaderProgram();
    std::fill(std::begin(buffers), std::end(buffers), 0u);
    fieldTexture = stencilTexture = stencilFramebuffer = vertexArray = 0;
    m_context = nullptr;
    // From here on computeFieldAtPoints() throws until an initialize() has succeeded.
    field.initialized = false;
}

void GpuTsneCompute::buildPrograms()
{
    buildEngineProgram(fieldProgram, {{ShaderProgram::Compute, "tsneField_compute.glsl"}});
    buildEngineProgram(stencilProgram, {{ShaderProgram::Vertex, "tsneStencil_vertex.glsl"},
                                        {ShaderProgram::Fragment, "tsneStencil_fragment.glsl"}});
    const std::pair<ShaderProgram*, const char*> computePrograms[] = {
        {&interpolationProgram, "tsneInterpolation_compute.glsl"},
        {&forcesProgram, "tsneForces_compute.glsl"},
        {&updateProgram, "tsneUpdate_compute.glsl"},
        {&boundsProgram, "tsneBounds_compute.glsl"},
        {&centringProgram, "tsneCentring_compute.glsl"},
    };
    for (const auto& [program, file] : computePrograms)
        buildEngineProgram(*program, {{ShaderProgram::Compute, file}});
}

void GpuTsneCompute::initialize(TsneEmbedding* embedding, const TsneParameters& params,
                                const SparseMatrix& symmetrized)
{
    // Fetched first, so that without OpenGL 4.3 this throws before the objects of an earlier run
    // are touched.
    QOpenGLFunctions_4_3_Core* f = functions();
    releaseObjects();
    if (embedding->dimensions != 2)
        throw ErrorMessageException("The GPU t-SNE embeds in two dimensions only");

    parameters = params;
    const SparseMatrix& S = symmetrized;
    const uint32_t n = static_cast<uint32_t>(S.rows.size());
    m_pointCount = n;

    std::vector<uint32_t> neighbours;
    std::vector<float> probabilities;
    std::vector<int32_t> index;
    index.reserve(2 * size_t(n));
    for (const SparseRow& row : S.rows) {
        // Each point takes two numbers, the start of its neighbours and their count, so point i is
        // found at 2i. Rows of 3, 0 and 2 entries give 0, 3, 3, 0, 3, 2; an empty row keeps its
        // pair.
        index.push_back(static_cast<int32_t>(neighbours.size()));
        for (const auto& entry : row.entries) {
            neighbours.push_back(entry.first);
            probabilities.push_back(entry.second);
        }
        index.push_back(static_cast<int32_t>(row.entries.size()));
    }

    std::vector<float> box;
    embedding->computeBounds(box, 0.f, false);
    // bounds is ordered min x, min y, max x, max y, whereas box lists both x limits before the y
    // limits: a box of -1, 1, -2, 2 becomes -1, -2, 1, 2.
    bounds[0] = box[0];
    bounds[1] = box[2];
    bounds[2] = box[1];
    bounds[3] = box[3];

    // Recorded before the programs are built, so that releaseObjects() can delete those already
    // finished when a later one fails.
    m_context = QOpenGLContext::currentContext();
    f->glClearColor(0.f, 0.f, 0.f, 0.f);
    try {
        buildPrograms();
    } catch (const ErrorMessageException&) {
        // Whoever chose this backend reports the log and falls back to the CPU.
        releaseObjects();
        throw;
    }
    // A program keeps its uniform values, and the point count is fixed until the next
    // initialize(), so these three programs receive it once.
    fieldProgram.bind();
    fieldProgram.setUniform("num_points", n);
    interpolationProgram.bind();
    interpolationProgram.setUniform("num_points", n);
    forcesProgram.bind();
    forcesProgram.setUniform("num_points", n);

    f->glGenTextures(1, &fieldTexture);
    f->glBindTexture(GL_TEXTURE_2D, fieldTexture);
    // Linear filtering blends the field between texel centres. It also has to be set because the
    // default minification filter expects mipmaps, without which the texture is incomplete.
    // Clamping keeps samples at the rim from wrapping to the opposite side.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glGenTextures(1, &stencilTexture);
    f->glBindTexture(GL_TEXTURE_2D, stencilTexture);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A single texel gives the framebuffer attachment below some storage; each step re-allocates
    // it at the field size.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glGenFramebuffers(1, &stencilFramebuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, stencilFramebuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, stencilTexture,
                              0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    f->glDrawBuffers(1, &drawBuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);

    f->glGenBuffers(BufferCount, buffers);
    auto allocate = [&](Buffer buffer, size_t bytes, const void* data) {
        f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[buffer]);
        // An empty data set still gets a 16-byte buffer, and the null pointer keeps OpenGL from
        // reading those bytes out of an empty vector.
        f->glBufferData(GL_SHADER_STORAGE_BUFFER, bufferBytes(bytes), bytes ? data : nullptr,
                        GL_DYNAMIC_DRAW);
    };
    // One value per coordinate: previous updates start at 0, so the first step carries no
    // momentum, and gains start at the neutral 1.
    const std::vector<float> zeros(2 * size_t(n), 0.f);
    const std::vector<float> ones(2 * size_t(n), 1.f);
    // Left unfilled here, because computeFieldAtPoints() uploads the layout at iteration 0.
    allocate(PositionsBuffer, 2 * sizeof(float) * n, nullptr);
    allocate(ValuesBuffer, 4 * sizeof(float) * n, nullptr);
    allocate(SumBuffer, sizeof(float), nullptr);
    allocate(NeighboursBuffer, sizeof(uint32_t) * neighbours.size(), neighbours.data());
    allocate(ProbabilitiesBuffer, sizeof(float) * probabilities.size(), probabilities.data());
    allocate(IndexBuffer, sizeof(int32_t) * index.size(), index.data());
    allocate(GradientsBuffer, 2 * sizeof(float) * n, nullptr);
    allocate(PreviousUpdatesBuffer, sizeof(float) * zeros.size(), zeros.data());
    allocate(GainsBuffer, sizeof(float) * ones.size(), ones.data());
    allocate(BoundsBuffer, 4 * sizeof(float), nullptr);
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    // The stencil pass draws the positions buffer as vertices.
    f->glGenVertexArrays(1, &vertexArray);
    f->glBindVertexArray(vertexArray);
    f->glBindBuffer(GL_ARRAY_BUFFER, buffers[PositionsBuffer]);
    f->glEnableVertexAttribArray(0);
    // The vertex array remembers the buffer bound at this call, so unbinding GL_ARRAY_BUFFER
    // afterwards does not detach the positions.
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    f->glBindVertexArray(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);

    // OpenGL holds an error flag until it is read, so this one check covers the allocations above,
    // including a buffer that found no memory.
    const GLenum error = f->glGetError();
    if (error != GL_NO_ERROR) {
        releaseObjects();
        throw ErrorMessageException("OpenGL error " + std::to_string(error) +
                                    " while setting up the compute-shader t-SNE");
    }
    field.initialized = true;
}

// Refreshes BoundsBuffer from PositionsBuffer. It runs twice per step because the update moves the
// points: with padding before the field is laid out, and without it before centring.
void GpuTsneCompute::boundsPass(float padding)
{
    QOpenGLFunctions_4_3_Core* f = functions();
    boundsProgram.bind();
    boundsProgram.setUniform("num_points", m_pointCount);
    boundsProgram.setUniform("padding", padding);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[PositionsBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[BoundsBuffer]);
    f->glDispatchCompute(1, 1, 1);
    f->glMemoryBarrier(kStorageWrites);
}

// Leaves the sampled field in ValuesBuffer for the forces pass and returns the normalisation sum.
// On the way it also renews bounds and fieldSize.
float GpuTsneCompute::computeFieldAtPoints(const TsneEmbedding* embedding, float iteration)
{
    if (!field.initialized)
        throw ErrorMessageException("The compute-shader t-SNE is not initialised");
    QOpenGLFunctions_4_3_Core* f = functions();
    const uint32_t n = m_pointCount;

    // Afterwards the positions live on the GPU; an initial layout written by the caller between
    // initialisation and the first step is what gets uploaded.
    if (iteration < 0.5f) {
        // Later steps skip this upload, so coordinates the caller changes after the first step
        // have no effect and are overwritten by the readback in computeGradient().
        f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[PositionsBuffer]);
        f->glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 2 * sizeof(float) * n,
                           embedding->coordinates.data());
        f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        f->glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }

    boundsPass(0.1f);
    float box[4];
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[BoundsBuffer]);
    // The textures are sized on the CPU, so the extent has to come back here, and the call waits
    // until the GPU has finished the bounds pass.
    f->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(box), box);
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    std::copy(std::begin(box), std::end(box), bounds);

    // With the default scaling of 2 texels per unit, 1000 points over 100 x 60 units get 200 x 120
    // texels. Over 300 x 300 units they would need 600 x 600 = 360000, above the budget of 65536,
    // so both sides shrink by sqrt(65536 / 360000), about 0.43, to roughly 256 x 256.
    fieldSize = field.fieldSize(bounds[2] - bounds[0], bounds[3] - bounds[1], n);
    const GLsizei width = static_cast<GLsizei>(fieldSize.width);
    const GLsizei height = static_cast<GLsizei>(fieldSize.height);

    // Stencil: the texels that bilinear sampling at some point will read.
    f->glBindTexture(GL_TEXTURE_2D, stencilTexture);
    // The storage is replaced under the same texture name, so the framebuffer attachment made in
    // initialize() stays in place at the new size.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // The viewport has to match the grid, so that one stencil pixel stands for one field texel.
    f->glViewport(0, 0, width, height);
    f->glBindFramebuffer(GL_FRAMEBUFFER, stencilFramebuffer);
    f->glDisable(GL_BLEND);
    f->glClear(GL_COLOR_BUFFER_BIT); // a re-allocated texture holds undefined texels
    stencilProgram.bind();
    stencilProgram.setUniform("bounds", bounds[0], bounds[1], bounds[2], bounds[3]);
    f->glBindVertexArray(vertexArray);
    // Bilinear sampling blends 2 x 2 texels, all within one texel of the one holding the point, so
    // a mark 3 pixels wide covers them wherever in its texel the point lies.
    f->glPointSize(3.f);
    f->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
    f->glBindVertexArray(0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // Field at the marked texels.
    f->glBindTexture(GL_TEXTURE_2D, fieldTexture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    fieldProgram.bind();
    fieldProgram.setUniform("size", fieldSize.width, fieldSize.height);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[PositionsBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[BoundsBuffer]);
    f->glBindImageTexture(0, fieldTexture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    f->glBindImageTexture(1, stencilTexture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    f->glDispatchCompute(fieldSize.width, fieldSize.height, 1);
    // The next pass samples the field as a texture, so the image writes need the texture fetch
    // barrier and not the image access one.
    f->glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);

    // Field values at the points and the normalisation.
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, fieldTexture);
    interpolationProgram.bind();
    // The value is the texture unit selected above. Samplers are set with glUniform1i, which the
    // int32_t overload calls.
    interpolationProgram.setUniform("fields", int32_t(0));
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[PositionsBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[ValuesBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, buffers[SumBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, buffers[BoundsBuffer]);
    f->glDispatchCompute(1, 1, 1);
    f->glMemoryBarrier(kStorageWrites);

    float sumQ = 0.f;
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[SumBuffer]);
    // Read back because computeGradient() branches on a zero sum and passes the value on as a
    // uniform.
    f->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(float), &sumQ);
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return sumQ;
}

// Takes one whole descent step. The result stays in PositionsBuffer, where the next step
// continues, and is copied to embedding. A run has to begin with iteration 0, the only time the
// caller's layout is uploaded.
void GpuTsneCompute::computeGradient(TsneEmbedding* embedding, float exaggeration, float iteration,
                                     float multiplier)
{
    const uint32_t n = m_pointCount;
    if (n == 0)
        return;
    const float sumQ = computeFieldAtPoints(embedding, iteration);
    // A single point has nothing to move by. Points so far apart that no one's field reaches
    // another (sum_Q 0) are pulled together by the attraction alone until the fields overlap
    // again; ending the step there would leave them where they are for good.
    if (sumQ == 0.f && n == 1)
        return;
    QOpenGLFunctions_4_3_Core* f = functions();

    forcesProgram.bind();
    forcesProgram.setUniform("exaggeration", exaggeration);
    forcesProgram.setUniform("sum_Q", sumQ);
    // Cleared when sum_Q is 0, so that the shader can leave out the term normalised by it.
    forcesProgram.setUniform("repulsion", int32_t(sumQ != 0.f));
    // The place in this array is the binding number, from PositionsBuffer at 0 to GradientsBuffer
    // at 5, and must agree with the bindings the shader declares.
    const Buffer forceInputs[] = {PositionsBuffer, NeighboursBuffer, ProbabilitiesBuffer,
                                  IndexBuffer,     ValuesBuffer,     GradientsBuffer};
    for (GLuint binding = 0; binding < 6; ++binding)
        f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffers[forceInputs[binding]]);
    // Asks for one group per point: 5000 points give 71 x 71 = 5041 groups.
    const uint32_t forceGroups = squareDispatch(n);
    f->glDispatchCompute(forceGroups, forceGroups, 1);
    f->glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    updateProgram.bind();
    updateProgram.setUniform("num_points", n);
    updateProgram.setUniform("eta", static_cast<float>(parameters.learningRate));
    updateProgram.setUniform("minGain", static_cast<float>(parameters.minimumGain));
    updateProgram.setUniform("iter", iteration);
    updateProgram.setUniform("mom_iter", static_cast<float>(parameters.momentumSwitchIteration));
    updateProgram.setUniform("mom", static_cast<float>(parameters.momentum));
    updateProgram.setUniform("final_mom", static_cast<float>(parameters.finalMomentum));
    updateProgram.setUniform("mult", multiplier);
    const Buffer updateInputs[] = {PositionsBuffer, GradientsBuffer, PreviousUpdatesBuffer,
                                   GainsBuffer};
    for (GLuint binding = 0; binding < 4; ++binding)
        f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffers[updateInputs[binding]]);
    // Counts coordinates, two per point, in blocks of 64: 5000 points give floor(156.25) + 1 = 157
    // groups, dispatched as 13 x 13 = 169.
    const uint32_t updateGroups = squareDispatch(std::floor(2.0 * n / 64.0) + 1.0);
    f->glDispatchCompute(updateGroups, updateGroups, 1);
    f->glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    boundsPass(0.f);

    centringProgram.bind();
    centringProgram.setUniform("num_points", n);
    // The same threshold and diameter as in TsneCpuGradientDescent::updateEmbedding(), so both
    // descents treat a small embedding alike during early exaggeration. Without scaling the
    // diameter is not set, as it has no use then.
    if (exaggeration > 1.2f) {
        centringProgram.setUniform("scale", int32_t(1));
        centringProgram.setUniform("diameter", 0.1f);
    } else {
        centringProgram.setUniform("scale", int32_t(0));
    }
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[PositionsBuffer]);
    f->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[BoundsBuffer]);
    // Here a block is 128 points: 5000 points give 39 + 1 = 40 groups, dispatched as 7 x 7 = 49.
    const uint32_t centringGroups = squareDispatch(std::floor(n / 128.0) + 1.0);
    f->glDispatchCompute(centringGroups, centringGroups, 1);
    // The positions are read next by the copy below, then by shaders and, in the stencil pass of
    // the following step, as vertices, which is what the vertex attribute bit is for.
    f->glMemoryBarrier(kStorageWrites | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);

    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[PositionsBuffer]);
    // Writes 2n floats straight into the vector, so the embedding must still hold at least as many
    // points as at initialize().
    f->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 2 * sizeof(float) * n,
                          embedding->coordinates.data());
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

// Copies the first floatCount floats of a buffer to the CPU. Asking for more than the buffer holds
// is an OpenGL error that copies nothing, and the result then stays all zeros.
std::vector<float> GpuTsneCompute::readBuffer(Buffer buffer, size_t floatCount) const
{
    QOpenGLFunctions_4_3_Core* f = functions();
    std::vector<float> values(floatCount);
    // The forces and update passes issue only the shader storage barrier, so the readback needs
    // this one to be sure of seeing their writes.
    f->glMemoryBarrier(kStorageWrites);
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[buffer]);
    f->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                          static_cast<GLsizeiptr>(floatCount * sizeof(float)), values.data());
    f->glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return values;
}
