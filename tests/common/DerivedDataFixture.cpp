/*
 * Builds small files in memory and adds them to the process-wide data manager, so tests control
 * the values that code under test reads. loadFiles turns each value matrix into a header and a
 * container and adds both as one entry. storedValue then finds an entry by its position in the
 * manager, which is the index that pointsOfFile puts into its points. TearDown deletes the
 * manager, so files loaded by one test do not reach the next.
 */
#include "DerivedDataFixture.h"

#include "data/model/Bfloat16.h"

#include <limits>
#include <memory>

namespace derivedfixture {

WQM_DataManager* loadFiles(const std::vector<FileSpec>& files)
{
    // Deleting first makes the specs take positions from 0 in the new manager; pointers into the
    // old one are dead from here on.
    delete WQM_DataManager::instance();
    WQM_DataManager* manager = WQM_DataManager::instance();
    for (const FileSpec& spec : files) {
        // The first row sets the width of the whole file, so later rows must be at least as long.
        // A spec without rows gets no dimensions.
        const uint32_t columns = spec.values.empty() ? 0 : uint32_t(spec.values.front().size());
        auto header = std::make_unique<WQM_FileHeader>();
        header->setFileName(spec.name);
        header->setEventCount(int32_t(spec.values.size()), true);
        for (uint32_t c = 0; c < columns; ++c) {
            WQM_DimensionInfo dimension;
            dimension.longName = QStringLiteral("g%1").arg(c);
            dimension.shortName = dimension.longName;
            dimension.bits = 32;
            dimension.scale = 1.0;
            header->dimensions().push_back(dimension);
        }
        header->rebuildNameLists();
        auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
        container->resize(spec.values.size(), columns);
        for (size_t r = 0; r < spec.values.size(); ++r)
            for (uint32_t c = 0; c < columns; ++c)
                container->set(r, c, spec.values[r][c]);
        WQM_FileEntry entry(spec.name, header.get(), container);
        EXPECT_EQ(manager->addLoadedFile(entry), 0) << spec.name.toStdString();
        // The entry was built from the raw pointer, so the unique_ptr must let go, or it would
        // delete the header at the end of this pass.
        header.release();
    }
    return manager;
}

Matrix randomMatrix(std::mt19937& rng, size_t rows, size_t columns, double zeroShare,
                    double nanShare, double infShare)
{
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::uniform_int_distribution<int> level(1, 40);
    Matrix m(rows, std::vector<float>(columns));
    for (auto& row : m) {
        for (float& v : row) {
            // One draw picks the kind by stacked shares: with nanShare 0.1, infShare 0.1 and
            // zeroShare 0.5, a draw of 0.05 gives NaN, 0.15 an infinity, 0.6 a zero and 0.8 a
            // level value.
            const double s = share(rng);
            if (s < nanShare) {
                v = std::numeric_limits<float>::quiet_NaN();
            } else if (s < nanShare + infShare) {
                v = (level(rng) % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
            } else if (s < nanShare + infShare + zeroShare) {
                v = 0.0f;
            } else {
                uint16_t pattern;
                // Levels 1 to 40 give about 0.37 to 14.8. Rounding through bfloat16 here lets
                // tests compare the matrix exactly with values kept at that precision.
                floatToBfloat16(pattern, float(level(rng)) * 0.37f);
                v = bfloat16ToFloat(pattern);
            }
        }
    }
    return m;
}

float storedValue(const PointRef& point, uint32_t dimension)
{
    return WQM_DataManager::instance()->files[size_t(point.file)].container()->get(point.row,
                                                                                   dimension);
}

std::vector<PointRef> pointsOfFile(int16_t file, uint64_t rows)
{
    std::vector<PointRef> points;
    for (uint64_t r = 0; r < rows; ++r)
        points.push_back(PointRef{file, r});
    return points;
}

void DataManagerTest::TearDown()
{
    delete WQM_DataManager::instance();
}

} // namespace derivedfixture
