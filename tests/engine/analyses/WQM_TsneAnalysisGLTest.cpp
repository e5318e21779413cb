/*
 * Runs one t-SNE analysis twice per OpenGL situation and checks that the first compute stays on
 * the CPU it was created with, while the second moves to the best backend the two availability
 * flags allow. The flags are global state, set before the analysis is made and cleared after the
 * test. Each pass calls computeJointProbabilities, initializeGradientDescent and embed in that
 * order, and the recorded announcements and final coordinates are checked after both.
 */
#include "engine/analyses/WQM_TsneAnalysis.h"

#include "AnalysisFixture.h"
#include "EngineDataFixture.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "engine/tsne/TsneEmbedding.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ::testing::ElementsAre;

class TsneAnalysisGLTest : public ::testing::Test
{
protected:
    // Without this reset a later test in the same process would still see the flags of the last
    // case that ran.
    void TearDown() override
    {
        setOpenGL33Available(false);
        setOpenGL43Available(false);
    }
};

TEST_F(TsneAnalysisGLTest, ARepeatedComputeRunsOnTheBestBackendAvailable)
{
    const uint32_t n = 120, markers = 4;
    analysistest::LoadedDataSet data;
    data.addFile("a.fcs", n, markers, enginetest::clusteredPoints(n, markers, 3, 5));
    WQM_DerivedDataPoints selection;
    for (uint32_t i = 0; i < n; ++i)
        selection.points.push_back(PointRef{0, i});
    ScriptedPrompter prompter;

    struct Case
    {
        bool gl33, gl43;
        // Backend expected in the second run; the first run is expected on the CPU in each case.
        int32_t second;
    } cases[] = {{true, true, TsneBackend::GpuCompute},
                 {true, false, TsneBackend::GpuRaster},
                 {false, false, TsneBackend::Cpu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        setOpenGL33Available(c.gl33);
        setOpenGL43Available(c.gl43);
        RecordingUiInterface ui;
        WQM_TsneAnalysis tsne(nullptr, TsneBackend::Cpu);
        tsne.initialize(&ui, "Map");
        tsne.setInputSelection(&selection);
        tsne.setActiveMarkers({0, 1, 2, 3});
        // An update comes every tenth iteration, so 20 iterations give the two AnalysisUpdated
        // entries expected per run.
        tsne.iterations = 20;
        for (int run = 0; run < 2; ++run) {
            // The settings page's compute: P anew, then the whole run.
            tsne.jointProbabilities.clear();
            ASSERT_TRUE(tsne.computeJointProbabilities());
            ASSERT_TRUE(tsne.initializeGradientDescent());
            EXPECT_EQ(tsne.backend.type(), run == 0 ? int32_t(TsneBackend::Cpu) : c.second);
            tsne.embed();
        }
        EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisUpdated,
                                                 UiOp::AnalysisUpdated, UiOp::AnalysisFinished,
                                                 UiOp::AnalysisInitialized, UiOp::AnalysisUpdated,
                                                 UiOp::AnalysisUpdated, UiOp::AnalysisFinished));
        ASSERT_EQ(tsne.embedding->coordinates.size(), 2u * n);
        for (float v : tsne.embedding->coordinates)
            ASSERT_TRUE(std::isfinite(v));
        // The change of backend happens without a question to the user.
        EXPECT_TRUE(prompter.asked().empty());
    }
}

} // namespace
