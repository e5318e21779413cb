/*
 * Checks that the recording UI turns each notification into one entry holding the operation and
 * its argument, in the order of the calls. The calls go through a pointer to the interface, the
 * way a manager makes them, so the overrides themselves are tested. Other tests depend on this
 * order and on clear().
 */
#include "RecordingUiInterface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

TEST(WQM_UiInterfaceTest, RecordingSeesEveryCallInOrder)
{
    RecordingUiInterface recorder;
    WQM_UiInterface* ui = &recorder;
    // Only the addresses of these two variables matter: they tell analysis objects from data
    // objects.
    int analysis = 0;
    int data = 0;
    std::vector<size_t> seenDuringCall;
    // Notes how many calls are stored at the moment the hook runs, which reveals whether recording
    // comes before or after it.
    recorder.onCall = [&](const UiCall&) { seenDuringCall.push_back(recorder.calls.size()); };

    ui->dimensionsAdded();
    ui->analysisInitialized(&analysis);
    ui->analysisUpdated(&analysis);
    ui->analysisMilestone(&analysis);
    ui->analysisFinished(&analysis);
    ui->readyForDeletion(&analysis);
    ui->newDerivedDataAdded();
    ui->dataRefreshed(&data);
    ui->selectionRefreshed(&data);
    ui->selectionRefreshFinished(nullptr);
    ui->highlightRefreshed(&data);
    ui->spadeTreeRefreshed(&data);
    ui->highlightMarker("CD3");
    ui->metaDataUpdated(&data);
    ui->exclusionListUpdated();
    {
        // The list is destroyed at the end of this block, so a recorder that kept only the pointer
        // would be left with a dangling one.
        const QStringList names = {"Overview", "B cells"};
        ui->analysesRemoved(&names);
    } // the recorder keeps its own copy of the names
    ui->analysesRemoved(nullptr);

    UiCall removedNull(UiOp::AnalysesRemoved);
    // Keeps a null list apart from an empty one, which would otherwise compare equal.
    removedNull.namesWereNull = true;
    EXPECT_THAT(
        recorder.calls,
        ElementsAre(
            UiCall(UiOp::DimensionsAdded), UiCall(UiOp::AnalysisInitialized, &analysis),
            UiCall(UiOp::AnalysisUpdated, &analysis), UiCall(UiOp::AnalysisMilestone, &analysis),
            UiCall(UiOp::AnalysisFinished, &analysis), UiCall(UiOp::ReadyForDeletion, &analysis),
            UiCall(UiOp::NewDerivedDataAdded), UiCall(UiOp::DataRefreshed, &data),
            UiCall(UiOp::SelectionRefreshed, &data),
            UiCall(UiOp::SelectionRefreshFinished, nullptr),
            UiCall(UiOp::HighlightRefreshed, &data), UiCall(UiOp::SpadeTreeRefreshed, &data),
            UiCall(UiOp::HighlightMarker, "CD3"), UiCall(UiOp::MetaDataUpdated, &data),
            UiCall(UiOp::ExclusionListUpdated),
            UiCall(UiOp::AnalysesRemoved, QStringList{"Overview", "B cells"}), removedNull));
    // One hook run for each of the 17 calls above, those with a null argument included.
    EXPECT_EQ(seenDuringCall.size(), 17u);
    EXPECT_EQ(seenDuringCall.front(), 1u); // the hook runs once the call is recorded
    EXPECT_EQ(recorder.count(UiOp::AnalysesRemoved), 2);
    EXPECT_THAT(recorder.objectsOf(UiOp::DataRefreshed), ElementsAre(&data));

    recorder.clear();
    ui->selectionRefreshed(&data);
    ui->selectionRefreshFinished(&data);
    // Only the two calls made after clear() remain.
    EXPECT_THAT(recorder.operations(),
                ElementsAre(UiOp::SelectionRefreshed, UiOp::SelectionRefreshFinished));
}
