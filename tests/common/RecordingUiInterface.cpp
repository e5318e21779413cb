/*
 * Turns each callback of the UI interface into a UiCall value and appends it to one list, which
 * the query methods filter and tests compare. The overrides differ only in the operation and
 * argument they pack; record() does the storing and then runs the hook. Equality and the PrintTo
 * functions work on the same values, so a failed expectation shows calls in readable form. Object
 * pointers are kept as plain addresses and are not dereferenced here, so a recorded call may
 * outlive the object it names.
 */
#include "RecordingUiInterface.h"

#include <algorithm>
#include <utility>

const char* uiOpName(UiOp op)
{
    // There is no default case, so compilers that check enum switches can point out an enumerator
    // without a name. The fallback after the switch serves values outside the enum.
    switch (op) {
    case UiOp::DimensionsAdded:
        return "dimensionsAdded";
    case UiOp::AnalysisInitialized:
        return "analysisInitialized";
    case UiOp::AnalysisUpdated:
        return "analysisUpdated";
    case UiOp::AnalysisMilestone:
        return "analysisMilestone";
    case UiOp::AnalysisFinished:
        return "analysisFinished";
    case UiOp::ReadyForDeletion:
        return "readyForDeletion";
    case UiOp::NewDerivedDataAdded:
        return "newDerivedDataAdded";
    case UiOp::DataRefreshed:
        return "dataRefreshed";
    case UiOp::SelectionRefreshed:
        return "selectionRefreshed";
    case UiOp::SelectionRefreshFinished:
        return "selectionRefreshFinished";
    case UiOp::HighlightRefreshed:
        return "highlightRefreshed";
    case UiOp::SpadeTreeRefreshed:
        return "spadeTreeRefreshed";
    case UiOp::HighlightMarker:
        return "highlightMarker";
    case UiOp::MetaDataUpdated:
        return "metaDataUpdated";
    case UiOp::ExclusionListUpdated:
        return "exclusionListUpdated";
    case UiOp::AnalysesRemoved:
        return "analysesRemoved";
    }
    return "?";
}

bool operator==(const UiCall& a, const UiCall& b)
{
    // Objects are compared by address, not by content. The null flag takes part because a null
    // list and an empty list both leave names empty.
    return a.op == b.op && a.object == b.object && a.text == b.text && a.names == b.names &&
           a.namesWereNull == b.namesWereNull;
}

void PrintTo(UiOp op, std::ostream* os)
{
    *os << uiOpName(op);
}

void PrintTo(const UiCall& call, std::ostream* os)
{
    *os << uiOpName(call.op) << "(";
    // Shows just the argument that the operation carries: nothing for dimensionsAdded(), quoted
    // text for highlightMarker("A"), and an address for operations in the default case. A new
    // operation without a pointer argument needs its own case, or it prints a null address.
    switch (call.op) {
    case UiOp::DimensionsAdded:
    case UiOp::NewDerivedDataAdded:
    case UiOp::ExclusionListUpdated:
        break;
    case UiOp::HighlightMarker:
        *os << '"' << call.text.toStdString() << '"';
        break;
    case UiOp::AnalysesRemoved:
        // Keeps analysesRemoved(null) apart from analysesRemoved([]), which would otherwise look
        // alike in a failure message.
        if (call.namesWereNull)
            *os << "null";
        else
            *os << "[" << call.names.join(QStringLiteral(", ")).toStdString() << "]";
        break;
    default:
        *os << call.object;
        break;
    }
    *os << ")";
}

void RecordingUiInterface::record(UiCall call)
{
    // Stored before the hook runs, so a hook that queries this recorder already finds the current
    // call. The hook receives a reference into the vector, which holds only until calls grows or
    // is cleared.
    calls.push_back(std::move(call));
    if (onCall)
        onCall(calls.back());
}

void RecordingUiInterface::dimensionsAdded()
{
    record(UiCall(UiOp::DimensionsAdded));
}

void RecordingUiInterface::analysisInitialized(void* analysis)
{
    record(UiCall(UiOp::AnalysisInitialized, analysis));
}

void RecordingUiInterface::analysisUpdated(void* analysis)
{
    record(UiCall(UiOp::AnalysisUpdated, analysis));
}

void RecordingUiInterface::analysisMilestone(void* analysis)
{
    record(UiCall(UiOp::AnalysisMilestone, analysis));
}

void RecordingUiInterface::analysisFinished(void* analysis)
{
    record(UiCall(UiOp::AnalysisFinished, analysis));
}

void RecordingUiInterface::readyForDeletion(void* analysis)
{
    record(UiCall(UiOp::ReadyForDeletion, analysis));
}

void RecordingUiInterface::newDerivedDataAdded()
{
    record(UiCall(UiOp::NewDerivedDataAdded));
}

void RecordingUiInterface::dataRefreshed(void* object)
{
    record(UiCall(UiOp::DataRefreshed, object));
}

void RecordingUiInterface::selectionRefreshed(void* object)
{
    record(UiCall(UiOp::SelectionRefreshed, object));
}

void RecordingUiInterface::selectionRefreshFinished(void* object)
{
    record(UiCall(UiOp::SelectionRefreshFinished, object));
}

void RecordingUiInterface::highlightRefreshed(void* object)
{
    record(UiCall(UiOp::HighlightRefreshed, object));
}

void RecordingUiInterface::spadeTreeRefreshed(void* object)
{
    record(UiCall(UiOp::SpadeTreeRefreshed, object));
}

void RecordingUiInterface::highlightMarker(const QString& markerName)
{
    record(UiCall(UiOp::HighlightMarker, markerName));
}

void RecordingUiInterface::metaDataUpdated(void* source)
{
    record(UiCall(UiOp::MetaDataUpdated, source));
}

void RecordingUiInterface::exclusionListUpdated()
{
    record(UiCall(UiOp::ExclusionListUpdated));
}

void RecordingUiInterface::analysesRemoved(const QStringList* analysisNames)
{
    // The list is copied because the caller's pointer need not stay valid after the announcement.
    // Null becomes an empty list, with the flag set below to record the difference.
    UiCall call(UiOp::AnalysesRemoved, analysisNames ? *analysisNames : QStringList());
    call.namesWereNull = analysisNames == nullptr;
    record(std::move(call));
}

std::vector<UiOp> RecordingUiInterface::operations() const
{
    std::vector<UiOp> ops;
    ops.reserve(calls.size());
    for (const UiCall& call : calls)
        ops.push_back(call.op);
    return ops;
}

std::vector<const void*> RecordingUiInterface::objectsOf(UiOp op) const
{
    // Calls are kept even when their object is null, so the result has as many elements as
    // count(op) reports.
    std::vector<const void*> objects;
    for (const UiCall& call : calls)
        if (call.op == op)
            objects.push_back(call.object);
    return objects;
}

int RecordingUiInterface::count(UiOp op) const
{
    return int(std::count_if(calls.begin(), calls.end(),
                             [op](const UiCall& call) { return call.op == op; }));
}
