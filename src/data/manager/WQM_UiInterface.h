#pragma once
// The core's only way up to the user interface. The data manager, the derived data and the
// analyses hold a pointer to it (not owned; null means nobody listens) and announce every change
// through it. The main window's signal hub implements it, emitting the signal at the same
// position, so the declaration order below is part of the contract: do not reorder.
//
// Announcements are made on the GUI thread, and listeners run before the announcing operation
// continues. Untyped pointers are passed as they are; receivers tell the objects apart by comparing
// them with the objects they show.
#include <QString>
#include <QStringList>

class WQM_UiInterface
{
public:
    virtual void dimensionsAdded() = 0;
    virtual void analysisInitialized(void* analysis) = 0;
    virtual void analysisUpdated(void* analysis) = 0;
    virtual void analysisMilestone(void* analysis) = 0;
    virtual void analysisFinished(void* analysis) = 0;
    virtual void readyForDeletion(void* analysis) = 0;
    virtual void newDerivedDataAdded() = 0;
    // `object` is a derived data object or the data manager.
    virtual void dataRefreshed(void* object) = 0;
    virtual void selectionRefreshed(void* object) = 0;
    virtual void selectionRefreshFinished(void* object) = 0;
    virtual void highlightRefreshed(void* object) = 0;
    virtual void spadeTreeRefreshed(void* object) = 0;
    virtual void highlightMarker(const QString& markerName) = 0;
    virtual void metaDataUpdated(void* source) = 0;
    virtual void exclusionListUpdated() = 0;
    // The list belongs to the caller and is valid only during the call.
    virtual void analysesRemoved(const QStringList* analysisNames) = 0;

protected:
    // Nobody deletes an implementation through this interface; keeping the destructor out of the
    // virtual table leaves the sixteen operations in their slots.
    ~WQM_UiInterface() = default;
};
