/*
 * Takes the downsampling dock from a source to new data sets: updateTable fills one row per file,
 * edits in column 2 set the clamped targets, and downsample adds a result to the manager's list.
 * The manager is a shared instance, so the test deletes it at the end.
 */
#include "panels/downsampling/UI_SelectiveDownsamplingWidget.h"

#include "DerivedDataFixture.h"

#include "data/derived/WQM_DerivedDataPoints.h"

#include <QTableWidget>

#include <gtest/gtest.h>

TEST(SelectiveDownsamplingTest, ClampsTargetsAndNamesEachNewDataSet)
{
    // Files of 120 and 30 cells give the two rows different upper limits.
    derivedfixture::loadFiles({{"/data/one.h5", derivedfixture::Matrix(120, {1.f})},
                               {"/data/two.h5", derivedfixture::Matrix(30, {1.f})}});
    WQM_DataManager* manager = WQM_DataManager::instance();
    manager->createPointDataSets();
    WQM_DerivedDataPoints* all = manager->getDerivedDataPoints("All Points", true);

    UI_SelectiveDownsamplingWidget dock;
    EXPECT_EQ(dock.windowTitle(), "Downsampling");
    dock.downsample(); // no source, no targets: nothing
    dock.source = all;
    dock.updateTable();
    ASSERT_EQ(dock.table->rowCount(), 2);
    EXPECT_EQ(dock.table->item(0, 0)->text(), "one.h5");
    EXPECT_EQ(dock.table->item(0, 1)->text(), "120");

    const size_t before = manager->listDerivedDataPoints().size();
    dock.downsample(); // all targets 0: only the debug line
    EXPECT_EQ(manager->listDerivedDataPoints().size(), before);

    dock.table->item(0, 2)->setText("500");
    // 500 is more than the 120 points available, so both the stored target and the cell text
    // become 120. Negative and non-numeric input below ends as 0.
    EXPECT_EQ(dock.targets[0], 120);
    EXPECT_EQ(dock.table->item(0, 2)->text(), "120");
    dock.table->item(1, 2)->setText("-3");
    EXPECT_EQ(dock.targets[1], 0);
    dock.table->item(1, 2)->setText("abc");
    EXPECT_EQ(dock.targets[1], 0);
    dock.table->item(1, 2)->setText("10");

    // The targets stay at 120 and 10 in every round, so a repeated name has to be told apart by
    // its numbered suffix.
    for (const char* name :
         {"All Points-downsampled", "All Points-downsampled(1)", "All Points-downsampled(2)"}) {
        dock.downsample();
        WQM_DerivedDataPoints* made = manager->listDerivedDataPoints().back();
        EXPECT_EQ(made->name(), name);
        made->updateFileIndices();
        EXPECT_EQ(made->fileCounts, (std::vector<int32_t>{120, 10}));
    }

    // A smaller source clamps the targets it can no longer serve.
    WQM_DerivedDataPoints* second = manager->listDerivedDataPoints().back();
    dock.source = manager->getDerivedDataPoints("/data/two.h5", true);
    dock.updateTable();
    // This source has no points of the first file, so 120 drops to 0, while 10 still fits within
    // the second file's 30.
    EXPECT_EQ(dock.targets[0], 0);
    EXPECT_EQ(dock.targets[1], 10);
    (void)second;
    delete manager;
}
