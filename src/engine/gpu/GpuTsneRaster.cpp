/*
 * Runs one t-SNE descent step by adding up a kernel image around each point into a floating-point
 * texture, reading the sum back at the points, and finishing the arithmetic in ordinary loops.
 * Set-up must succeed first, because the field pass throws until the initialized flag is set.
 * Within a step the field pass fills interpolatedFields and yields sum_Q, the gradient pass
 * combines both with the sparse attraction, and the update pass moves the coordinates. The
 * gradient, update and gains vectors carry over from step to step, so the outcome of a step
 * depends on those before it.
 */
#include "engine/gpu/GpuTsneRaster.h"

#include "engine/gl/CurrentOpenGLFunctions.h"
#include "engine/gl/EngineResources.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/util/ErrorMessageException.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Gives -1, 0 or 1. Zero is a sign of its own, which matters to the gain rule in updateEmbedding:
// a zero compared with a non-zero value counts as a difference.
int signOf(double value)
{
    return (value > 0.0) - (value < 0.0);
}

// Rounds to single precision but keeps the double type, so values stored between steps carry float
// rounding while the expressions that use them are evaluated in double.
double toSingle(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

} // namespace

QOpenGLFunctions_3_3_Core* GpuTsneRaster::functions() const
{
    return currentOpenGLFunctions<QOpenGLFunctions_3_3_Core>(
        "OpenGL 3.3 is not available for rasterised t-SNE");
}

std::vector<float> GpuTsneRaster::kernelTexels()
{
    const int side = 2 * kKernelRadius + 1;
    std::vector<float> texels(size_t(side) * side * 4, 0.f);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const float x = float(c - kKernelRadius) / kKernelRadius * kKernelSupport;
            const float y = float(r - kKernelRadius) / kKernelRadius * kKernelSupport;
            const float q = 1.f / (1.f + x * x + y * y);
            float* texel = &texels[(size_t(r) * side + c) * 4];
            texel[0] = q;
            texel[1] = q * q * x;
            texel[2] = q * q * y;
        }
    }
    return texels;
}

// Can be called in any state, including before the first set-up and half way through a failed one:
// OpenGL ignores the name 0 when deleting, and all names are zeroed afterwards, so a second call
// deletes nothing twice.
void GpuTsneRaster::releaseObjects()
{
    // Names are meaningful only in the context that created them, so deletion needs that very
    // context to be current. The QPointer turns null when the context is destroyed, which also
    // skips this block.
    if (m_context && m_context == QOpenGLContext::currentContext()) {
        QOpenGLFunctions_3_3_Core* f = functions();
        splatProgram.destroy();
        interpolationProgram.destroy();
        const GLuint textures[] = {interpolationTexture, fieldTexture, kernelTexture};
        f->glDeleteTextures(3, textures);
        const GLuint framebuffers[] = {interpolationFramebuffer, fieldFramebuffer};
        f->glDeleteFramebuffers(2, framebuffers);
        const GLuint arrays[] = {pointVertexArray, quadVertexArray};
        f->glDeleteVertexArrays(2, arrays);
        const GLuint buffers[] = {positionBuffer, quadBuffer};
        f->glDeleteBuffers(2, buffers);
    }
    // Names of a context that is gone may already stand for other objects: only forget them.
    splatProgram = ShaderProgram();
    interpolationProgram = ShaderProgram();
    interpolationTexture = fieldTexture = kernelTexture = 0;
    interpolationFramebuffer = fieldFramebuffer = 0;
    pointVertexArray = quadVertexArray = positionBuffer = quadBuffer = 0;
    m_context = nullptr;
    // Clearing the flag makes computeFieldAtPoints refuse to run until a later initialize()
    // completes.
    field.initialized = false;
}

void GpuTsneRaster::buildPrograms()
{
    buildEngineProgram(splatProgram, {{ShaderProgram::Vertex, "tsneSplat_vertex.glsl"},
                                      {ShaderProgram::Fragment, "tsneSplat_fragment.glsl"}});
    buildEngineProgram(interpolationProgram,
                       {{ShaderProgram::Vertex, "tsneRasterInterpolation_vertex.glsl"},
                        {ShaderProgram::Fragment, "tsneRasterInterpolation_fragment.glsl"}});
}

// Releases the previous run before checking anything, so a call that throws leaves the object
// uninitialised rather than still holding the old run.
void GpuTsneRaster::initialize(TsneEmbedding* embedding, const TsneParameters& params,
                               const SparseMatrix& symmetrized)
{
    QOpenGLFunctions_3_3_Core* f = functions();
    releaseObjects();
    if (embedding->dimensions != 2)
        throw ErrorMessageException("The GPU t-SNE embeds in two dimensions only");

    parameters = params;
    // Only the address is kept, and computeCpuGradient reads through it at each step, so the
    // matrix must outlive the run.
    symmetrizedMatrix = &symmetrized;
    const size_t n = embedding->pointCount;
    const size_t values = n * embedding->dimensions;
    // A new run starts afresh, whatever an earlier run of the same size left.
    gradient.assign(values, 0.0);
    update.assign(values, 0.0);
    // Gains are multipliers on the learning rate, hence the neutral start of 1, while the zero
    // updates mean there is no momentum at first.
    gains.assign(values, 1.0);
    interpolatedFields.resize(n * 4);

    std::vector<float> box;
    embedding->computeBounds(box, 0.f, false);
    // The box comes as minimum x, maximum x, minimum y, maximum y, and is reordered here to both
    // minima followed by both maxima. These values hold until the first field pass replaces them
    // with padded ones.
    bounds[0] = box[0];
    bounds[1] = box[2];
    bounds[2] = box[1];
    bounds[3] = box[3];
    kernelSupport = kKernelSupport;

    // Must come after releaseObjects(), which clears it, and before the first object is created,
    // so that the failure paths below can delete what already exists.
    m_context = QOpenGLContext::currentContext();
    f->glClearColor(0.f, 0.f, 0.f, 0.f);
    f->glGenVertexArrays(1, &pointVertexArray);
    f->glGenBuffers(1, &positionBuffer);
    f->glBindVertexArray(pointVertexArray);
    f->glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    // Reserves two 4-byte floats per point without data; the coordinates are uploaded at the start
    // of each field pass.
    f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 8), nullptr, GL_STREAM_DRAW);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    f->glBindVertexArray(0);

    f->glEnable(GL_BLEND);
    // Source and destination both have weight one, so overlapping kernels sum up in the field
    // instead of replacing each other.
    f->glBlendFunc(GL_ONE, GL_ONE);
    try {
        buildPrograms();
    } catch (const ErrorMessageException&) {
        // Whoever chose this backend reports the log and falls back to the CPU.
        releaseObjects();
        throw;
    }

    // Creates a 1 x 1 placeholder whose storage is replaced later under the same name, so a
    // framebuffer attachment made now stays valid. The filter is set explicitly because the
    // default minifying filter expects mipmaps, and there are none. The texture is left bound,
    // which the kernel upload below relies on.
    auto makeFloatTexture = [&](GLuint& texture, GLint filter, bool clamp) {
        f->glGenTextures(1, &texture);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        if (clamp) {
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    };
    auto makeFramebuffer = [&](GLuint& framebuffer, GLuint texture) {
        f->glGenFramebuffers(1, &framebuffer);
        f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
        f->glDrawBuffers(1, &drawBuffer);
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };

    makeFloatTexture(fieldTexture, GL_LINEAR, true);
    makeFramebuffer(fieldFramebuffer, fieldTexture);

    makeFloatTexture(kernelTexture, GL_LINEAR, false);
    const std::vector<float> kernel = kernelTexels();
    const GLsizei side = 2 * kKernelRadius + 1;
    // Goes to kernelTexture, still bound by the helper just called, and replaces its placeholder
    // storage.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT, kernel.data());
    f->glBindTexture(GL_TEXTURE_2D, 0);

    // Corner x, corner y, texture s, texture t.
    const float quad[] = {-1.f, -1.f, 0.f, 0.f, 1.f, -1.f, 1.f, 0.f,
                          -1.f, 1.f,  0.f, 1.f, 1.f, 1.f,  1.f, 1.f};
    f->glGenVertexArrays(1, &quadVertexArray);
    f->glGenBuffers(1, &quadBuffer);
    f->glBindVertexArray(quadVertexArray);
    f->glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // A vertex array records the buffer bound at the time of glVertexAttribPointer, so the
    // position buffer has to be bound before attribute 2 is described. Attributes 0 and 1 keep
    // reading the quad buffer.
    f->glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    f->glEnableVertexAttribArray(2);
    f->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    // Advances the position once per instance instead of once per vertex, so the four corners of a
    // quad share one point.
    f->glVertexAttribDivisor(2, 1);
    f->glBindVertexArray(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);

    interpolationProgram.bind();
    interpolationProgram.setUniform("fields", int32_t(0));
    // Nearest filtering and one texel per point keep the results of different points from mixing.
    makeFloatTexture(interpolationTexture, GL_NEAREST, true);
    makeFramebuffer(interpolationFramebuffer, interpolationTexture);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glUseProgram(0);

    const GLenum error = f->glGetError();
    if (error != GL_NO_ERROR) {
        releaseObjects();
        throw ErrorMessageException("OpenGL error " + std::to_string(error) +
                                    " while setting up the rasterised t-SNE");
    }
    // Set last, so the flag is true only when every step of the set-up went through.
    field.initialized = true;
}

float GpuTsneRaster::computeFieldAtPoints(const TsneEmbedding* embedding)
{
    if (!field.initialized)
        throw ErrorMessageException("The rasterised t-SNE is not initialised");
    QOpenGLFunctions_3_3_Core* f = functions();
    const size_t n = embedding->pointCount;
    const std::vector<float>& y = embedding->coordinates;

    f->glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 8), y.data(), GL_STREAM_DRAW);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Starts from the largest float with the limits inverted, so that the first point replaces
    // both of them.
    float lo[2] = {3.4028235e38f, 3.4028235e38f};
    float hi[2] = {-3.4028235e38f, -3.4028235e38f};
    for (size_t i = 0; i < n; ++i) {
        for (int d = 0; d < 2; ++d) {
            lo[d] = std::min(lo[d], y[2 * i + d]);
            hi[d] = std::max(hi[d], y[2 * i + d]);
        }
    }
    for (int d = 0; d < 2; ++d) {
        // Adds 5 percent of the extent on each side. Coordinates from 0 to 10 get a pad of 0.5 and
        // become -0.5 to 10.5, a range of 11.
        const float pad = 0.1f * 0.5f * (hi[d] - lo[d]);
        lo[d] -= pad;
        hi[d] += pad;
    }
    bounds[0] = lo[0];
    bounds[1] = lo[1];
    bounds[2] = hi[0];
    bounds[3] = hi[1];
    const float range[2] = {hi[0] - lo[0], hi[1] - lo[1]};

    fieldSize = field.fieldSize(range[0], range[1], static_cast<uint32_t>(n));
    const GLsizei width = static_cast<GLsizei>(fieldSize.width);
    const GLsizei height = static_cast<GLsizei>(fieldSize.height);

    // Splat one kernel quad per point into the field.
    f->glBindTexture(GL_TEXTURE_2D, fieldTexture);
    // Storage is reallocated at each step because the field's size follows the extent of the map.
    // Its contents are undefined until the clear below, and additive blending would otherwise add
    // to them.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    f->glBindFramebuffer(GL_FRAMEBUFFER, fieldFramebuffer);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glViewport(0, 0, width, height);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_ONE, GL_ONE);
    splatProgram.bind();
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, kernelTexture);
    splatProgram.setUniform("tex", int32_t(0));
    // Converts the support from embedding units to clip units, where the whole range spans 2: with
    // a range of 26, 6.5 units become 0.5.
    splatProgram.setUniform("support", 2.f * kernelSupport / range[0],
                            2.f * kernelSupport / range[1]);
    std::fill(std::begin(viewMatrix), std::end(viewMatrix), 0.f);
    // Maps the padded bounds to -1 to 1, with the translation in elements 12 and 13 as in OpenGL's
    // column-major layout. For -0.5 to 10.5 the scale is 2/11 and the shift -10/11, so 10.5 lands
    // on 21/11 - 10/11 = 1 and -0.5 on -1.
    viewMatrix[0] = 2.f / range[0];
    viewMatrix[5] = 2.f / range[1];
    viewMatrix[10] = 1.f;
    viewMatrix[12] = -(lo[0] + hi[0]) / range[0];
    viewMatrix[13] = -(lo[1] + hi[1]) / range[1];
    viewMatrix[15] = 1.f;
    splatProgram.setUniform("view_matrix", viewMatrix);
    f->glBindVertexArray(quadVertexArray);
    f->glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(n));

    // Sample the field at every point into that point's texel of a square target.
    const GLsizei side = static_cast<GLsizei>(std::ceil(std::sqrt(static_cast<double>(n))));
    // The side is rounded up so that every point finds a texel: 10 points give a 4 x 4 target with
    // 6 texels left over.
    f->glBindTexture(GL_TEXTURE_2D, interpolationTexture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT, nullptr);
    f->glBindFramebuffer(GL_FRAMEBUFFER, interpolationFramebuffer);
    // Blending is still enabled for this draw, so the target has to start at zero for a texel to
    // end up with the sampled value alone.
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glViewport(0, 0, side, side);
    // Replaces the target texture, bound for its reallocation, with the field as the sampler's
    // input; a texture must not be sampled while it is being rendered into.
    f->glBindTexture(GL_TEXTURE_2D, fieldTexture);
    interpolationProgram.bind();
    interpolationProgram.setUniform("minBounds", lo[0], lo[1]);
    interpolationProgram.setUniform("invRange", 1.f / range[0], 1.f / range[1]);
    interpolationProgram.setUniform("fboSize", uint32_t(side), uint32_t(side));
    f->glPointSize(1.f);
    f->glBindVertexArray(pointVertexArray);
    f->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
    f->glBindVertexArray(0);

    std::vector<float> texels(size_t(side) * side * 4);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Waits for the GPU to finish both draws. It reads the framebuffer bound at this moment, so it
    // has to precede the unbinding.
    f->glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, texels.data());
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glBindTexture(GL_TEXTURE_2D, 0);

    // Takes the first n texels in row order as points 0 to n - 1 and drops the unused tail of the
    // last rows.
    interpolatedFields.assign(texels.begin(), texels.begin() + static_cast<ptrdiff_t>(n * 4));
    float sumQ = 0.f;
    for (size_t i = 0; i < n; ++i) {
        interpolatedFields[4 * i + 3] = 1.f;
        // The first channel sums q over all points, the point itself included, and that own share
        // is 1. A reading of 1.75 adds 0.75; one of 0.98, possible through interpolation between
        // texels, adds 0 instead of a negative amount.
        sumQ += std::max(interpolatedFields[4 * i] - 1.f, 0.f);
    }
    return sumQ;
}

// Evaluates 4 (exaggeration * attraction - repulsion / sum_Q) per point and axis. Needs the
// interpolatedFields of the same positions and a non-zero sumQ, as it divides by it;
// computeGradient sees to both.
void GpuTsneRaster::computeCpuGradient(const TsneEmbedding* embedding, float exaggeration,
                                       float sumQ)
{
    const size_t n = embedding->pointCount;
    const std::vector<float>& y = embedding->coordinates;
    const SparseMatrix& S = *symmetrizedMatrix;
    for (size_t i = 0; i < n; ++i) {
        double attraction[2] = {0.0, 0.0};
        for (const auto& entry : S.rows[i].entries) {
            const size_t j = entry.first;
            const double dx = double(y[2 * i]) - y[2 * j];
            const double dy = double(y[2 * i + 1]) - y[2 * j + 1];
            const double q = 1.0 / (1.0 + dx * dx + dy * dy);
            // The stored value is divided by the number of points to act as a probability. With 10
            // points, a value of 0.5 and neighbours one unit apart on x, q is 0.5 and w is 0.025,
            // so this pair adds 0.025 to the x attraction.
            const double w = double(entry.second) * q / double(n);
            attraction[0] += w * dx;
            attraction[1] += w * dy;
        }
        const float* F = &interpolatedFields[4 * i];
        // The field's second and third channels hold the sums of q^2 x and q^2 y, already the
        // repulsion numerators, and only the division by sum_Q remains. Exaggeration strengthens
        // the attraction alone.
        gradient[2 * i] = toSingle(4.0 * (exaggeration * attraction[0] - double(F[1]) / sumQ));
        gradient[2 * i + 1] = toSingle(4.0 * (exaggeration * attraction[1] - double(F[2]) / sumQ));
    }
}

void GpuTsneRaster::updateEmbedding(TsneEmbedding* embedding, float exaggeration, float iteration,
                                    float multiplier)
{
    std::vector<float>& y = embedding->coordinates;
    const double momentum = iteration < parameters.momentumSwitchIteration
                                ? parameters.momentum
                                : parameters.finalMomentum;
    for (size_t k = 0; k < gradient.size(); ++k) {
        // An update normally points against its gradient, so differing signs mean the descent
        // keeps its direction and the gain grows by 0.2; equal signs mean it has overshot and the
        // gain shrinks to 80 percent. On the first step the update is 0, so a non-zero gradient
        // raises the gain from 1 to 1.2.
        double gain = signOf(gradient[k]) != signOf(update[k]) ? gains[k] + 0.2 : gains[k] * 0.8;
        // The floor keeps repeated shrinking from bringing a coordinate to a standstill.
        gain = toSingle(std::max(gain, parameters.minimumGain));
        gains[k] = gain;
        // With momentum 0.5, a previous update of -2, gain 1.2, learning rate 200 and gradient
        // 0.01, the new update is -1 - 2.4 = -3.4.
        update[k] = toSingle(momentum * update[k] - gain * parameters.learningRate * gradient[k]);
        // The multiplier scales only the movement; the stored update stays unscaled, so the
        // momentum of the next step does not depend on it.
        y[k] = static_cast<float>(y[k] + multiplier * update[k]);
    }
    // Exactly one of the two adjustments runs per step: centring is left out while the
    // exaggeration is above 1.2.
    if (exaggeration > 1.2f)
        embedding->scaleIfSmallerThan(0.1f);
    else
        embedding->zeroCentre();
}

void GpuTsneRaster::computeGradient(TsneEmbedding* embedding, float exaggeration, float iteration,
                                    float multiplier)
{
    // Without points the bounds would stay at their inverted starting values, and there is nothing
    // to move.
    if (embedding->pointCount == 0)
        return;
    const float sumQ = computeFieldAtPoints(embedding);
    // With no repulsion measured the previous gradient is applied again. The field ends at the
    // kernel's support: on a map spread wider than that, going on with the attraction alone lets
    // pairs fall back into the support while the gains grow, and the first repulsion measured then
    // flings the map apart.
    if (sumQ != 0.f)
        computeCpuGradient(embedding, exaggeration, sumQ);
    // Runs even when the gradient was not recomputed. If that happens on the very first step, the
    // gradient is still all zeros, so the updates stay zero and only the gains shrink.
    updateEmbedding(embedding, exaggeration, iteration, multiplier);
}
