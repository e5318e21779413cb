#pragma once
// A callback interface for tests: records every announcement, with its arguments, in call order.
//
//   RecordingUiInterface ui;
//   manager.callback = &ui;
//   ...
//   EXPECT_THAT(ui.operations(), ElementsAre(UiOp::SelectionRefreshed,
//                                            UiOp::SelectionRefreshFinished));
//   EXPECT_EQ(ui.calls.back(), UiCall(UiOp::SelectionRefreshFinished, &manager));
//
// A hook runs inside each announcement, so a test can look at the announcer's state at the moment
// a listener would.
#include "data/manager/WQM_UiInterface.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

// One enumerator per operation, in the interface's slot order.
enum class UiOp {
    DimensionsAdded,
    AnalysisInitialized,
    AnalysisUpdated,
    AnalysisMilestone,
    AnalysisFinished,
    ReadyForDeletion,
    NewDerivedDataAdded,
    DataRefreshed,
    SelectionRefreshed,
    SelectionRefreshFinished,
    HighlightRefreshed,
    SpadeTreeRefreshed,
    HighlightMarker,
    MetaDataUpdated,
    ExclusionListUpdated,
    AnalysesRemoved,
};

// The operation's name in the interface ("dataRefreshed").
const char* uiOpName(UiOp op);

struct UiCall
{
    UiCall() = default;
    explicit UiCall(UiOp op, const void* object = nullptr) : op(op), object(object) {}
    UiCall(UiOp op, std::nullptr_t) : op(op) {}
    UiCall(UiOp op, QString text) : op(op), text(std::move(text)) {}
    // Without it a string literal would bind to the pointer argument.
    UiCall(UiOp op, const char* text) : op(op), text(QString::fromUtf8(text)) {}
    UiCall(UiOp op, QStringList names) : op(op), names(std::move(names)) {}

    UiOp op = UiOp::DimensionsAdded;
    const void* object = nullptr; // the pointer argument, when the operation takes one
    QString text;                 // highlightMarker's marker name
    QStringList names;            // analysesRemoved's names, copied at the call
    bool namesWereNull = false;   // analysesRemoved was given a null list
};

bool operator==(const UiCall& a, const UiCall& b);
inline bool operator!=(const UiCall& a, const UiCall& b)
{
    return !(a == b);
}
// Readable gtest and gmock failure messages.
void PrintTo(const UiCall& call, std::ostream* os);
void PrintTo(UiOp op, std::ostream* os);

class RecordingUiInterface : public WQM_UiInterface
{
public:
    void dimensionsAdded() override;
    void analysisInitialized(void* analysis) override;
    void analysisUpdated(void* analysis) override;
    void analysisMilestone(void* analysis) override;
    void analysisFinished(void* analysis) override;
    void readyForDeletion(void* analysis) override;
    void newDerivedDataAdded() override;
    void dataRefreshed(void* object) override;
    void selectionRefreshed(void* object) override;
    void selectionRefreshFinished(void* object) override;
    void highlightRefreshed(void* object) override;
    void spadeTreeRefreshed(void* object) override;
    void highlightMarker(const QString& markerName) override;
    void metaDataUpdated(void* source) override;
    void exclusionListUpdated() override;
    void analysesRemoved(const QStringList* analysisNames) override;

    // The operations alone, in call order.
    std::vector<UiOp> operations() const;
    // The pointer arguments of every call of `op`, in call order.
    std::vector<const void*> objectsOf(UiOp op) const;
    int count(UiOp op) const;
    bool empty() const { return calls.empty(); }
    void clear() { calls.clear(); }

    std::vector<UiCall> calls;
    // Called after each call is recorded, inside the announcement.
    std::function<void(const UiCall&)> onCall;

private:
    void record(UiCall call);
};
