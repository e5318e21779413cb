/*
 * Turns calls of the core into Qt signals, keeping no state and filtering nothing. Directly
 * connected receivers run inside the callback, before it returns to the core; under Qt's default
 * connection type a receiver living in another thread is queued instead. The void pointers pass
 * through unchanged, so a receiver must know the type behind them.
 */
#include "app/shell/UI_Interface.h"

UI_Interface::UI_Interface() : QObject(nullptr) {}

void UI_Interface::dimensionsAdded()
{
    emit dimensionsAddedSignal();
}

void UI_Interface::analysisInitialized(void* analysis)
{
    emit analysisInitializedSignal(analysis);
}

void UI_Interface::analysisUpdated(void* analysis)
{
    emit analysisUpdatedSignal(analysis);
}

void UI_Interface::analysisMilestone(void* analysis)
{
    emit analysisMilestoneSignal(analysis);
}

void UI_Interface::analysisFinished(void* analysis)
{
    emit analysisFinishedSignal(analysis);
}

void UI_Interface::readyForDeletion(void* analysis)
{
    emit readyForDeletionSignal(analysis);
}

void UI_Interface::newDerivedDataAdded()
{
    emit newDerivedDataAddedSignal();
}

void UI_Interface::dataRefreshed(void* data)
{
    emit dataRefreshedSignal(data);
}

void UI_Interface::selectionRefreshed(void* data)
{
    emit selectionRefreshedSignal(data);
}

void UI_Interface::selectionRefreshFinished(void* data)
{
    emit selectionRefreshFinishedSignal(data);
}

void UI_Interface::highlightRefreshed(void* data)
{
    emit highlightRefreshedSignal(data);
}

void UI_Interface::spadeTreeRefreshed(void* data)
{
    emit spadeTreeRefreshedSignal(data);
}

void UI_Interface::highlightMarker(const QString& markerName)
{
    // The signal carries its own copy: a receiver may outlive the caller's string.
    const QString copy = markerName;
    emit highlightMarkerSignal(copy);
}

void UI_Interface::metaDataUpdated(void* source)
{
    emit metaDataUpdatedSignal(source);
}

void UI_Interface::exclusionListUpdated()
{
    emit exclusionListUpdatedSignal();
}

// Unlike the marker name above, the list travels as a pointer and is not copied, so it has to stay
// alive until the receivers have read it.
void UI_Interface::analysesRemoved(const QStringList* analysisNames)
{
    emit analysesRemovedSignal(analysisNames);
}
