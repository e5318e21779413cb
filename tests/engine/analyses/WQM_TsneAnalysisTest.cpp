/*
 * Exercises the t-SNE analysis on the CPU: checks of markers and selection, neighbour search,
 * descent, pausing and deletion, and also its defaults, ini overrides and child settings. Most
 * tests use a fixture whose load() builds data, a selection and an analysis, and whose compute()
 * calls computeJointProbabilities, initializeGradientDescent and embed in that order. Settings are
 * changed between the two. Announcements land in a recording interface and questions in a scripted
 * prompter, so the order of the one and the number of the other show what a run did.
 */
#include "engine/analyses/WQM_TsneAnalysis.h"

#include "AnalysisFixture.h"
#include "EngineDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "engine/tsne/TsneEmbedding.h"
#include "data/settings/UI_Settings.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A loaded file of clustered points (labels i % clusters), a selection of all of them and a CPU
// analysis on that selection with every marker active.
class TsneRun : public ::testing::Test
{
protected:
    // Point i of the selection is row i of file 0, so selection, embedding and file use the same
    // index. Call it once per test and before using analysis, which is null until then; a second
    // call would append to the selection instead of replacing it.
    void load(uint32_t n, uint32_t markers = 5, uint32_t clusters = 3)
    {
        values = enginetest::clusteredPoints(n, markers, clusters, 17);
        data.addFile("a.fcs", n, markers, values);
        for (uint32_t i = 0; i < n; ++i)
            selection.points.push_back(PointRef{0, i});
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        setUp(*analysis, markers);
    }

    // Also serves analyses that a test creates itself. The markers 0 to markers - 1 all become
    // active, so the count has to match the loaded file; one more would name a marker that the
    // data does not have.
    void setUp(WQM_TsneAnalysis& tsne, uint32_t markers)
    {
        tsne.initialize(&ui, "Map");
        tsne.setInputSelection(&selection);
        std::vector<int32_t> all;
        for (uint32_t m = 0; m < markers; ++m)
            all.push_back(int32_t(m));
        tsne.setActiveMarkers(all);
    }

    // The complete run of the settings page's compute command.
    void compute(WQM_TsneAnalysis& tsne)
    {
        // The results are ignored, so the later steps are called even after a failed one. The
        // tests of failing input depend on this: they check that those steps then announce
        // nothing.
        tsne.computeJointProbabilities();
        tsne.initializeGradientDescent();
        tsne.embed();
    }

    // The analysis is declared last and therefore destroyed first, while the data, the selection
    // and the interface it was given still exist. Keep it below them.
    analysistest::LoadedDataSet data;
    std::vector<float> values;
    WQM_DerivedDataPoints selection;
    RecordingUiInterface ui;
    ScriptedPrompter prompter;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
};

TEST_F(TsneRun, AnnouncesInitialisationEveryTenthIterationAndTheEnd)
{
    load(120);
    // 35 iterations give updates after 10, 20 and 30; the last five end without an update of their
    // own and only AnalysisFinished follows.
    analysis->iterations = 35;
    compute(*analysis);
    EXPECT_THAT(ui.operations(),
                ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisUpdated, UiOp::AnalysisUpdated,
                            UiOp::AnalysisUpdated, UiOp::AnalysisFinished));
    for (const UiCall& call : ui.calls)
        EXPECT_EQ(call.object, analysis.get());
    EXPECT_EQ(analysis->backend.cpuGradientDescent().iteration, 35u);
    EXPECT_TRUE(analysis->initialised);
    EXPECT_FALSE(analysis->running);
    EXPECT_TRUE(prompter.asked().empty());

    const TsneEmbedding& embedding = *analysis->embedding;
    ASSERT_EQ(embedding.pointCount, 120u);
    // Two coordinates per point, stored one after the other: 2 * 120 = 240, with point i at 2 * i
    // and 2 * i + 1.
    ASSERT_EQ(embedding.coordinates.size(), 240u);
    for (float c : embedding.coordinates)
        ASSERT_TRUE(std::isfinite(c));
}

// The console texts of a run are what users and scripts watching the output look for.
TEST_F(TsneRun, ARunPrintsItsProgressTexts)
{
    load(120);
    analysis->iterations = 200;
    // The capture starts after load(), so the backend text in the expected output is printed
    // during compute() and not when the analysis is created.
    testing::internal::CaptureStdout();
    compute(*analysis);
    // The whole output is compared, so an additional or reordered text fails too. The gradient
    // descent text has no line break, which is why the first progress text follows it on the same
    // line. Progress is printed every 100 iterations, so 200 iterations print it twice.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Creating CPU-based tSNE\n"
              "Allocating Buffer\n"
              "Copying data for KNN\n"
              "embed\n"
              "TSNE: Computing gradient descent.."
              "Map: iteration: 100\n"
              "Map: iteration: 200\n");
}

TEST_F(TsneRun, ClearingRunningStopsTheLoopAndEmbedContinuesTheDescent)
{
    load(120);
    analysis->iterations = 60;
    // The fifth update comes at iteration 50. Clearing the flag inside that announcement must stop
    // the loop before step 51, and a paused run still ends with AnalysisFinished.
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::AnalysisUpdated && ui.count(UiOp::AnalysisUpdated) == 5)
            analysis->running = false; // the map controls' pause
    };
    compute(*analysis);
    EXPECT_EQ(ui.count(UiOp::AnalysisUpdated), 5);
    EXPECT_EQ(ui.calls.back().op, UiOp::AnalysisFinished);
    EXPECT_EQ(analysis->backend.cpuGradientDescent().iteration, 50u);

    ui.clear();
    // The handler counts updates since the last clear(), so if it stayed it would pause the second
    // run at its fifth update as well.
    ui.onCall = nullptr;
    // A further embed() runs another 60 iterations on the descent as it was left: 50 + 60 = 110.
    // Updates follow the descent's own count, at 60, 70 and so on up to 110, which makes six.
    analysis->embed();
    EXPECT_EQ(ui.count(UiOp::AnalysisUpdated), 6);
    EXPECT_EQ(analysis->backend.cpuGradientDescent().iteration, 110u);
}

TEST_F(TsneRun, MarkedForDeletionDuringARunEndsWithReadyForDeletion)
{
    load(120);
    analysis->iterations = 100;
    // The mark is set in the update at iteration 20. Unlike clearing the running flag it does not
    // shorten the run, which still reaches iteration 100.
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::AnalysisUpdated && ui.count(UiOp::AnalysisUpdated) == 2)
            analysis->markedForDeletion = true; // not stopped: the loop runs on, silently
    };
    compute(*analysis);
    // ReadyForDeletion takes the place of AnalysisFinished, so the interface hears exactly one
    // closing announcement.
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisUpdated,
                                             UiOp::AnalysisUpdated, UiOp::ReadyForDeletion));
    EXPECT_EQ(analysis->backend.cpuGradientDescent().iteration, 100u);
}

// Counts its own destruction, so that a test can tell when the deletion happened.
class WatchedAnalysis : public WQM_TsneAnalysis
{
public:
    explicit WatchedAnalysis(bool& destroyed)
        : WQM_TsneAnalysis(nullptr, TsneBackend::Cpu), m_destroyed(destroyed)
    {
    }
    ~WatchedAnalysis() override { m_destroyed = true; }

private:
    // Refers to a flag owned by the test, which must outlive this object. A member of the object
    // itself could not be read any more after the deletion.
    bool& m_destroyed;
};

// Both cases ask for the deletion from within the update at iteration 20, when embed() is still on
// the stack. The object has to survive until compute() has returned and may go only when posted
// events are delivered.
TEST_F(TsneRun, DeletionFromInsideAnAnnouncementWaitsForTheLoop)
{
    load(120);
    struct Case
    {
        const char* name;
        bool pauseFirst; // paused, then deleted: the main window sees no running loop
    } cases[] = {{"deleted while running", false}, {"paused, then deleted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        // A plain pointer, because deleteWhenIdle() takes over the deletion; a smart pointer here
        // would delete the object a second time.
        auto* watched = new WatchedAnalysis(destroyed);
        setUp(*watched, 5);
        watched->iterations = 100;
        ui.clear();
        // Plays the main window. The second update asks for the removal, and ReadyForDeletion,
        // whoever announces it, hands the analysis to deleteWhenIdle().
        ui.onCall = [&](const UiCall& call) {
            if (call.op == UiOp::ReadyForDeletion) {
                EXPECT_FALSE(destroyed);
                // In the paused case this call is nested inside an update sent by the loop, so
                // deleting at once would pull the object away from under the loop that continues
                // when the handler returns.
                WQM_Analysis::deleteWhenIdle(watched);
                return;
            }
            if (call.op != UiOp::AnalysisUpdated || ui.count(UiOp::AnalysisUpdated) != 2)
                return;
            if (c.pauseFirst)
                watched->running = false;
            // What the main window does when asked to remove the map.
            watched->markedForDeletion = true;
            watched->running = false;
            // In this case the handler only leaves the marks; the loop sees them after the handler
            // returns and announces ReadyForDeletion itself.
            if (!c.pauseFirst)
                return;
            // With the running flag already cleared the window takes the analysis for idle and
            // announces the deletion directly. This enters the handler again, through its
            // ReadyForDeletion branch.
            ui.readyForDeletion(watched);
        };
        compute(*watched);
        EXPECT_FALSE(destroyed) << "deleted while its loop was on the stack";
        EXPECT_EQ(ui.operations().back(), UiOp::ReadyForDeletion);
        // The handler refers to the analysis and to variables of this loop pass, so it is dropped
        // before the object is deleted and the pass ends.
        ui.onCall = nullptr;
        // The test runs no event loop, so the queued deletion is delivered by hand.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(destroyed);
    }
}

TEST_F(TsneRun, SmallSelectionsLowerThePerplexity)
{
    // The expected values are the smaller of the perplexity and points / 4 in whole numbers. 119
    // points allow 29 and 3 points allow 0, while 50 points allow 12 and so leave a perplexity of
    // 5 alone.
    struct Case
    {
        uint32_t points;
        int32_t perplexity;
        int32_t expected;
    } cases[] = {{100, 30, 25}, {3, 30, 0}, {4, 30, 1}, {119, 30, 29}, {120, 30, 30}, {50, 5, 5}};
    load(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        WQM_DerivedDataPoints part;
        part.points.assign(selection.points.begin(), selection.points.begin() + c.points);
        // A new analysis for each case, since prepareData() writes the lowered perplexity back
        // into the field and would pass it on to the next case.
        WQM_TsneAnalysis tsne(nullptr, TsneBackend::Cpu);
        tsne.initialize(&ui, "Part");
        tsne.setInputSelection(&part);
        tsne.perplexity = c.perplexity;
        tsne.prepareData();
        EXPECT_EQ(tsne.perplexity, c.expected);
        EXPECT_EQ(tsne.pointCount, c.points);
        EXPECT_EQ(tsne.embedding->coordinates.size(), 2u * c.points);
        // The loaded file has five markers. The count is 5 although no marker has been made active
        // on this analysis.
        EXPECT_EQ(tsne.virtualContainer.count, 5u);
    }
}

TEST(WQM_TsneAnalysisTest, ExaggerationAndThetaFollowThePointCount)
{
    // The expected exaggeration is 10 + points / 5000, held at 40: 3000 points give 10.6, 150000
    // just reach 40 and 200000 stay there. The expected theta is 0 up to 1000 points, then (points
    // - 1000) / 20000, held at 0.5: 4000 points give 0.15 and 11000 just reach the limit.
    struct Case
    {
        uint64_t points;
        float exaggeration;
        float theta;
    } cases[] = {{800, 10.16f, 0.f},   {1000, 10.2f, 0.f},   {3000, 10.6f, 0.1f},
                 {4000, 10.8f, 0.15f}, {11000, 12.2f, 0.5f}, {150000, 40.f, 0.5f},
                 {200000, 40.f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        EXPECT_FLOAT_EQ(WQM_TsneAnalysis::exaggerationFactorFor(c.points), c.exaggeration);
        EXPECT_NEAR(WQM_TsneAnalysis::barnesHutThetaFor(c.points), c.theta, 1e-6);
    }
}

TEST_F(TsneRun, TheDescentGetsTheAnalysisSettings)
{
    // 1200 points lie a little above the 1000 at which theta leaves zero, so both derived values
    // can be told from their base values: theta is 200 / 20000 = 0.01 and the exaggeration is 10 +
    // 1200 / 5000 = 10.24.
    load(1200, 3);
    analysis->exaggerationIterations = 40;
    analysis->exponentialDecay = 25;
    ASSERT_TRUE(analysis->computeJointProbabilities());
    ASSERT_TRUE(analysis->initializeGradientDescent());
    const TsneCpuGradientDescent& descent = analysis->backend.cpuGradientDescent();
    EXPECT_FLOAT_EQ(descent.theta, 0.01f);
    // The factor is a float that was widened to double, so the expected value takes the same way.
    // The double literal 10.24 differs by more than EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(descent.parameters.exaggerationFactor, double(10.24f));
    EXPECT_EQ(descent.parameters.exaggerationRemovalIteration, 40u);
    // One setting drives two parameters: the momentum switches at the same iteration at which the
    // exaggeration begins to go.
    EXPECT_DOUBLE_EQ(descent.parameters.momentumSwitchIteration, 40.0);
    EXPECT_EQ(descent.parameters.exaggerationDecayIterations, 25u);
    // No learning rate is set in this test, so 200 is the value a run gets by default.
    EXPECT_DOUBLE_EQ(descent.parameters.learningRate, 200.0);
    EXPECT_EQ(analysis->jointProbabilities.size(), 1200u);
}

TEST_F(TsneRun, ClusteredSelectionEndsWithSeparatedClusters)
{
    const uint32_t n = 180, clusters = 3;
    load(n, 6, clusters);
    analysis->iterations = 250;
    compute(*analysis);
    ASSERT_EQ(ui.calls.back().op, UiOp::AnalysisFinished);

    // How often the nearest neighbour in the map carries the same label.
    const std::vector<float>& y = analysis->embedding->coordinates;
    // Compares each point with every other one in the two-dimensional map. The labels need no
    // storage, because the generator gives point i the label i % clusters.
    int agreeing = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double best = INFINITY;
        uint32_t nearest = i;
        for (uint32_t j = 0; j < n; ++j) {
            const double d = enginetest::squaredDistance(&y[2 * i], &y[2 * j], 2);
            // The point itself is left out: its distance of 0 would win each time and make every
            // point agree with its own label.
            if (j != i && d < best) {
                best = d;
                nearest = j;
            }
        }
        agreeing += (nearest % clusters) == (i % clusters);
    }
    // Of 180 points at least 175 must agree: 174 / 180 is 0.967 and fails, 175 / 180 is 0.972 and
    // passes.
    EXPECT_GT(double(agreeing) / n, 0.97);
}

TEST_F(TsneRun, AFailedNeighbourSearchIsShownAndNothingIsEmbedded)
{
    load(120);
    analysis->knnLibrary = 1;
    analysis->numberOfTrees = 0; // Annoy without trees finds nothing
    compute(*analysis);
    // compute() goes on to the two later steps after the failed search, so a single warning also
    // shows that they add none of their own.
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_EQ(prompter.asked()[0].title, "tSNE Failed");
    EXPECT_THAT(prompter.asked()[0].text.toStdString(), HasSubstr("ANNOY returned only 0"));
    EXPECT_TRUE(ui.empty()) << "neither initialised nor finished";
    EXPECT_FALSE(analysis->initialised);
    EXPECT_TRUE(analysis->jointProbabilities.empty());
    EXPECT_EQ(analysis->backend.cpuGradientDescent().iteration, 0u);
}

TEST_F(TsneRun, AKeptMatrixIsUsedOnlyWhenItFitsThePoints)
{
    load(120);
    SparseMatrix fitting;
    fitting.resize(120);
    // Each row has one entry, for the next point. The remainder sends the last row back to column
    // 0, so the columns stay within 0 to 119.
    for (uint32_t i = 0; i < 120; ++i)
        fitting[i][(i + 1) % 120] = 1.f;
    SparseMatrix shortOne = fitting;
    shortOne.resize(119);
    SparseMatrix farColumn = fitting;
    // Column 120 is the first index beyond 120 points, and the number of rows stays right, so only
    // a check of the entries themselves can find it.
    farColumn[7][120] = 0.5f;
    struct Case
    {
        const char* name;
        SparseMatrix matrix;
        const char* problem; // empty when the matrix is used
    } cases[] = {{"fitting", fitting, ""},
                 {"too few rows", shortOne, "has 119 rows for 120 points"},
                 {"column beyond the points", farColumn, "refers to point 120 in row 7"}};
    // A search would fail: whatever embeds came from the kept matrix.
    analysis->knnLibrary = 1;
    analysis->numberOfTrees = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // The prompter keeps its list across the cases, so each case looks at how much the list
        // has grown.
        const size_t askedBefore = prompter.asked().size();
        analysis->jointProbabilities = c.matrix;
        // Ten iterations are enough for exactly one update in the case where the matrix is used.
        analysis->iterations = 10;
        compute(*analysis);
        // A refused matrix stays as it was; it is neither cleared nor replaced by a new search.
        EXPECT_EQ(analysis->jointProbabilities.rows.size(), c.matrix.rows.size());
        if (*c.problem == 0) {
            EXPECT_EQ(prompter.asked().size(), askedBefore);
            EXPECT_THAT(ui.operations(),
                        ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisUpdated,
                                    UiOp::AnalysisFinished));
            continue;
        }
        ASSERT_EQ(prompter.asked().size(), askedBefore + 1);
        EXPECT_EQ(prompter.asked().back().title, "Joint Probabilities Not Usable");
        EXPECT_THAT(prompter.asked().back().text.toStdString(), HasSubstr(c.problem));
        EXPECT_TRUE(ui.empty());
    }
}

TEST_F(TsneRun, MarkersAndPointsThatAreNotLoadedRefuseTheRun)
{
    // With 40 rows and the default five markers, the valid rows are 0 to 39 and the valid markers
    // 0 to 4. Row 40 and marker 5 in the cases below are the first values beyond them.
    load(40);
    struct Case
    {
        const char* name;
        std::vector<int32_t> markers;
        PointRef extraPoint;
        const char* title;
    } cases[] = {{"no markers", {}, {0, 0}, "No markers selected"},
                 {"marker beyond the data", {1, 5}, {0, 0}, "Invalid Markers"},
                 {"row beyond the file", {1}, {0, 40}, "Selection Missing"},
                 {"file not loaded", {1}, {3, 0}, "Selection Missing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // Forty good points and one more. The point {0, 0} in the marker cases merely repeats a
        // valid one, so there the markers alone cause the refusal.
        WQM_DerivedDataPoints odd;
        odd.points = selection.points;
        odd.points.push_back(c.extraPoint);
        analysis->setInputSelection(&odd);
        analysis->activeMarkers = c.markers; // panels write the list directly
        // Each step is called although the one before it refused, as each has to turn the input
        // down by itself.
        EXPECT_FALSE(analysis->computeJointProbabilities());
        EXPECT_FALSE(analysis->initializeGradientDescent());
        analysis->embed();
        ASSERT_FALSE(prompter.asked().empty());
        // Only the latest question is compared; how many the three steps ask together is left
        // open.
        EXPECT_EQ(prompter.asked().back().title, c.title);
        EXPECT_TRUE(ui.empty());
    }
}

TEST_F(TsneRun, EmptyOrMissingInputEndsQuietly)
{
    load(40);
    WQM_DerivedDataPoints empty;
    // An analysis of its own, because the one from load() already has a selection. Its markers are
    // valid, so the selection is the only thing that can end the run.
    WQM_TsneAnalysis tsne(nullptr, TsneBackend::Cpu);
    tsne.initialize(&ui, "Empty");
    tsne.setActiveMarkers({0, 1});
    testing::internal::CaptureStdout();
    compute(tsne);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("no data selection, canceling t-SNE\n"));
    // The second run has a selection without points, a separate case from the null selection of
    // the first.
    tsne.setInputSelection(&empty);
    compute(tsne);
    EXPECT_EQ(tsne.pointCount, 0u);
    EXPECT_TRUE(tsne.jointProbabilities.empty());
    // Checked once for both runs: neither may have announced a start, an update or an end.
    EXPECT_TRUE(ui.empty());
    EXPECT_FALSE(tsne.initialised);
}

TEST_F(TsneRun, InitialEmbeddingNeedsAnEntryForEveryPoint)
{
    load(30);
    // The test needs only the random start that initializeGradientDescent() writes, so that a
    // refused embedding can be compared with it.
    analysis->iterations = 0;
    ASSERT_TRUE(analysis->computeJointProbabilities());
    ASSERT_TRUE(analysis->initializeGradientDescent());
    const std::vector<float> randomStart = analysis->embedding->coordinates;

    InitialEmbeddingVector entries;
    // Entries run from row 29 down to row 0, so entry k holds row 29 - k. The cases below rely on
    // this order.
    for (int64_t r = 29; r >= 0; --r) // any order
        entries.push_back({0, r, {float(r), -float(r)}});
    entries.push_back({0, 3, {99.f, 99.f}}); // a later duplicate loses

    InitialEmbeddingVector missingOne = entries;
    // Entry 5 is row 24. Replacing it by row 500 keeps the length of the list but leaves point 24
    // without coordinates, so counting entries would not notice.
    missingOne[5] = {0, 500, {1.f, 1.f}};
    InitialEmbeddingVector otherFile = entries;
    otherFile[0].file = 1;
    InitialEmbeddingVector oneCoordinate = entries;
    oneCoordinate[0].coordinates = {1.f};
    // The first 29 entries are the rows 29 to 1, which leaves out row 0.
    InitialEmbeddingVector tooFew(entries.begin(), entries.begin() + 29);
    for (const InitialEmbeddingVector* refused :
         {&missingOne, &otherFile, &oneCoordinate, &tooFew}) {
        EXPECT_FALSE(analysis->setInitialEmbedding(*refused));
        // A refusal has to come before the first write; a half-applied list would show up as a
        // difference from the random start.
        EXPECT_EQ(analysis->embedding->coordinates, randomStart);
    }

    ASSERT_TRUE(analysis->setInitialEmbedding(entries));
    for (uint32_t i = 0; i < 30; ++i) {
        // Entries are matched by file and row and not by their place in the list. Point 3 ends at
        // (3, -3) from its first entry and not at (99, 99) from the duplicate.
        EXPECT_EQ(analysis->embedding->coordinates[2 * i], float(i));
        EXPECT_EQ(analysis->embedding->coordinates[2 * i + 1], -float(i));
    }
}

TEST(WQM_TsneAnalysisTest, ChildMapsTakeTheirParentsSettings)
{
    analysistest::LoadedDataSet data;
    // Four markers and no values. The marker count decides the length of the bit list checked
    // further down.
    data.addFile("a.fcs", 10, 4, {});
    WQM_TsneAnalysis root(nullptr, TsneBackend::Cpu);
    EXPECT_EQ(root.type, WQM_Analysis::Tsne);
    // The default number of iterations depends on the requested backend: 800 for the CPU and 300
    // for the best GPU.
    EXPECT_EQ(root.iterations, 800);
    EXPECT_EQ(WQM_TsneAnalysis(nullptr, TsneBackend::BestGpu).iterations, 300);
    root.initialize(nullptr, "Overview");
    root.setActiveMarkers({3, 1});
    root.perplexity = 12;
    root.iterations = 40;
    root.exponentialDecay = 9;
    root.exaggerationIterations = 7;
    root.applyExclusionList = true;

    // Created before the root has been given level 0, so this map gets level -1. It still takes
    // the parent's backend in place of the one passed to the constructor, and the exclusion
    // setting too.
    WQM_TsneAnalysis outside(&root, TsneBackend::GpuRaster);
    EXPECT_EQ(outside.level, -1);
    EXPECT_EQ(outside.backendType, TsneBackend::Cpu);
    EXPECT_TRUE(outside.applyExclusionList);

    // From here on the root counts as part of the hierarchy, and a child created now is one level
    // below it.
    root.level = 0;
    WQM_TsneAnalysis child(&root, TsneBackend::GpuRaster);
    EXPECT_EQ(child.level, 1);
    child.initialize(nullptr, "Child");
    EXPECT_THAT(child.activeMarkers, ElementsAre(3, 1));
    EXPECT_EQ(child.markerBits, std::vector<bool>(4, false)) << "the bits are not copied";
    EXPECT_EQ(child.perplexity, 12);
    EXPECT_EQ(child.iterations, 40);
    EXPECT_EQ(child.exponentialDecay, 9);
    // The parent's value of 7 is not passed on; the child starts with the default of 100.
    EXPECT_EQ(child.exaggerationIterations, 100);
    EXPECT_EQ(child.exploration, root.exploration);
}

TEST(WQM_TsneAnalysisTest, KnnSettersTakeOnlyKnownCodes)
{
    // The cases lie on both sides of each limit. Library codes 0 and 1 pass and 2 is refused;
    // metric code 5 passes and 6 is refused, as is -1 for both.
    WQM_TsneAnalysis tsne(nullptr, TsneBackend::Cpu);
    struct Case
    {
        int32_t code;
        bool libraryTaken;
        bool metricTaken;
    } cases[] = {{-1, false, false}, {0, true, true},  {1, true, true},
                 {2, false, true},   {5, false, true}, {6, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Neither setter accepts 7, so finding it afterwards proves that a refused code was not
        // stored.
        tsne.knnLibrary = 7;
        tsne.knnMetric = 7;
        if (c.libraryTaken) {
            tsne.setAknnAlgorithm(c.code);
            EXPECT_EQ(tsne.knnLibrary, c.code);
        } else {
            // Caught by hand so that the text can be compared as well; ADD_FAILURE reports a
            // setter that returns without throwing.
            try {
                tsne.setAknnAlgorithm(c.code);
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "Invalid value set for KNN algorithm");
            }
            EXPECT_EQ(tsne.knnLibrary, 7);
        }
        if (c.metricTaken) {
            tsne.setAknnMetric(c.code);
            EXPECT_EQ(tsne.knnMetric, c.code);
        } else {
            try {
                tsne.setAknnMetric(c.code);
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "Invalid value set for KNN distance metric");
            }
            EXPECT_EQ(tsne.knnMetric, 7);
        }
    }
}

TEST(WQM_TsneAnalysisTest, TheIniFileOverridesTheDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Expected values for each ini text. Fractions are cut off for whole-number settings, so 12.9
    // becomes 12 and 7.5 becomes 7, while the double parameter keeps its 2.5. Text that is no
    // number, an empty value and an unknown library code leave the default in place.
    struct Case
    {
        const char* name;
        const char* text;
        int32_t iterations, exaggerationIterations, decay, perplexity, knnLibrary;
        uint32_t kernelRadius;
        double parameter1;
    } cases[] = {
        {"no file", nullptr, 300, 100, 70, 30, -1, 30, 16.0},
        {"every key",
         "[tsne]\niterations=12.9\nexaggerationItererations=50\nexponentialDecay=20\n"
         "perplexity=7.5\nkernel_radius=3\nkernel_width=4\nkernel_height=5\naknn_algorithm=0\n"
         "aknn_algorithmP1=2.5\naknn_algorithmP2=9\n",
         12, 50, 20, 7, 0, 3, 2.5},
        {"unknown library code", "[tsne]\naknn_algorithm=7\n", 300, 100, 70, 30, -1, 30, 16.0},
        {"not a number", "[tsne]\niterations=many\nperplexity=\n", 300, 100, 70, 30, -1, 30, 16.0},
        {"other group", "[statistics]\niterations=5\n", 300, 100, 70, 30, -1, 30, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is shared by all cases, so the file of the previous one has to go first;
        // otherwise a case without text would read it.
        QFile::remove(dir.filePath("Veltrano.ini"));
        if (c.text) {
            // Leaving this block closes the file, which puts its text on disk before the analysis
            // reads it.
            QFile file(dir.filePath("Veltrano.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        // The settings are read while the analysis is constructed, so the directory is set just
        // around that line. Resetting it at once also keeps later tests from reading this
        // temporary folder.
        setIniSettingsDirectory(dir.path());
        WQM_TsneAnalysis tsne(nullptr, TsneBackend::BestGpu);
        setIniSettingsDirectory(QString());
        EXPECT_EQ(tsne.iterations, c.iterations);
        EXPECT_EQ(tsne.exaggerationIterations, c.exaggerationIterations);
        EXPECT_EQ(tsne.exponentialDecay, c.decay);
        EXPECT_EQ(tsne.perplexity, c.perplexity);
        EXPECT_EQ(tsne.knnLibrary, c.knnLibrary);
        EXPECT_EQ(tsne.kernelRadius, c.kernelRadius);
        EXPECT_DOUBLE_EQ(tsne.knnParameter1, c.parameter1);
        // A kernel radius of 3 occurs only in the case with every key, the only one that sets the
        // width, the height and the second parameter.
        if (c.text && c.kernelRadius == 3) {
            EXPECT_EQ(tsne.kernelWidth, 4u);
            EXPECT_EQ(tsne.kernelHeight, 5u);
            EXPECT_DOUBLE_EQ(tsne.knnParameter2, 9.0);
        }
    }
}

} // namespace
