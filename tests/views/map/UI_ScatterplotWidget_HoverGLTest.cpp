#include "map/ScatterplotMapGLFixture.h"

#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSize>

#include <algorithm>

namespace {

// Three cells of one file far apart on the map, named "c0" to "c2"; marker g1 holds 2.5, 7 and 9.
// Preset level 0 holds c0 in "T cells" and c1 in "B cells", level 1 holds c0 in "CD4".
class MapHoverGLTest : public ScatterplotMapGLTest
{
protected:
    void SetUp() override
    {
        showMap({{{0, 2.5f}, {0, 7}, {0, 9}}}, {0, 0, 1, 0, 0.5f, 1});
        manager->files[0].header()->itemNames() = QStringList{"c0", "c1", "c2"};
        addClusters("level0", {{{0, 0}}, {{0, 1}}}, {"T cells", "B cells"}, {});
        addClusters("level1", {{{0, 0}}}, {"CD4"}, {});
        // The box looks the preset levels up when it is made.
        delete map->_hoverOverlay;
        map->_hoverOverlay = new UI_ScatterplotOverlayWidget(map.get(), manager);
        frame(); // draws the picking image
    }

    // A move without a button at the centre of point i, in widget coordinates.
    QPoint widgetCentreOf(size_t i) const { return centreOf(i); }

    void moveTo(const QPoint& pos)
    {
        QMouseEvent event(QEvent::MouseMove, pos, map->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(map.get(), &event);
    }

    UI_ScatterplotOverlayWidget& box() { return *map->_hoverOverlay; }
};

} // namespace

TEST_F(MapHoverGLTest, ShowsTheCellUnderTheCursorBesideIt)
{
    // The panel slid down out of sight leaves the map's whole height to the box.
    UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
    panel->slideDown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->y() >= map->height(); }, 5000));
    // Where the map has room the box sits below and right of the cursor.
    moveTo(widgetCentreOf(2));
    ASSERT_TRUE(box().isVisible());
    EXPECT_EQ(box().pos(), widgetCentreOf(2) + QPoint(10, 10));

    map->setMarker(1);
    const QPoint at = widgetCentreOf(0);
    moveTo(at);
    ASSERT_TRUE(box().isVisible());
    EXPECT_EQ(box()._titleLabel->text(), QStringLiteral("c0"));
    EXPECT_EQ(box()._bodyLabel->text(), QStringLiteral("T cells\n CD4\n \ng1 expression: 2.5"));

    moveTo(widgetCentreOf(2));
    ASSERT_TRUE(box().isVisible());
    EXPECT_EQ(box()._titleLabel->text(), QStringLiteral("c2"));
    EXPECT_EQ(box()._bodyLabel->text(), QStringLiteral("\ng1 expression: 9"));

    // A category shown in the map adds its label.
    MetaDataCategory category;
    category.name = QStringLiteral("donor");
    category.values = {{MetaDataValue{"d1", "#FF0000", 0}, MetaDataValue{"d2", "#00FF00", 1},
                        MetaDataValue{"d1", "#FF0000", 0}}};
    category.labelColors = {255, 0, 0, 0, 255, 0};
    manager->metaData.push_back(category);
    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    map->selectMetaData(1);
    frame();
    moveTo(widgetCentreOf(1));
    EXPECT_EQ(box()._bodyLabel->text(),
              QStringLiteral("B cells\n \ng1 expression: 7\n\ndonor: d2"));
}

TEST_F(MapHoverGLTest, TheBoxStaysInsideTheMapAndGoesWhenThePointerLeaves)
{
    // c1 lies at the right edge, c0 at the bottom edge: the box turns to the cursor's other side.
    for (size_t cell : {size_t(0), size_t(1)}) {
        const QPoint at = widgetCentreOf(cell);
        moveTo(at);
        ASSERT_TRUE(box().isVisible());
        const QRect placed(box().pos(), box().size());
        EXPECT_TRUE(map->rect().contains(placed)) << cell;
        EXPECT_FALSE(placed.contains(at)) << cell;
    }
    EXPECT_LT(box().x(), widgetCentreOf(1).x());

    // Off the map, the box goes: out of the widget, onto the map's own panel, and while the map
    // is hidden (floating or docking the dock hides it for a moment).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(map.get(), &leave);
    EXPECT_TRUE(box().isHidden());
    moveTo(widgetCentreOf(2));
    ASSERT_FALSE(box().isHidden());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(map->_settingsPanel, &enter);
    EXPECT_TRUE(box().isHidden());
    moveTo(widgetCentreOf(2));
    ASSERT_FALSE(box().isHidden());
    map->hide();
    map->show();
    EXPECT_TRUE(box().isHidden());
}

TEST_F(MapHoverGLTest, EmptySpaceHidesTheBoxAndPlacesOutsideThePickingImageKeepIt)
{
    moveTo(widgetCentreOf(1));
    ASSERT_TRUE(box().isVisible());
    // The top row lies beyond the picking image (y counts from the bottom edge).
    moveTo(QPoint(100, 0));
    EXPECT_TRUE(box().isVisible());
    moveTo(QPoint(100, 100)); // between the points
    EXPECT_FALSE(box().isVisible());
}

TEST_F(MapHoverGLTest, APickedIdBeyondThePointsIsNotUsed)
{
    moveTo(widgetCentreOf(1));
    ASSERT_TRUE(box().isVisible());
    // A picking image left from a larger embedding.
    WQM_PointRenderer& r = *map->_renderer;
    const QPoint at(100, 100);
    r._pickingIds[size_t(at.x()) + size_t(side - at.y()) * r._viewWidth] = 50;
    moveTo(at);
    EXPECT_FALSE(box().isVisible());
}

TEST_F(MapHoverGLTest, OnAComparisonDatasetTheBoxSitsCentredAtTheBottom)
{
    manager->datasetKind = 2;
    // The comparison's maps share a panel outside them: their whole height is the box's room.
    UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
    panel->slideDown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->y() >= map->height(); }, 5000));
    moveTo(widgetCentreOf(0));
    ASSERT_TRUE(box().isVisible());
    EXPECT_EQ(box().x(), (map->width() - box().width()) / 2);
    EXPECT_EQ(box().y(), map->height() - box().height() - 10);
}

TEST_F(MapHoverGLTest, TheBottomEdgeLiftsThePanelHandle)
{
    UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
    panel->open = false;
    moveTo(QPoint(100, side - 5));
    EXPECT_TRUE(panel->isHandleShown());
    moveTo(QPoint(100, side - 40));
    EXPECT_FALSE(panel->isHandleShown());
}

TEST_F(MapHoverGLTest, TheClusterUnderTheCursorIsHighlighted)
{
    map->setOtfClustering(WQM_PointRenderer::OnTheFlyClusteringOn);
    map->cluster();
    ASSERT_NE(map->_renderer->_clusterSet, nullptr);
    moveTo(widgetCentreOf(0));
    const int under = map->_renderer->_highlightedCluster;
    EXPECT_GE(under, 0);
    EXPECT_EQ(map->_renderer->_clusterSet->highlightedCluster, under);
    moveTo(widgetCentreOf(1));
    EXPECT_GE(map->_renderer->_highlightedCluster, 0);
    EXPECT_NE(map->_renderer->_highlightedCluster, under);
}

// The picking image follows the map's size: after the map grew, shrank or changed its shape, the
// box still names the cell under the pointer, in the square the map is drawn in now.
TEST_F(MapHoverGLTest, AfterAResizeTheCellUnderThePointerIsPicked)
{
    for (QSize size : {QSize(420, 260), QSize(150, 330), QSize(90, 90)}) {
        SCOPED_TRACE(size.width());
        map->resize(size);
        QApplication::processEvents();
        frame();
        const WQM_PointRenderer& r = *map->_renderer;
        ASSERT_EQ(r._viewWidth, unsigned(size.width()));
        const int squareSide = std::min(size.width(), size.height());
        const int left = (size.width() - squareSide) / 2, bottom = (size.height() - squareSide) / 2;
        for (size_t i = 0; i < 3; ++i) {
            const float x = r._normalizedPositions[2 * i], y = r._normalizedPositions[2 * i + 1];
            const QPoint at(left + int(x * float(squareSide)),
                            size.height() - 1 - bottom - int(y * float(squareSide)));
            moveTo(at);
            ASSERT_TRUE(box().isVisible()) << i;
            EXPECT_EQ(box()._titleLabel->text(), QStringLiteral("c%1").arg(i));
        }
        EXPECT_EQ(r._pickingIds.size(), size_t(size.width()) * size_t(size.height()));
        // Beside the square, left or below it, nothing is picked.
        moveTo(QPoint(left > 0 ? left / 2 : size.width() / 2,
                      bottom > 0 ? size.height() - 1 - bottom / 2 : size.height() / 2));
        EXPECT_FALSE(box().isVisible());
    }
}
