#pragma once
// The signal hub: the one implementation of the core's callback interface. Operation k emits
// signal k with the same argument, so receivers connect to Qt signals while the core keeps a
// plain WQM_UiInterface pointer. Created once by the main window and never deleted.
#include "data/manager/WQM_UiInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

class UI_Interface : public QObject, public WQM_UiInterface
{
    Q_OBJECT
public:
    UI_Interface();

    void dimensionsAdded() override;
    void analysisInitialized(void* analysis) override;
    void analysisUpdated(void* analysis) override;
    void analysisMilestone(void* analysis) override;
    void analysisFinished(void* analysis) override;
    void readyForDeletion(void* analysis) override;
    void newDerivedDataAdded() override;
    void dataRefreshed(void* data) override;
    void selectionRefreshed(void* data) override;
    void selectionRefreshFinished(void* data) override;
    void highlightRefreshed(void* data) override;
    void spadeTreeRefreshed(void* data) override;
    void highlightMarker(const QString& markerName) override;
    void metaDataUpdated(void* source) override;
    void exclusionListUpdated() override;
    void analysesRemoved(const QStringList* analysisNames) override;

    // The core's view of a hub; null for a null hub.
    static WQM_UiInterface* callback(UI_Interface* hub) { return hub; }

signals:
    void dimensionsAddedSignal();
    void analysisInitializedSignal(void* analysis);
    void analysisUpdatedSignal(void* analysis);
    void analysisMilestoneSignal(void* analysis);
    void analysisFinishedSignal(void* analysis);
    void readyForDeletionSignal(void* analysis);
    void newDerivedDataAddedSignal();
    void dataRefreshedSignal(void* data);
    void selectionRefreshedSignal(void* data);
    void selectionRefreshFinishedSignal(void* data);
    void highlightRefreshedSignal(void* data);
    void spadeTreeRefreshedSignal(void* data);
    void highlightMarkerSignal(QString markerName);
    void metaDataUpdatedSignal(void* source);
    void exclusionListUpdatedSignal();
    void analysesRemovedSignal(const QStringList* analysisNames);
};
