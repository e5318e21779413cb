/*
 * Checks how the t-SNE backend is chosen, replaced, initialised and stepped. selectType() turns a
 * requested code, the OpenGL flags, the renderer name and sometimes a user's answer into a type,
 * while setType() takes the type directly; GPU types also get an offscreen buffer with its own
 * context. initialize() must come before iterate(), and both have to give the caller's current
 * context back. Several tests make the context or the set-up fail and expect the CPU to take over.
 */
#include "GLContextFixture.h"
#include "ScriptedPrompter.h"
#include "data/manager/UserQuestions.h"
#include "engine/backend/OffscreenBuffer.h"
#include "engine/backend/TsneBackend.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/tsne/TsneEmbedding.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QScopeGuard>
#include <QSurfaceFormat>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A small chain-like conditional matrix: each point's two successors.
SparseMatrix tinyConditionals(uint32_t n)
{
    SparseMatrix P;
    P.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The two entries of a row add up to 1, and the remainder wraps the last points round so
        // that no column reaches n. Use at least three points: with two, the second entry would be
        // the point itself.
        P.rows[i][(i + 1) % n] = 0.5f;
        P.rows[i][(i + 2) % n] = 0.5f;
    }
    return P;
}

// Makes `format` the default surface format while it lives; the previous one comes back however
// the scope is left, so a failed assertion cannot leak it into later tests of the same process.
class ScopedDefaultFormat
{
public:
    explicit ScopedDefaultFormat(const QSurfaceFormat& format)
        : m_previous(QSurfaceFormat::defaultFormat())
    {
        // The old format has already been stored by the initialiser above; the order matters, as
        // it could not be read back after this call.
        QSurfaceFormat::setDefaultFormat(format);
    }
    ~ScopedDefaultFormat() { QSurfaceFormat::setDefaultFormat(m_previous); }
    // A copy would put the old format back a second time, possibly in the middle of another scope.
    ScopedDefaultFormat(const ScopedDefaultFormat&) = delete;
    ScopedDefaultFormat& operator=(const ScopedDefaultFormat&) = delete;

private:
    QSurfaceFormat m_previous;
};

class TsneBackendGLTest : public ::testing::Test
{
protected:
    // Flags and renderer name are global and outlive a test. The empty name returns to the state
    // in which no renderer is known.
    void TearDown() override
    {
        setOpenGL33Available(false);
        setOpenGL43Available(false);
        setOpenGLRendererName("");
    }

    // Runs fn with standard output captured and returns what it printed.
    template <typename Fn> static std::string printed(Fn fn)
    {
        // GoogleTest allows one capture of standard output at a time, so fn must not call
        // printed() itself.
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }
};

// Printed each time a type is set. After a fallback the CPU text therefore follows the text of the
// backend that was given up.
const char* const kCpu = "Creating CPU-based tSNE\n";
const char* const kCompute = "Creating GPU Compute Shader based tSNE\n";
const char* const kRaster = "Creating GPU Raster based tSNE\n";

} // namespace

TEST_F(TsneBackendGLTest, RequestedCodeOpenGLVersionsAndAnswerChooseTheBackend)
{
    // Two markers for the answer column that are not entries of the dialog: one expects no dialog
    // at all, the other a dialog that is cancelled.
    const char* const noDialog = "";
    const char* const cancel = "(cancel)";
    struct Case
    {
        int32_t requested;
        bool gl33, gl43;
        const char* answer; // what the dialog is answered with, if it is shown
        int32_t chosen;
        const char* message;
    };
    // The best backend is compute shaders with OpenGL 4.3, rasterisation with 3.3 alone and the
    // CPU with neither. Cancelling the dialog counts as Best, while Standard, Fast and Fastest
    // name one backend each.
    const Case cases[] = {
        // Before any map has found OpenGL (or without it) nothing is asked.
        {TsneBackend::AskUser, false, false, noDialog, TsneBackend::Cpu, kCpu},
        {TsneBackend::AskUser, true, false, cancel, TsneBackend::GpuRaster, kRaster},
        {TsneBackend::AskUser, true, true, cancel, TsneBackend::GpuCompute, kCompute},
        {TsneBackend::AskUser, true, false, "Best", TsneBackend::GpuRaster, kRaster},
        {TsneBackend::AskUser, true, true, "Best", TsneBackend::GpuCompute, kCompute},
        {TsneBackend::AskUser, true, true, "Standard", TsneBackend::Cpu, kCpu},
        {TsneBackend::AskUser, true, false, "Fast", TsneBackend::GpuRaster, kRaster},
        {TsneBackend::AskUser, true, true, "Fastest", TsneBackend::GpuCompute, kCompute},
        {TsneBackend::BestGpu, true, true, noDialog, TsneBackend::GpuCompute, kCompute},
        {TsneBackend::BestGpu, true, false, noDialog, TsneBackend::GpuRaster, kRaster},
        {TsneBackend::BestGpu, false, false, noDialog, TsneBackend::Cpu, kCpu},
        {TsneBackend::Cpu, true, true, noDialog, TsneBackend::Cpu, kCpu},
        {TsneBackend::GpuCompute, true, true, noDialog, TsneBackend::GpuCompute, kCompute},
        {TsneBackend::GpuRaster, true, true, noDialog, TsneBackend::GpuRaster, kRaster},
        // Stored as asked; a set-up that cannot run falls back when initialised.
        {TsneBackend::GpuRaster, false, false, noDialog, TsneBackend::GpuRaster, kRaster},
        {7, true, true, noDialog, TsneBackend::Cpu, kCpu}, // unknown code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.requested << " gl " << c.gl33 << c.gl43
                                        << " answer " << c.answer);
        setOpenGL33Available(c.gl33);
        setOpenGL43Available(c.gl43);
        // A new prompter for each case, so that neither answers nor recorded questions carry over.
        ScriptedPrompter prompter;
        const bool asks = std::string(c.answer) != noDialog;
        if (std::string(c.answer) == cancel)
            prompter.answerCancel();
        else if (asks)
            prompter.answerText(QString::fromUtf8(c.answer));

        TsneBackend backend;
        EXPECT_EQ(printed([&] { backend.selectType(c.requested); }), c.message);
        EXPECT_EQ(backend.type(), c.chosen);
        // Selecting only fixes the type; the descent is set up later by initialize(), which needs
        // the matrix.
        EXPECT_FALSE(backend.isInitialized());

        // An ASSERT, because the block below reads the first recorded question, which must exist.
        ASSERT_EQ(prompter.asked().size(), asks ? 1u : 0u);
        if (asks) {
            const ScriptedPrompter::Prompt& prompt = prompter.asked().front();
            EXPECT_EQ(prompt.kind, ScriptedPrompter::Kind::Item);
            EXPECT_EQ(prompt.title, "T-SNE Type");
            EXPECT_EQ(prompt.text, "Select the type of T-SNE to be used");
            // The fourth entry is offered only when compute shaders can be used.
            QStringList items{"Best", "Standard", "Fast"};
            if (c.gl43)
                items << "Fastest";
            EXPECT_EQ(prompt.items, items);
        }

        const bool gpu = c.chosen == TsneBackend::GpuCompute || c.chosen == TsneBackend::GpuRaster;
        // A buffer exists for the GPU types and for no other. The ASSERT also protects the calls
        // through the pointer below.
        ASSERT_EQ(backend.offscreenBuffer() != nullptr, gpu);
        if (gpu) {
            EXPECT_TRUE(backend.offscreenBuffer()->isValid());
            EXPECT_FALSE(backend.offscreenBuffer()->isVisible());
            EXPECT_EQ(backend.gpuGradientDescent().mode,
                      c.chosen == TsneBackend::GpuCompute ? TsneGpuGradientDescent::ComputeShaders
                                                          : TsneGpuGradientDescent::Rasterization);
        }
    }
}

// A process without the widget library's answers (a tool) is asked nothing: the question is
// declined, which chooses the best backend as a cancelled dialog does.
TEST_F(TsneBackendGLTest, WithoutAnswersInstalledTheAskedBackendIsTheBestOne)
{
    setOpenGL33Available(true);
    setOpenGL43Available(true);
    ScriptedPrompter prompter;
    // install() returns the answers it replaces, which the guard needs in order to put them back.
    UserQuestions* answers = UserQuestions::install(nullptr);
    // Declared after the prompter, so it runs before the prompter is destroyed, also when an
    // expectation throws or returns early.
    const auto restore = qScopeGuard([answers] { UserQuestions::install(answers); });
    TsneBackend backend;
    EXPECT_EQ(printed([&] { backend.selectType(TsneBackend::AskUser); }), kCompute);
    EXPECT_EQ(backend.type(), TsneBackend::GpuCompute);
    EXPECT_TRUE(prompter.asked().empty());
}

// On a software rasteriser the best backend is the CPU descent, which is many times faster there;
// a GPU keeps compute shaders. Asked-for GPU backends stay what was asked for.
TEST_F(TsneBackendGLTest, TheBestBackendOfASoftwareRendererIsTheCpu)
{
    struct Case
    {
        const char* renderer; // GL_RENDERER as drivers report it
        bool software;
    };
    // A software name may stand anywhere in the text, as in the Gallium and ANGLE entries. LLVM
    // alone is no sign of one: the AMD entry contains it and is a real GPU.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
         "driver-5.0.0)",
         true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Apple M1", false},
        {"", false}, // no map has named its renderer yet
    };
    setOpenGL33Available(true);
    setOpenGL43Available(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        // The name check is tried on its own first, then through the stored name that the backend
        // choice uses.
        EXPECT_EQ(isSoftwareRendererName(c.renderer), c.software);
        setOpenGLRendererName(c.renderer);
        EXPECT_EQ(softwareOpenGLRenderer(), c.software);

        TsneBackend best;
        EXPECT_EQ(printed([&] { best.selectType(TsneBackend::BestGpu); }),
                  c.software ? kCpu : kCompute);
        EXPECT_EQ(best.type(), c.software ? TsneBackend::Cpu : TsneBackend::GpuCompute);
        // The CPU choice leaves no offscreen buffer behind, and the GPU choice always has one.
        EXPECT_EQ(best.offscreenBuffer() == nullptr, c.software);

        // "Best" in the dialog, and the dialog cancelled, choose the same; "Fastest" is kept.
        for (const char* answer : {"Best", "(cancel)", "Fastest"}) {
            SCOPED_TRACE(answer);
            ScriptedPrompter prompter;
            if (std::string(answer) == "(cancel)")
                prompter.answerCancel();
            else
                prompter.answerText(QString::fromUtf8(answer));
            TsneBackend asked;
            // The capture only keeps the console quiet here; the text is not compared.
            printed([&] { asked.selectType(TsneBackend::AskUser); });
            ASSERT_EQ(prompter.asked().size(), 1u);
            // Fastest is an explicit wish and stays with compute shaders even on a software
            // renderer.
            const bool cpu = c.software && std::string(answer) != "Fastest";
            EXPECT_EQ(asked.type(), cpu ? TsneBackend::Cpu : TsneBackend::GpuCompute);
        }
    }

    // Without OpenGL 4.3 a real GPU keeps the rasterisation, a software one the CPU.
    setOpenGL43Available(false);
    // Entry 0 is llvmpipe and entry 5 the Intel GPU, one of each kind. Adding entries before them
    // changes which ones are picked.
    for (const Case& c : {cases[0], cases[5]}) {
        SCOPED_TRACE(c.renderer);
        setOpenGLRendererName(c.renderer);
        TsneBackend best;
        printed([&] { best.selectType(TsneBackend::BestGpu); });
        EXPECT_EQ(best.type(), c.software ? TsneBackend::Cpu : TsneBackend::GpuRaster);
    }
}

TEST_F(TsneBackendGLTest, TypeChangesReplaceOrDropTheOffscreenBuffer)
{
    setOpenGL33Available(true);
    setOpenGL43Available(true);
    TsneBackend backend;
    printed([&] { backend.setType(TsneBackend::Cpu); });
    EXPECT_EQ(backend.offscreenBuffer(), nullptr);

    printed([&] { backend.selectType(TsneBackend::BestGpu); });
    EXPECT_EQ(backend.type(), TsneBackend::GpuCompute);
    // A QPointer becomes null when its object is destroyed, so it shows that the old buffer is
    // really gone. Comparing addresses would not do, as a new buffer may get the address of the
    // old one.
    QPointer<OffscreenBuffer> first = backend.offscreenBuffer();
    ASSERT_TRUE(first);

    // Every GPU selection gets a fresh surface and context.
    printed([&] { backend.selectType(TsneBackend::BestGpu); });
    EXPECT_TRUE(first.isNull());
    QPointer<OffscreenBuffer> second = backend.offscreenBuffer();
    ASSERT_TRUE(second);

    // Changing to the CPU destroys the buffer instead of keeping it for a later GPU choice.
    printed([&] { backend.setType(TsneBackend::Cpu); });
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(backend.offscreenBuffer(), nullptr);
}

TEST_F(TsneBackendGLTest, AContextThatCannotBeCreatedFallsBackToTheCpu)
{
    setOpenGL33Available(true);
    setOpenGL43Available(true);
    QSurfaceFormat impossible = QSurfaceFormat::defaultFormat();
    // A format that asks for OpenVG cannot give an OpenGL context, which makes the creation fail
    // on purpose.
    impossible.setRenderableType(QSurfaceFormat::OpenVG);
    TsneBackend backend;
    std::string out;
    {
        // Needed only while the backend creates its surface and context, so the normal format is
        // back before the expectations run.
        ScopedDefaultFormat swap(impossible);
        out = printed([&] { backend.selectType(TsneBackend::BestGpu); });
    }

    // The order matters: first the backend that was tried, then the reason, then the CPU that
    // takes its place.
    EXPECT_EQ(out, std::string(kCompute) +
                       "Cannot create requested OpenGL context. Using the CPU instead.\n" + kCpu);
    EXPECT_EQ(backend.type(), TsneBackend::Cpu);
    EXPECT_EQ(backend.offscreenBuffer(), nullptr);
}

TEST_F(TsneBackendGLTest, AGpuSetUpThatFailsFallsBackToTheCpuAndSaysSo)
{
    using testing::EndsWith;
    using testing::HasSubstr;
    // An OpenGL ES context offers neither the 4.3 nor the 3.3 core functions.
    setOpenGL33Available(true);
    // The flags claim full support, so the failure can come only from the context that the backend
    // really gets.
    setOpenGL43Available(true);
    QSurfaceFormat es;
    es.setRenderableType(QSurfaceFormat::OpenGLES);
    es.setVersion(3, 2);
    for (int32_t code : {TsneBackend::GpuCompute, TsneBackend::GpuRaster}) {
        SCOPED_TRACE(code);
        TsneBackend backend;
        std::string created;
        {
            // The buffer is created inside setType(), so the ES format has to be the default at
            // that moment and no longer.
            ScopedDefaultFormat swap(es);
            created = printed([&] { backend.setType(code); });
        }
        // Without an ES context the backend has already fallen back (covered by the test
        // above); a desktop context in its place would pass the set-up this test needs to fail.
        if (backend.type() == TsneBackend::Cpu)
            GTEST_SKIP() << "no OpenGL ES context on this display: " << created;
        ASSERT_NE(backend.offscreenBuffer(), nullptr);
        // Skipping leaves the whole test, so the remaining code is not tried either.
        if (!backend.offscreenBuffer()->context()->isOpenGLES())
            GTEST_SKIP() << "the display answered an OpenGL ES request with desktop OpenGL";

        TsneEmbedding embedding;
        const SparseMatrix P = tinyConditionals(30);
        // Creating the context succeeded, so the missing functions come to light only here, during
        // the set-up.
        const std::string out =
            printed([&] { backend.initialize(P, &embedding, TsneParameters()); });
        EXPECT_THAT(out, HasSubstr("not available"));
        EXPECT_THAT(out, HasSubstr("falling back to the CPU"));
        EXPECT_THAT(out, EndsWith(kCpu));
        EXPECT_EQ(backend.type(), TsneBackend::Cpu);
        // The fallback finishes the initialisation on the CPU with the same matrix and embedding;
        // the caller can iterate at once and need not call initialize() again.
        EXPECT_TRUE(backend.isInitialized());
        EXPECT_EQ(backend.offscreenBuffer(), nullptr);
        backend.iterate();
        EXPECT_EQ(embedding.pointCount, 30u);
    }
}

TEST_F(TsneBackendGLTest, EveryBackendRunsATinyInputAndLeavesTheCallersContextCurrent)
{
    setOpenGL33Available(true);
    setOpenGL43Available(true);
    // Plays the caller's own context. The backend makes its context current for its work and must
    // put this one back afterwards.
    TestGLContext mine;
    ASSERT_TRUE(mine.create());
    ASSERT_TRUE(mine.context.makeCurrent(&mine.surface));

    const SparseMatrix P = tinyConditionals(40);
    for (int32_t code : {TsneBackend::Cpu, TsneBackend::GpuCompute, TsneBackend::GpuRaster}) {
        SCOPED_TRACE(code);
        TsneBackend backend;
        printed([&] { backend.setType(code); });
        TsneEmbedding embedding;
        TsneParameters parameters;
        // A fixed seed gives the same random start in each run.
        parameters.seed = 1;
        printed([&] { backend.initialize(P, &embedding, parameters); });
        EXPECT_EQ(backend.type(), code);
        EXPECT_TRUE(backend.isInitialized());
        EXPECT_EQ(QOpenGLContext::currentContext(), &mine.context);
        const std::vector<float> start = embedding.coordinates;
        for (int t = 0; t < 5; ++t)
            backend.iterate();
        EXPECT_EQ(QOpenGLContext::currentContext(), &mine.context);
        // A context can be current on different surfaces, so the surface must come back as well as
        // the context.
        EXPECT_EQ(mine.context.surface(), &mine.surface);
        ASSERT_EQ(embedding.coordinates.size(), 80u);
        // Five steps must have moved the points: 40 points with two coordinates each give the 80
        // values checked above.
        EXPECT_NE(embedding.coordinates, start);
        for (float v : embedding.coordinates)
            ASSERT_TRUE(std::isfinite(v));
    }
    // Released by hand, so that the last part starts with no context current.
    mine.context.doneCurrent();

    // With no context current before, none is current after.
    TsneBackend backend;
    printed([&] { backend.setType(TsneBackend::GpuRaster); });
    TsneEmbedding embedding;
    printed([&] { backend.initialize(P, &embedding, TsneParameters()); });
    backend.iterate();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST_F(TsneBackendGLTest, IteratingAnUninitialisedBackendThrowsAndReleasesTheContext)
{
    TsneBackend backend;
    printed([&] { backend.setType(TsneBackend::GpuRaster); });
    // A GPU type was set, so a context exists, but initialize() was never called. The exception
    // must not leave that context current, so the release has to happen on the throwing path too.
    EXPECT_THROW(backend.iterate(), std::logic_error);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}
