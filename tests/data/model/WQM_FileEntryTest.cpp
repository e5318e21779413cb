#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(WQM_FileEntryTest, CopiesShareTheContainerAndLeaveTheHeaderAlone)
{
    auto header = std::make_unique<WQM_FileHeader>();
    WQM_FileEntry entry("/data/a.fcs", header.get());
    EXPECT_EQ(entry.path(), "/data/a.fcs");
    EXPECT_EQ(entry.header(), header.get());
    EXPECT_FALSE(entry.container()); // empty until a reader attaches one

    auto first = std::make_shared<WQM_HybridNonSparseDataContainer>();
    first->resize(2, 3);
    std::weak_ptr<WQM_HybridNonSparseDataContainer> firstAlive = first;
    entry.setContainer(std::move(first));
    {
        const WQM_FileEntry copy = entry;
        EXPECT_EQ(copy.container(), entry.container());
        EXPECT_EQ(entry.container().use_count(), 2);
        EXPECT_EQ(copy.container()->rowCount(), 2u);
    }
    EXPECT_EQ(entry.container().use_count(), 1);

    // A second container replaces the first, which goes once nobody else holds it.
    entry.setContainer(std::make_shared<WQM_HybridNonSparseDataContainer>());
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_EQ(entry.container()->rowCount(), 0u);

    // The header pointer can be repointed through the entry; destroying the entry never frees it.
    WQM_FileHeader other;
    entry.header() = &other;
    EXPECT_EQ(entry.header(), &other);
    {
        WQM_FileEntry doomed("/data/b.fcs", header.get());
    }
    header->setFileName("still alive");
    EXPECT_EQ(header->fileName(), "still alive");
}
