#pragma once
// A real map widget on screen (under Xvfb) showing a t-SNE analysis whose embedding the test
// chooses, over files held by the process-wide data manager, with read-back of the frame it draws.
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <QColor>
#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class ScatterplotMapGLTest : public derivedfixture::DataManagerTest
{
protected:
    static constexpr int side = 200;

    void TearDown() override
    {
        map.reset();
        analysis.reset();
        derivedfixture::DataManagerTest::TearDown();
    }

    // One file per matrix (named "f0.csv", "f1.csv", ...), a t-SNE map of all their points in
    // file order at `positions` (x y per point), shown 200 x 200 and bound with every dimension.
    // Points are drawn large and opaque so that a point's centre pixel shows its colour exactly.
    void showMap(const std::vector<derivedfixture::Matrix>& files,
                 const std::vector<float>& positions, int level = -1)
    {
        makeMap(files, positions, level);
        showMadeMap();
        map->loadData(int(manager->header()->dimensionCount()));
    }

    // The map of showMap(), not yet shown (so without a renderer).
    void makeMap(const std::vector<derivedfixture::Matrix>& files,
                 const std::vector<float>& positions, int level = -1)
    {
        std::vector<derivedfixture::FileSpec> specs;
        for (size_t f = 0; f < files.size(); ++f)
            specs.push_back({QStringLiteral("f%1.csv").arg(f), files[f]});
        manager = derivedfixture::loadFiles(specs);
        manager->callback = &ui;
        manager->createPointDataSets();
        selection.points.clear();
        for (size_t f = 0; f < files.size(); ++f) {
            const auto points = derivedfixture::pointsOfFile(int16_t(f), files[f].size());
            selection.points.insert(selection.points.end(), points.begin(), points.end());
        }
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        analysis->initialize(&ui, "Map");
        analysis->setInputSelection(&selection);
        analysis->prepareData();
        analysis->level = level;
        ASSERT_EQ(analysis->embedding->coordinates.size(), positions.size());
        analysis->embedding->coordinates = positions;

        map = std::make_unique<UI_ScatterplotWidget>(analysis.get(), nullptr);
        map->resize(side, side);
        map->_metaDataCategories = &manager->metaData;
    }

    void showMadeMap()
    {
        map->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(map.get()));
        ASSERT_NE(map->_renderer, nullptr);
        map->pointSizeChanged(0.08f);
        map->pointOpacityChanged(1.0f);
    }

    // The frame the widget draws now, top row first.
    QImage frame() { return map->grabFramebuffer().convertToFormat(QImage::Format_RGB888); }

    // The pixel at the centre of point i in `image`, from the renderer's normalised positions.
    QPoint centreOf(size_t i) const
    {
        const WQM_PointRenderer& r = *map->_renderer;
        const float x = r._normalizedPositions[2 * i], y = r._normalizedPositions[2 * i + 1];
        return {int(x * float(r._viewSide)), side - 1 - int(y * float(r._viewSide))};
    }

    QColor colourOf(const QImage& image, size_t i) const { return image.pixelColor(centreOf(i)); }

    // A registered cluster set with these members, names and colours.
    WQM_DerivedDataClusters* addClusters(const QString& name,
                                         const std::vector<std::vector<PointRef>>& members,
                                         const std::vector<std::string>& names,
                                         const std::vector<std::string>& colours)
    {
        WQM_DerivedDataClusters* set = manager->getDerivedDataClusters(name, true);
        set->notify = false;
        set->setClusters(members, nullptr, {}, nullptr);
        for (size_t i = 0; i < members.size(); ++i)
            set->setClusterNameColorAndId(int32_t(i), i < names.size() ? names[i] : "",
                                          i < colours.size() ? colours[i] : "", 0);
        set->colorCache.clear();
        return set;
    }

    static std::string describe(const QColor& c)
    {
        return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
               std::to_string(c.blue());
    }

    static bool near(const QColor& a, const QColor& b, int tolerance = 2)
    {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    RecordingUiInterface ui;
    WQM_DataManager* manager = nullptr;
    WQM_DerivedDataPoints selection;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
    std::unique_ptr<UI_ScatterplotWidget> map;
};

#define EXPECT_COLOUR(actual, expected)                                                            \
    EXPECT_TRUE(near(actual, expected)) << describe(actual) << " vs " << describe(expected)
