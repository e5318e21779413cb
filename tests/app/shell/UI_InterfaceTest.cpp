// Each callback operation of the hub emits its signal with its argument.
#include "app/shell/UI_Interface.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

// Lets a QVariant carry this pointer type, which value<const QStringList*>() below needs to read
// the recorded argument back.
Q_DECLARE_METATYPE(const QStringList*)

namespace {

TEST(UI_InterfaceTest, EveryOperationEmitsItsSignal)
{
    // The spies store signal arguments by metatype, so the type is registered before the first spy
    // is built.
    qRegisterMetaType<const QStringList*>();
    UI_Interface hub;
    // The operations are called through the base interface, so a case passes only if the hub's own
    // overrides do the emitting.
    WQM_UiInterface* core = UI_Interface::callback(&hub);
    int object = 0;
    void* pointer = &object;
    const QStringList names{"Overview"};
    using Arguments = QList<QVariant>;
    const auto none = [](const Arguments& a) { return a.isEmpty(); };
    // Compares addresses only. The pointer leads to a plain int, which nothing here reads as an
    // analysis or a data set.
    const auto samePointer = [&](const Arguments& a) {
        return a.size() == 1 && a[0].value<void*>() == pointer;
    };
    struct Case
    {
        const char* signal;
        std::function<void()> call;
        std::function<bool(const Arguments&)> arguments;
    };
    const Case cases[] = {
        {SIGNAL(dimensionsAddedSignal()), [&] { core->dimensionsAdded(); }, none},
        {SIGNAL(analysisInitializedSignal(void*)), [&] { core->analysisInitialized(pointer); },
         samePointer},
        {SIGNAL(analysisUpdatedSignal(void*)), [&] { core->analysisUpdated(pointer); },
         samePointer},
        {SIGNAL(analysisMilestoneSignal(void*)), [&] { core->analysisMilestone(pointer); },
         samePointer},
        {SIGNAL(analysisFinishedSignal(void*)), [&] { core->analysisFinished(pointer); },
         samePointer},
        {SIGNAL(readyForDeletionSignal(void*)), [&] { core->readyForDeletion(pointer); },
         samePointer},
        {SIGNAL(newDerivedDataAddedSignal()), [&] { core->newDerivedDataAdded(); }, none},
        {SIGNAL(dataRefreshedSignal(void*)), [&] { core->dataRefreshed(pointer); }, samePointer},
        {SIGNAL(selectionRefreshedSignal(void*)), [&] { core->selectionRefreshed(pointer); },
         samePointer},
        {SIGNAL(selectionRefreshFinishedSignal(void*)),
         [&] { core->selectionRefreshFinished(pointer); }, samePointer},
        {SIGNAL(highlightRefreshedSignal(void*)), [&] { core->highlightRefreshed(pointer); },
         samePointer},
        {SIGNAL(spadeTreeRefreshedSignal(void*)), [&] { core->spadeTreeRefreshed(pointer); },
         samePointer},
        {SIGNAL(highlightMarkerSignal(QString)), [&] { core->highlightMarker("GAD1"); },
         [](const Arguments& a) { return a.size() == 1 && a[0].toString() == "GAD1"; }},
        {SIGNAL(metaDataUpdatedSignal(void*)), [&] { core->metaDataUpdated(pointer); },
         samePointer},
        {SIGNAL(exclusionListUpdatedSignal()), [&] { core->exclusionListUpdated(); }, none},
        {SIGNAL(analysesRemovedSignal(const QStringList*)), [&] { core->analysesRemoved(&names); },
         [&](const Arguments& a) {
             // The address must match, so passing on a copy of the list with equal contents would
             // fail.
             return a.size() == 1 && a[0].value<const QStringList*>() == &names;
         }},
    };
    // Every signal is watched at once, so an operation that emits the wrong one is caught too.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Case& c : cases)
        spies.push_back(std::make_unique<QSignalSpy>(&hub, c.signal));
    // Counts are never cleared, so they add up over the loop: after case k, spies 0 to k hold one
    // emission and the later ones none. After k = 1, for example, the first two signals stand at 1
    // and the rest at 0. This needs each signal to appear in the table once; a second entry for
    // the same signal would bring its count to 2.
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].signal);
        cases[k].call();
        for (size_t other = 0; other < spies.size(); ++other)
            EXPECT_EQ(spies[other]->count(), other <= k ? 1 : 0) << cases[other].signal;
        // Stops the test before first() is called on an empty spy.
        ASSERT_EQ(spies[k]->count(), 1);
        EXPECT_TRUE(cases[k].arguments(spies[k]->first()));
    }
}

// An empty name still has to produce one emission, so a listener hears about it as about any other
// marker.
TEST(UI_InterfaceTest, AnEmptyMarkerNameIsPassedOn)
{
    UI_Interface hub;
    QSignalSpy spy(&hub, &UI_Interface::highlightMarkerSignal);
    // A default-constructed QString is null as well as empty; the check below asks only for
    // emptiness.
    static_cast<WQM_UiInterface&>(hub).highlightMarker(QString());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.first().at(0).toString().isEmpty());
}

} // namespace
