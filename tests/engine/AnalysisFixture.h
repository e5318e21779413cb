#pragma once
// A loaded data set in the process-wide data manager for the analysis tests, removed again when
// the fixture goes.
#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_DimensionInfo.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace analysistest {

class LoadedDataSet
{
public:
    // Deleting the singleton clears it; instance() then makes a fresh, empty one.
    LoadedDataSet() { delete WQM_DataManager::instance(); }
    ~LoadedDataSet() { delete WQM_DataManager::instance(); }
    LoadedDataSet(const LoadedDataSet&) = delete;
    LoadedDataSet& operator=(const LoadedDataSet&) = delete;

    // Adds a file of `rows` x `columns` values, row-major; dimensions are named M0, M1, ...
    void addFile(const QString& name, uint64_t rows, uint32_t columns,
                 const std::vector<float>& values)
    {
        auto header = std::make_unique<WQM_FileHeader>();
        header->setFileName(name);
        header->setEventCount(int32_t(rows), true);
        for (uint32_t c = 0; c < columns; ++c) {
            WQM_DimensionInfo dimension;
            dimension.longName = QStringLiteral("M%1").arg(c);
            dimension.shortName = dimension.longName;
            header->dimensions().push_back(dimension);
        }
        header->rebuildNameLists();
        auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
        container->resize(rows, columns);
        for (uint64_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                container->set(r, c, values.empty() ? 0.f : values[r * columns + c]);
        WQM_FileEntry entry(name, header.get(), container);
        ASSERT_EQ(WQM_DataManager::instance()->addLoadedFile(entry), 0);
        header.release();
    }

    WQM_DataManager* manager() const { return WQM_DataManager::instance(); }
};

} // namespace analysistest
