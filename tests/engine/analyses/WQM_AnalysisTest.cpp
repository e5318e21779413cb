/*
 * Checks the base analysis through a minimal subclass: when initialisation takes hold, how the
 * marker bits and the ordered marker list relate, and when a requested deletion happens. The
 * marker tests load a file first, because its dimension count sizes markerBits and limits the
 * accepted indices. Deletion is observed through a flag set by the destructor, as the object
 * itself cannot be asked once it is gone.
 */
#include "engine/analyses/WQM_Analysis.h"

#include "AnalysisFixture.h"
#include "RecordingUiInterface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The smallest concrete analysis; its two pure operations are not under test here.
class PlainAnalysis : public WQM_Analysis
{
public:
    // The flag belongs to the caller and must outlive the analysis, since the destructor writes to
    // it.
    explicit PlainAnalysis(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~PlainAnalysis() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>>, std::string) override
    {
        return nullptr;
    }
    void setRenderedImages(std::vector<std::vector<unsigned char>*>) override {}

    // Runs `work` as one of the analysis's own loops would.
    template <typename Work> void runBusy(Work work)
    {
        // The analysis stays busy until this scope closes, after the work has returned. Calls may
        // nest.
        BusyScope scope(*this);
        work();
    }

private:
    bool* m_destroyed;
};

TEST(WQM_AnalysisTest, StartsEmptyAndInitializesOnlyWithALoadedDataSet)
{
    analysistest::LoadedDataSet data;
    RecordingUiInterface ui;
    PlainAnalysis analysis;
    EXPECT_EQ(analysis.type, WQM_Analysis::Base);
    EXPECT_EQ(analysis.inputSelection, nullptr);
    EXPECT_FALSE(analysis.applyExclusionList);

    analysis.initialize(&ui, "tSNE");
    // Without a data set the call changes nothing, so the same object can be initialised later, as
    // happens below.
    EXPECT_EQ(analysis.callback, nullptr);
    EXPECT_EQ(analysis.name(), "");
    EXPECT_THAT(analysis.markerBits, IsEmpty());

    data.addFile("a.fcs", 2, 5, {});
    analysis.initialize(&ui, "tSNE");
    EXPECT_EQ(analysis.callback, &ui);
    EXPECT_EQ(analysis.name(), "tSNE");
    // One bit per dimension of the loaded file, all off.
    EXPECT_EQ(analysis.markerBits, std::vector<bool>(5, false));
    EXPECT_THAT(analysis.activeMarkers, IsEmpty());
    EXPECT_TRUE(ui.empty());
}

TEST(WQM_AnalysisTest, ReinitializingKeepsBitsAndEmptiesTheList)
{
    analysistest::LoadedDataSet data;
    data.addFile("a.fcs", 2, 4, {});
    PlainAnalysis analysis;
    analysis.initialize(nullptr, "A");
    analysis.setActiveMarkers({3, 1});
    analysis.initialize(nullptr, "B");
    // Bits 1 and 3 survive while the list is empty, so an empty list does not prove that no bit is
    // set.
    EXPECT_EQ(analysis.markerBits, (std::vector<bool>{false, true, false, true}));
    EXPECT_THAT(analysis.activeMarkers, IsEmpty());
}

TEST(WQM_AnalysisTest, ActiveMarkersKeepTheirOrderUntilABitChanges)
{
    analysistest::LoadedDataSet data;
    data.addFile("a.fcs", 2, 6, {});
    PlainAnalysis analysis;
    analysis.initialize(nullptr, "A");

    analysis.setActiveMarkers({4, 2, 0});
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(4, 2, 0));
    // The bit of marker 2 is already on: nothing is rebuilt.
    analysis.setMarkerActive(2, true);
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(4, 2, 0));
    analysis.setMarkerActive(5, true);
    // A changed bit rebuilds the list from the bits in ascending order, so the 4, 2, 0 given
    // earlier is lost.
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 2, 4, 5));
    analysis.setMarkerActive(0, false);
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(2, 4, 5));
    EXPECT_EQ(analysis.markerBits, (std::vector<bool>{false, false, true, false, true, true}));
}

TEST(WQM_AnalysisTest, MarkerIndicesOutsideTheDataAreDropped)
{
    analysistest::LoadedDataSet data;
    data.addFile("a.fcs", 2, 3, {});
    PlainAnalysis analysis;
    analysis.initialize(nullptr, "A");

    analysis.setActiveMarkers({2, 3, -1, 0, 99});
    // Three dimensions allow indices 0 to 2. The others are skipped one by one, and the rest keep
    // their given order.
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(2, 0));
    EXPECT_EQ(analysis.markerBits, (std::vector<bool>{true, false, true}));
    analysis.setMarkerActive(3, true);
    analysis.setMarkerActive(-1, true);
    // Still 2, 0: a rebuild from the bits would have given 0, 2, so the rejected indices did not
    // trigger one.
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(2, 0));

    // Before initialisation there are no dimensions to name.
    PlainAnalysis fresh;
    fresh.setActiveMarkers({0, 1});
    EXPECT_THAT(fresh.activeMarkers, IsEmpty());
}

TEST(WQM_AnalysisTest, DeletionWaitsForTheOutermostBusyStretch)
{
    bool destroyed = false;
    // On the heap because deleteWhenIdle ends its life; the test must not delete it as well.
    auto* analysis = new PlainAnalysis(&destroyed);
    analysis->runBusy([&] {
        analysis->runBusy([&] {
            WQM_Analysis::deleteWhenIdle(analysis);
            WQM_Analysis::deleteWhenIdle(analysis); // a second request changes nothing
        });
        // The inner stretch has ended, but the outer one still holds the analysis, so the request
        // stays pending.
        EXPECT_FALSE(destroyed);
        EXPECT_TRUE(analysis->isBusy());
    });
    // The frame that ran the work may still touch the analysis after it returned.
    EXPECT_FALSE(destroyed);
    // The deletion waits in the event queue once the outer stretch ends; it is delivered by hand
    // here, as the test runs no event loop.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(destroyed);

    bool idleDestroyed = false;
    WQM_Analysis::deleteWhenIdle(new PlainAnalysis(&idleDestroyed));
    // An analysis that is not busy is destroyed within the call, with no events to process.
    EXPECT_TRUE(idleDestroyed);
}

} // namespace
