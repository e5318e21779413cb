#include "views/map/UI_ScatterplotOverlayWidget.h"
#include "DerivedDataFixture.h"
#include "data/derived/WQM_DerivedDataClusters.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using derivedfixture::DataManagerTest;
using derivedfixture::loadFiles;

namespace {

// Two files of four cells with two genes ("g0", "g1"); file 1's cells are named "b0" to "b3".
// Presets: "level0" holds {a: file 0 rows 0-1, b: file 0 row 1 and file 1 row 0}, "level1"
// holds {a-sub: file 0 row 0, file 1 row 0}; "level3" exists but "level2" does not.
class OverlayTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        manager = loadFiles(
            {{QStringLiteral("first.csv"), {{1, 2}, {3, 4.5f}, {5, 6}, {7, 8}}},
             {QStringLiteral("second.csv"), {{0.125f, 1572864}, {9, 10}, {11, 12}, {13, 14}}}});
        QStringList& names = manager->files[1].header()->itemNames();
        names = QStringList{"b0", "b1", "b2", "b3"};
        addClusters("level0", {{{0, 0}, {0, 1}}, {{0, 1}, {1, 0}}}, {"a", "b"});
        addClusters("level1", {{{0, 0}, {1, 0}}}, {"a-sub"});
        addClusters("level3", {{{0, 0}}}, {"deep"});

        MetaDataCategory category;
        category.name = QStringLiteral("tissue");
        category.values = {std::vector<MetaDataValue>(4), std::vector<MetaDataValue>(4)};
        category.values[0][0].label = QStringLiteral("liver");
        category.values[1][0].label = QStringLiteral("lung");
        manager->metaData.push_back(category);

        overlay = std::make_unique<UI_ScatterplotOverlayWidget>(&parent, manager);
    }

    void addClusters(const char* name, const std::vector<std::vector<PointRef>>& members,
                     const std::vector<std::string>& names)
    {
        WQM_DerivedDataClusters* set =
            manager->getDerivedDataClusters(QString::fromLatin1(name), true);
        set->notify = false;
        set->setClusters(members, nullptr, {}, nullptr);
        for (size_t i = 0; i < names.size(); ++i)
            set->setClusterName(int32_t(i), names[i]);
    }

    QString title() const { return overlay->_titleLabel->text(); }
    QString body() const { return overlay->_bodyLabel->text(); }

    WQM_DataManager* manager = nullptr;
    QWidget parent;
    std::unique_ptr<UI_ScatterplotOverlayWidget> overlay;
};

} // namespace

TEST_F(OverlayTest, FindsTheConsecutivePresetLevelsOnceAndStartsHidden)
{
    ASSERT_EQ(overlay->_presetClusterSets.size(), 2u);
    EXPECT_EQ(overlay->_presetClusterSets[0]->name(), "level0");
    EXPECT_EQ(overlay->_presetClusterSets[1]->name(), "level1");
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->_marker, -1);
    EXPECT_EQ(overlay->_metaDataCategory, -1);
    EXPECT_TRUE(overlay->styleSheet().contains("background: #333"));

    // A set registered later is not picked up.
    addClusters("level2", {{{0, 0}}}, {"late"});
    overlay->showPointInfo({0, 0});
    EXPECT_EQ(body(), QStringLiteral("a\n a-sub"));
}

TEST_F(OverlayTest, BodyLinesFollowTheLevelsMarkerAndCategory)
{
    struct Case
    {
        PointRef point;
        int marker;
        int category;
        QString title;
        QString body;
    };
    const Case cases[] = {
        // The last cluster holding the cell wins; deeper levels are indented by their level.
        {{0, 1}, -1, -1, "1", "b"},
        {{0, 0}, -1, -1, "0", "a\n a-sub"},
        // Nothing at level 0 means no cluster lines, though level 1 holds the cell.
        {{1, 0}, -1, -1, "b0", "b\n a-sub"},
        {{1, 3}, -1, -1, "b3", ""},
        // Without a cluster line the expression line starts with its own line break.
        {{1, 3}, 1, -1, "b3", "\ng1 expression: 14"},
        {{0, 1}, 1, -1, "1", "b\n \ng1 expression: 4.5"},
        // Six significant digits (the value is stored as bfloat16: 1.5 x 2^20 exactly).
        {{1, 0}, 1, 0, "b0", "b\n a-sub\n \ng1 expression: 1.57286e+06"},
        {{1, 0}, 0, 1, "b0", "b\n a-sub\n \ng0 expression: 0.125\n\ntissue: lung"},
        {{1, 3}, -1, 1, "b3", "\ntissue: "},
        // Category 0 is the placeholder; a category beyond the list shows nothing either.
        {{0, 0}, -1, 0, "0", "a\n a-sub"},
        {{0, 0}, -1, 7, "0", "a\n a-sub"},
        // A marker the data does not have shows no expression line.
        {{0, 2}, 2, -1, "2", ""},
    };
    for (const Case& c : cases) {
        overlay->_marker = c.marker;
        overlay->_metaDataCategory = c.category;
        overlay->showPointInfo(c.point);
        const std::string where = std::to_string(c.point.file) + "/" + std::to_string(c.point.row) +
                                  " marker " + std::to_string(c.marker) + " category " +
                                  std::to_string(c.category);
        EXPECT_EQ(title(), c.title) << where;
        EXPECT_EQ(body(), c.body) << where;
    }
}

TEST_F(OverlayTest, ANegativeFileHidesTheBoxAndUnknownCellsShowNoValues)
{
    overlay->show();
    overlay->showPointInfo({-1, 0});
    EXPECT_TRUE(overlay->isHidden());

    overlay->_marker = 0;
    overlay->_metaDataCategory = 1;
    overlay->showPointInfo({5, 2});
    EXPECT_EQ(title(), QString());
    EXPECT_EQ(body(), QStringLiteral("\ntissue: "));
    overlay->showPointInfo({0, 99});
    EXPECT_EQ(title(), QString());
    EXPECT_EQ(body(), QStringLiteral("\ntissue: "));
}
