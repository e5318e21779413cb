/*
 * Checks unblockSignals both as the deleter of a guard and called directly with null.
 */
#include "data/util/SignalBlocking.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

TEST(SignalBlockingTest, GuardSwitchesSignalsBackOn)
{
    QObject object;
    {
        QObject* blocked = &object;
        object.blockSignals(true);
        // The deleter gets the address of blocked and frees nothing; blocked must outlive the
        // guard.
        std::unique_ptr<QObject*, void (*)(QObject**)> guard(&blocked, unblockSignals);
        EXPECT_TRUE(object.signalsBlocked());
    }
    EXPECT_FALSE(object.signalsBlocked());

    QObject* none = nullptr;
    unblockSignals(&none);
    unblockSignals(nullptr);
}
