/*
 * Draws a small four-point map and compares the colours in the rendered frames with what each
 * colouring mode should give. The tests call the map's own methods, or write fields of its side
 * panels and emit their signals by hand, and then check both the renderer's state and the pixels
 * at the points. A frame is a snapshot, so a new one is taken after a change before colours are
 * compared again. The level given to the map decides what a negative marker or category 0 means:
 * sample colours at -1, the colours of the preset cluster set at 0. The later tests cover the
 * density flags, the computation hooks and the cluster sets a map makes for itself.
 */
#include "map/ScatterplotMapGLFixture.h"

#include "panels/metadata/MetaDataListWidget.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/samples/UI_SampleStatisticsWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"
#include "views/controls/UI_ProgressSpinnerWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"
#include "views/renderer/RendererResources.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Four points at the corners of the map: file 0 rows 0 and 1, then file 1 rows 0 and 1. Marker g0
// holds 0, 10, 20 and 5.
class MapDisplayGLTest : public ScatterplotMapGLTest
{
protected:
    // Level -1 gives a map outside the built-in hierarchy, 0 one that takes its colours from the
    // set "level0".
    void showCornerMap(int level = -1)
    {
        // Values are listed per file and row, positions as x, y pairs in the same order: point 1
        // is file 0 row 1 with g0 = 10 at (1, 0), point 2 is file 1 row 0 with g0 = 20 at (0, 1).
        showMap({{{0, 1}, {10, 2}}, {{20, 3}, {5, 4}}}, {0, 0, 1, 0, 0, 1, 1, 1}, level);
    }

    // A categorical category over the four points: labels A, B, B, A in red and green.
    void addLabelCategory()
    {
        // The tests select this category with index 1, since index 0 stands for no category.
        MetaDataCategory category;
        category.name = QStringLiteral("kind");
        category.values = {std::vector<MetaDataValue>(2), std::vector<MetaDataValue>(2)};
        const char* labels[4] = {"A", "B", "B", "A"};
        for (int i = 0; i < 4; ++i) {
            // Two rows per file: i = 2 gives file 1, row 0.
            MetaDataValue& value = category.values[size_t(i / 2)][size_t(i % 2)];
            value.label = QString::fromLatin1(labels[i]);
            value.labelIndex = value.label == "A" ? 0 : 1;
            value.color = value.labelIndex == 0 ? "#FF0000" : "#00FF00";
        }
        // Three bytes per label in the order of the label index. These, the index map and the
        // colour stored in each value have to agree.
        category.labelColors = {255, 0, 0, 0, 255, 0};
        category.labelIndexMap = {{{"A", "#FF0000"}, 0}, {{"B", "#00FF00"}, 1}};
        manager->metaData.push_back(category);
    }

    // The colour map's end colours, read from its image.
    static QColor colormapEnd(int index, bool high)
    {
        // The image comes from the Qt resource system, so the resources are set up before it is
        // opened.
        initRendererResources();
        const QImage image(QStringLiteral(":/colormaps/") + colormapName(index) +
                           QStringLiteral(".png"));
        // The low end is the leftmost pixel of the first row, the high end the rightmost.
        return image.pixelColor(high ? image.width() - 1 : 0, 0);
    }

    QColor background() const
    {
        // Read from the renderer on each call, so the comparison follows a changed background.
        const auto& c = map->_renderer->_backgroundColor;
        return QColor::fromRgbF(double(c[0]), double(c[1]), double(c[2]));
    }

    void hideFile(size_t file)
    {
        // Writing the flag alone tells nobody; the signal makes the map take the visibility over.
        map->_sampleSelection->sampleFlags[file] = false;
        emit map->_sampleSelection->selectionUpdated();
    }
};

} // namespace

TEST_F(MapDisplayGLTest, MarkerColoursFollowTheValueSpan)
{
    showCornerMap();
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    map->setMarker(0);
    EXPECT_EQ(map->_currentMarker, 0);
    EXPECT_EQ(map->_renderer->_activeMarker, 0);
    EXPECT_TRUE(map->_colormapPanel->isVisible());

    // The span puts point 0 (value 0) on the low end and point 1 (value 10) on the high end, so
    // both can be compared with the end pixels of the colour map. Point 2 (value 20) is clamped to
    // the high end.
    map->setMarkerSpan(0.0f, 10.0f);
    EXPECT_EQ(map->_renderer->_markerSpans[0], std::make_pair(0.0f, 10.0f));
    EXPECT_EQ(map->_colormapPanel->_lowLabel->text(), QStringLiteral("0.00"));
    EXPECT_EQ(map->_colormapPanel->_highLabel->text(), QStringLiteral("10.00"));
    // The index is read from the renderer, so the test does not depend on which colour map is the
    // default.
    const int colormap = map->_renderer->_pointColormap;
    QImage image = frame();
    EXPECT_COLOUR(colourOf(image, 0), colormapEnd(colormap, false));
    EXPECT_COLOUR(colourOf(image, 1), colormapEnd(colormap, true));
    EXPECT_COLOUR(colourOf(image, 2), colormapEnd(colormap, true)); // beyond the span

    // An empty span puts the stored one back.
    map->setMarkerSpan(4.0f, 4.0f);
    EXPECT_EQ(map->_renderer->_markerSpans[0], std::make_pair(0.0f, 10.0f));
    // The labels round to two decimals. 12.345f is stored as about 12.3450003, just above the
    // halfway point, and so reads 12.35.
    map->setMarkerSpan(-0.5f, 12.345f);
    EXPECT_EQ(map->_colormapPanel->_lowLabel->text(), QStringLiteral("-0.50"));
    EXPECT_EQ(map->_colormapPanel->_highLabel->text(), QStringLiteral("12.35"));

    // Another colour map for the points.
    map->colormapChanged(2);
    // In marker mode the chosen colour map goes to the points; in density mode the same call
    // changes the landscape's map instead.
    EXPECT_EQ(map->_renderer->_pointColormap, 2);
    // With the span of -0.5 to 12.345 the value 10 would lie at about 0.82 of the colour map. The
    // old span puts point 1 back on the high end.
    map->setMarkerSpan(0.0f, 10.0f);
    image = frame();
    EXPECT_COLOUR(colourOf(image, 1), colormapEnd(2, true));
}

TEST_F(MapDisplayGLTest, SpanLabelsGetTheRoomTheirTextsNeedAndNeverReadMinusZero)
{
    showCornerMap();
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    map->setMarker(0);
    UI_ColormapSelectionWidget& panel = *map->_colormapPanel;
    // The panel fits when neither text is cut off, the colour strip and the high label lie inside
    // the map, and the strip starts to the right of the high label. The labels and the strip are
    // mapped to the map's coordinates first, because positions relative to different parents
    // cannot be compared.
    const auto fits = [&] {
        for (QLabel* label : {panel._lowLabel, panel._highLabel})
            if (label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                return false;
        const QRect strip(panel.activeButton()->mapTo(map.get(), QPoint()),
                          panel.activeButton()->size());
        const QRect high(panel._highLabel->mapTo(map.get(), QPoint()), panel._highLabel->size());
        // QRect::right() is the last column inside the rectangle, so the strict comparison allows
        // the two to touch but not to overlap.
        return map->rect().contains(strip) && map->rect().contains(high) &&
               strip.left() > high.right();
    };
    // A value just below zero reads as zero.
    map->setMarkerSpan(-0.001f, 50.0f);
    // Plain two-decimal formatting of -0.001 would give "-0.00".
    EXPECT_EQ(panel._lowLabel->text(), QStringLiteral("0.00"));
    EXPECT_EQ(panel._highLabel->text(), QStringLiteral("50.00"));
    EXPECT_TRUE(fits());
    map->setMarkerSpan(-1234.5f, 10.0f);
    EXPECT_EQ(panel._lowLabel->text(), QStringLiteral("-1234.50"));
    EXPECT_TRUE(fits());
    // 71 pixels is the panel's width while its texts fit the 30-pixel labels; the long text has to
    // widen it.
    EXPECT_GT(panel.visibleWidth(), 71);
    // Short texts give the room back: where they fit 30 pixels the panel is as it was laid down.
    const int wide = panel.visibleWidth();
    map->setMarkerSpan(0.0f, 1.0f);
    EXPECT_TRUE(fits());
    EXPECT_LT(panel.visibleWidth(), wide);
    // The panel stays flush with the map's right edge, so its left edge has to move whenever its
    // width changes.
    EXPECT_EQ(panel.x(), map->width() - panel.visibleWidth());
    // Text widths depend on the installed font, so the exact sizes are checked only where the text
    // really fits 30 pixels.
    if (panel._lowLabel->fontMetrics().horizontalAdvance(QStringLiteral("0.00")) < 30) {
        EXPECT_EQ(panel._lowLabel->width(), 30);
        EXPECT_EQ(panel.visibleWidth(), 71);
    }
}

TEST_F(MapDisplayGLTest, NegativeMarkersColourBySampleAndFollowTheSamplePage)
{
    showCornerMap();
    // Three bytes per file: file 0 red, file 1 blue. They are in place before the marker is set,
    // which hands them to the renderer.
    map->_sampleSelection->colorBytes = {255, 0, 0, 0, 0, 255};
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    map->setMarker(-3);
    // Any negative index is stored as NoMarker, so -3 does not survive as a value of its own.
    EXPECT_EQ(map->_currentMarker, UI_ScatterplotWidget::NoMarker);
    EXPECT_EQ(map->_renderer->_activeMarker, WQM_PointRenderer::SampleColoursMarker);
    EXPECT_FALSE(map->_colormapPanel->isVisible());
    QImage image = frame();
    EXPECT_COLOUR(colourOf(image, 0), QColor(255, 0, 0));
    EXPECT_COLOUR(colourOf(image, 1), QColor(255, 0, 0));
    EXPECT_COLOUR(colourOf(image, 3), QColor(0, 0, 255));

    // New sample colours show while the points show sample colours...
    map->_sampleSelection->colorBytes = {0, 255, 0, 0, 0, 255};
    // The bytes were changed in place, so the map learns of them only through this signal.
    emit map->_sampleSelection->colorsUpdated();
    image = frame();
    EXPECT_COLOUR(colourOf(image, 0), QColor(0, 255, 0));

    // ... and hiding a file hides its points.
    hideFile(1);
    image = frame();
    EXPECT_COLOUR(colourOf(image, 0), QColor(0, 255, 0));
    // Points 2 and 3 belong to file 1. A hidden point leaves the plain background at its place.
    EXPECT_COLOUR(colourOf(image, 2), background());
    EXPECT_COLOUR(colourOf(image, 3), background());

    // With a marker shown new sample colours change nothing.
    map->setMarker(0);
    // A copy, not a reference: it has to keep the old bytes while the signal is handled.
    const std::vector<unsigned char> kept = map->_renderer->_sampleColors;
    map->_sampleSelection->colorBytes = {9, 9, 9, 9, 9, 9};
    emit map->_sampleSelection->colorsUpdated();
    EXPECT_EQ(map->_renderer->_sampleColors, kept);
    EXPECT_EQ(map->_renderer->_activeMarker, 0);
}

TEST_F(MapDisplayGLTest, LabelColoursKeepHiddenFilesHidden)
{
    showCornerMap();
    addLabelCategory();
    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    map->selectMetaData(1);
    EXPECT_EQ(map->_metaDataIndex, 1);
    EXPECT_EQ(map->_hoverOverlay->_metaDataCategory, 1);
    // Label colours use the same active marker as sample colours, so this value alone does not
    // tell the two colourings apart.
    EXPECT_EQ(map->_renderer->_activeMarker, WQM_PointRenderer::SampleColoursMarker);
    EXPECT_FALSE(map->_colormapPanel->isVisible());
    ASSERT_NE(map->_metaDataLegend, nullptr);
    EXPECT_TRUE(map->_metaDataLegend->isVisible());
    EXPECT_EQ(map->_metaDataLegend->count(), 2);
    QImage image = frame();
    // Files and labels are deliberately crossed: file 0 holds A and B, file 1 holds B and A.
    // Colouring by file would make points 0 and 1 equal.
    const QColor red(255, 0, 0), green(0, 255, 0);
    EXPECT_COLOUR(colourOf(image, 0), red);
    EXPECT_COLOUR(colourOf(image, 1), green);
    EXPECT_COLOUR(colourOf(image, 2), green);
    EXPECT_COLOUR(colourOf(image, 3), red);

    // Hiding file 1 hides its points, not the points of label 1.
    hideFile(1);
    image = frame();
    EXPECT_COLOUR(colourOf(image, 0), red);
    // Points 1 and 3 tell the two readings apart. If the flag of file 1 were taken for label 1,
    // point 1 would vanish and point 3 would stay red.
    EXPECT_COLOUR(colourOf(image, 1), green);
    EXPECT_COLOUR(colourOf(image, 2), background());
    EXPECT_COLOUR(colourOf(image, 3), background());

    // Colouring again keeps the file hidden.
    map->selectMetaData(1);
    // Selecting a category sends the colours again, which must not reset the visibility of the
    // files.
    image = frame();
    EXPECT_COLOUR(colourOf(image, 1), green);
    EXPECT_COLOUR(colourOf(image, 3), background());

    // A marker takes the legend away; the two-dimensional plot dock keeps it away.
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    map->setMarker(1);
    EXPECT_FALSE(map->_metaDataLegend->isVisible());
    // The flag outranks the mode: with it set, entering meta-data mode shows neither the legend
    // nor the colour map panel.
    map->_legendsHidden = true;
    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    EXPECT_FALSE(map->_metaDataLegend->isVisible());
    EXPECT_FALSE(map->_colormapPanel->isVisible());
    map->_legendsHidden = false;

    // Category 0 colours by sample.
    map->_sampleSelection->sampleFlags[1] = true;
    // No signal is emitted for the flag or for these bytes; selecting category 0 has to pick up
    // both. Point 2 of file 1 then shows again, in yellow.
    map->_sampleSelection->colorBytes = {0, 0, 255, 255, 255, 0};
    map->selectMetaData(0);
    EXPECT_FALSE(map->_metaDataLegend->isVisible());
    image = frame();
    EXPECT_COLOUR(colourOf(image, 1), QColor(0, 0, 255));
    EXPECT_COLOUR(colourOf(image, 2), QColor(255, 255, 0));
}

// On maps of the built-in hierarchy (level 0) meta-data mode first shows the preset colours.
class NumericCategoryGLTest : public MapDisplayGLTest, public ::testing::WithParamInterface<int>
{
};

// The parameter is the map's level: -1 outside the built-in hierarchy, 0 inside it.
INSTANTIATE_TEST_SUITE_P(Maps, NumericCategoryGLTest, ::testing::Values(-1, 0));

TEST_P(NumericCategoryGLTest, NumericCategoriesSpanTheirOwnRange)
{
    showCornerMap(GetParam());
    // One black cluster holds all four points, so a preset colouring that was left in place would
    // paint them all alike.
    addClusters("level0", {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}, {"all"}, {"#000000"});
    MetaDataCategory category;
    category.name = QStringLiteral("age");
    category.numeric = 1;
    category.minimum = 0;
    // The span comes from these limits and not from the labels.
    category.maximum = 10;
    category.values = {std::vector<MetaDataValue>(2), std::vector<MetaDataValue>(2)};
    category.values[0][0].label = "0";
    category.values[0][1].label = "10";
    // The number at the start of the label counts, so point 2 gets 10 and the colour of the high
    // end.
    category.values[1][0].label = "10 days";
    category.values[1][1].label = "n/a"; // no number: 0
    manager->metaData.push_back(category);
    // A copy taken before the mode changes, to show later that the markers' own spans were not
    // touched.
    const auto spans = map->_renderer->_markerSpans;

    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    map->selectMetaData(1);
    // The numbers are drawn as custom values with a span of their own, apart from the spans kept
    // for each marker.
    EXPECT_EQ(map->_renderer->_activeMarker, WQM_PointRenderer::CustomValuesMarker);
    EXPECT_EQ(map->_renderer->_customSpanLow, 0.0f);
    EXPECT_EQ(map->_renderer->_customSpanHigh, 10.0f);
    EXPECT_TRUE(map->_colormapPanel->isVisible());
    EXPECT_EQ(map->_colormapPanel->_lowLabel->text(), QStringLiteral("0.00"));
    EXPECT_EQ(map->_colormapPanel->_highLabel->text(), QStringLiteral("10.00"));
    const int colormap = map->_renderer->_pointColormap;
    QImage image = frame();
    EXPECT_COLOUR(colourOf(image, 0), colormapEnd(colormap, false));
    EXPECT_COLOUR(colourOf(image, 1), colormapEnd(colormap, true));
    EXPECT_COLOUR(colourOf(image, 2), colormapEnd(colormap, true));
    EXPECT_COLOUR(colourOf(image, 3), colormapEnd(colormap, false));

    // The span slider changes nothing here: not the custom span, not the markers' spans.
    map->setMarkerSpan(2.0f, 4.0f);
    // The call still arrives while a numeric category is shown. Accepting 2 to 4 would push the
    // values 0 and 10 outside the span and make the labels wrong.
    EXPECT_EQ(map->_renderer->_customSpanLow, 0.0f);
    EXPECT_EQ(map->_renderer->_customSpanHigh, 10.0f);
    EXPECT_EQ(map->_renderer->_markerSpans, spans);
    EXPECT_EQ(map->_colormapPanel->_highLabel->text(), QStringLiteral("10.00"));
}

TEST_F(MapDisplayGLTest, BuiltInMapsColourByTheirPresetLevel)
{
    // Level 0 makes this a map of the built-in hierarchy, coloured by the set named "level0".
    showCornerMap(0);
    // Point 0 is in no cluster (cluster 0's colour); point 2 is in both (the first counts).
    addClusters("level0", {{{0, 1}, {1, 0}}, {{1, 0}, {1, 1}}}, {"T", "B"}, {"#FF0000", "#0000FF"});
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    map->setMarker(-7);
    // A negative marker leads to the preset colours here, where a map of level -1 would turn to
    // sample colours.
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::PresetColorMode);
    EXPECT_EQ(map->_renderer->_advancedMode, WQM_PointRenderer::ValueColoursMode);
    QImage image = frame();
    const QColor red(255, 0, 0), blue(0, 0, 255);
    EXPECT_COLOUR(colourOf(image, 0), red);
    EXPECT_COLOUR(colourOf(image, 1), red);
    EXPECT_COLOUR(colourOf(image, 2), red);
    EXPECT_COLOUR(colourOf(image, 3), blue);

    // Meta-data category 0 is the preset colouring here too.
    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    map->selectMetaData(0);
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::PresetColorMode);

    // The end of a computation makes the map's cluster set, renders the thumbnails in preset
    // colours and goes back to the colouring shown.
    addLabelCategory();
    // Mode and category are set before the computation so that there is a colouring to return to,
    // one that differs from the preset colours.
    map->setMode(UI_ScatterplotWidget::MetaDataColorMode);
    map->selectMetaData(1);
    map->computationStarted();
    map->computationFinished();
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::MetaDataColorMode);
    // Point 1 is red in the preset colours and green by its label, so green shows that the label
    // colours came back.
    image = frame();
    EXPECT_COLOUR(colourOf(image, 1), QColor(0, 255, 0));
    const auto sets = manager->listDerivedDataClusters();
    EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [](WQM_DerivedDataClusters* s) {
        return s->name() == "Map clusters";
    }));

    // A level without a cluster set (a dataset without presets) has no colours to give: the
    // points keep their plain colour, their file's, and a marker still colours them.
    analysis->level = 3;
    map->_sampleSelection->colorBytes = {255, 0, 0, 0, 0, 255};
    map->showDemoData(false);
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::PresetColorMode);
    // Points 0 and 3 are red and blue both by cluster and by file, so their pixels cannot tell the
    // two apart. The ids can: point 2 has its file's index 1, although "level0" put it into
    // cluster 0 first.
    EXPECT_EQ(map->_renderer->_sampleIds, (std::vector<int32_t>{0, 0, 1, 1}));
    image = frame();
    EXPECT_COLOUR(colourOf(image, 0), red);
    EXPECT_COLOUR(colourOf(image, 3), blue);
    map->setMarker(0);
    // Value 10 is the upper limit of the span, so point 1 takes the high end of the colour map.
    map->setMarkerSpan(0.0f, 10.0f);
    image = frame();
    EXPECT_COLOUR(colourOf(image, 1), colormapEnd(map->_renderer->_pointColormap, true));
}

TEST_F(MapDisplayGLTest, AMapBoundBeforeItIsShownDrawsOnceItIs)
{
    // The widget is made but not shown, so OpenGL has not been initialised and there is no
    // renderer yet.
    makeMap({{{0, 1}, {10, 2}}, {{20, 3}, {5, 4}}}, {0, 0, 1, 0, 0, 1, 1, 1}, 0);
    addClusters("level0", {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}}, {"T", "B"}, {"#FF0000", "#0000FF"});
    // Both calls arrive without a renderer. They must neither fail nor be lost, since the first
    // drawing depends on what they leave behind.
    map->loadData(2);
    map->computationFinished();
    EXPECT_EQ(map->_renderer, nullptr);
    showMadeMap();
    // Showing the map creates the renderer, which then has to receive the points and the preset
    // colours asked for earlier.
    EXPECT_EQ(map->_renderer->_numPoints, 4);
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::PresetColorMode);
    const QImage image = frame();
    EXPECT_COLOUR(colourOf(image, 1), QColor(255, 0, 0));
    EXPECT_COLOUR(colourOf(image, 2), QColor(0, 0, 255));
}

TEST_F(MapDisplayGLTest, OtherMapsIgnoreThePresetColouring)
{
    showCornerMap();
    // The set exists, so it is the map's level and not a lack of presets that keeps the preset
    // colours away.
    addClusters("level0", {{{0, 0}}}, {"T"}, {"#FF0000"});
    map->setMarker(0);
    map->showDemoData(true);
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::MarkerColorMode);
    EXPECT_EQ(map->_renderer->_activeMarker, 0);
}

TEST_F(MapDisplayGLTest, DarkModeChangesTheBackgroundAndTheColourMapPanel)
{
    showCornerMap();
    map->setDarkMode(true);
    EXPECT_TRUE(map->_darkMode);
    // The sampled pixel has to lie clear of the four corner points, so that it shows nothing but
    // background.
    EXPECT_COLOUR(frame().pixelColor(100, 100), QColor(50, 50, 50));
    EXPECT_EQ(map->_colormapPanel->_leftPanel->styleSheet(), map->_colormapPanel->_darkStyleSheet);
    EXPECT_EQ(map->_colormapPanel->_rightPanel->styleSheet(), map->_colormapPanel->_darkStyleSheet);
    map->setDarkMode(false);
    EXPECT_COLOUR(frame().pixelColor(100, 100), QColor(252, 252, 252));
    EXPECT_EQ(map->_colormapPanel->_leftPanel->styleSheet(), map->_colormapPanel->_lightStyleSheet);
}

TEST_F(MapDisplayGLTest, ModesChooseTheDrawModeAndTheColourMapShown)
{
    showCornerMap();
    // Written straight into the renderer before the mode changes: the panel has to take over the
    // landscape's stored settings, not the other way round.
    map->_renderer->_densityColormap = 4;
    map->_renderer->_densityColormapDiscrete = 1;
    map->setMode(UI_ScatterplotWidget::DensityColorMode);
    EXPECT_EQ(map->_renderer->_drawMode, WQM_PointRenderer::DensityLandscapeDrawMode);
    EXPECT_EQ(map->_colormapPanel->currentColormap(), 4);
    EXPECT_TRUE(map->_colormapPanel->discrete());
    map->colormapChanged(5);
    map->colormapdiscreteChanged(false);
    EXPECT_EQ(map->_renderer->_densityColormap, 5);
    EXPECT_EQ(map->_renderer->_densityColormapDiscrete, 0);
    // The points' colour map keeps its value while the landscape's changes, as the two are stored
    // separately.
    EXPECT_EQ(map->_renderer->_pointColormap, 6);

    // This names the draw mode for the colourings that draw points; the following change of mode
    // is checked to end in it.
    map->setPointBasedMode(WQM_PointRenderer::PointsDrawMode);
    map->setMode(UI_ScatterplotWidget::MarkerColorMode);
    EXPECT_EQ(map->_renderer->_drawMode, WQM_PointRenderer::PointsDrawMode);
    EXPECT_EQ(map->_colormapPanel->currentColormap(), map->_renderer->_pointColormap);

    // The panel's signals reach the map.
    emit map->_settingsPanel->parentSetpointSize(0.02f);
    emit map->_settingsPanel->parentSetpointOpacity(0.5f);
    emit map->_settingsPanel->parentSetpointHaloSize(-0.3f);
    emit map->_settingsPanel->parentSetAdvancedMode(WQM_PointRenderer::InvertedDensityMode);
    // The values pass through unscaled, so exact comparison works. The negative halo size must not
    // be clamped to zero, since a negative size makes the map read-only.
    EXPECT_EQ(map->_renderer->_pointSize, 0.02f);
    EXPECT_EQ(map->_renderer->_pointOpacity, 0.5f);
    EXPECT_EQ(map->_renderer->_haloSize, -0.3f);
    EXPECT_EQ(map->_renderer->_advancedMode, WQM_PointRenderer::InvertedDensityMode);
}

TEST_F(MapDisplayGLTest, DensityCommandsMarkTheLandscapeOutOfDate)
{
    showCornerMap();
    WQM_PointRenderer& r = *map->_renderer;
    // Density and clustering are flagged separately: the first asks for a new landscape, the
    // second for new clusters on it.
    const auto dirty = [&r] { return std::make_pair(r._densityDirty, r._clusteringDirty); };
    const auto clean = [&r] { r._densityDirty = r._clusteringDirty = false; };

    map->setOtfClustering(WQM_PointRenderer::OnTheFlyClusteringOff);
    EXPECT_EQ(dirty(), std::make_pair(false, false)); // the last landscape stays
    EXPECT_EQ(r._onTheFlyClustering, WQM_PointRenderer::OnTheFlyClusteringOff);
    map->setOtfClustering(WQM_PointRenderer::OnTheFlyClusteringOn);
    EXPECT_EQ(dirty(), std::make_pair(true, true));

    // The flags are cleared before each command, otherwise a flag left by the one before would
    // satisfy the next check.
    clean();
    map->setSaturation(123.0f);
    EXPECT_EQ(dirty(), std::make_pair(true, true));
    clean();
    map->setSigma(0.2f);
    EXPECT_EQ(dirty(), std::make_pair(true, true));
    EXPECT_EQ(r._sigma, 0.2f);

    clean();
    // Setting the size already in use must not throw away a valid landscape.
    map->setMsGrid(int(r._msGridSize));
    EXPECT_EQ(dirty(), std::make_pair(false, false));
    // A different size needs new textures, so both results are out of date and the density texture
    // has to exist again afterwards.
    map->setMsGrid(128);
    EXPECT_EQ(dirty(), std::make_pair(true, true));
    EXPECT_EQ(r._msGridSize, 128u);
    EXPECT_NE(r._pdfTexture, 0u);

    // One clustering on request, with on-the-fly clustering left as it was.
    map->setOtfClustering(WQM_PointRenderer::OnTheFlyClusteringOff);
    // The request has to cluster although on-the-fly clustering is off, and must leave that
    // setting off.
    map->cluster();
    EXPECT_EQ(r._onTheFlyClustering, WQM_PointRenderer::OnTheFlyClusteringOff);
    EXPECT_FALSE(r._clusteringDirty);
    EXPECT_EQ(r.currentClusterSetName(), "Map - Density-based Clustering");

    // A new kernel width clusters again at once: the chain ran and the same set was refreshed.
    r._clusterSet = nullptr;
    // The old set pointer and readback are dropped first, so what is found afterwards can only
    // come from this call.
    r._meanShiftReadback.clear();
    map->reclusterWithSigma(0.1f);
    EXPECT_EQ(r._sigma, 0.1f);
    EXPECT_EQ(dirty(), std::make_pair(false, false));
    // Three values per grid cell: 128 x 128 x 3 = 49152.
    EXPECT_EQ(r._meanShiftReadback.size(), size_t(r._msGridSize) * r._msGridSize * 3);
    EXPECT_EQ(r.currentClusterSetName(), "Map - Density-based Clustering");
    EXPECT_EQ(r._onTheFlyClustering, WQM_PointRenderer::OnTheFlyClusteringOff);
}

TEST_F(MapDisplayGLTest, ComputationHooksDriveTheSpinnerAndTheRunButtons)
{
    showCornerMap();
    UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
    map->computationStarted();
    EXPECT_TRUE(map->_spinner->isVisible());
    EXPECT_TRUE(panel->runButton->isEnabled());
    EXPECT_TRUE(panel->restartButton->isEnabled());
    EXPECT_TRUE(panel->clusterButton->isEnabled());
    // QIcon has no equality operator; copies of one icon share their cache key, so equal keys mean
    // the same icon.
    EXPECT_EQ(panel->runButton->icon().cacheKey(), panel->pauseIcon.cacheKey());
    map->computationFinished();
    EXPECT_FALSE(map->_spinner->isVisible());
    EXPECT_EQ(panel->runButton->icon().cacheKey(), panel->runIcon.cacheKey());
    // Not a map of the built-in hierarchy: no cluster set of its own.
    const auto sets = manager->listDerivedDataClusters();
    // The counterpart to the level 0 map, where the end of a computation does make this set.
    EXPECT_TRUE(std::none_of(sets.begin(), sets.end(), [](WQM_DerivedDataClusters* s) {
        return s->name() == "Map clusters";
    }));
}

TEST_F(MapDisplayGLTest, DocksBindSelectionsStatisticsAndMarkers)
{
    showCornerMap();
    // The map holds pointers into the renderer and no copies, so a span changed on either side is
    // seen by both.
    EXPECT_EQ(map->_markerSpans, &map->_renderer->_markerSpans);
    EXPECT_EQ(map->_markerSpanLimits, &map->_renderer->_markerSpanLimits);
    EXPECT_EQ(map->_sampleStatistics->pointSet, &selection);

    // One flag per point, in point order: 1, 0, 1, 0 selects points 0 and 2. The last argument
    // picks the selection, and 1 means the second.
    const std::vector<int16_t> flags = {1, 0, 1, 0};
    map->setSelectionFlags(&flags, false, 1);
    ASSERT_EQ(map->_selection2, &map->_renderer->_selections[1]);
    EXPECT_EQ(*map->_selection2, (PointSelection{0, 2}));
    // A change this view made leaves its own selection as it is.
    map->_selection1 = nullptr;
    map->setSelectionFlags(&flags, true, 0);
    // A null pointer is used as the mark: had the call been acted on, the pointer would be set to
    // the renderer's first selection.
    EXPECT_EQ(map->_selection1, nullptr);

    map->_markerNames = QStringList{"g0", "g1"};
    // The combo box is refilled from the names just set, before a marker is looked up by name.
    map->_settingsPanel->updateMarkerComboBox();
    map->highlightMarker(QStringLiteral("G1")); // names match exactly
    EXPECT_EQ(map->_currentMarker, UI_ScatterplotWidget::NoMarker);
    map->highlightMarker(QStringLiteral("g1"));
    EXPECT_EQ(map->_currentMarker, 1);
    EXPECT_EQ(map->_renderer->_activeMarker, 1);
}

TEST_F(MapDisplayGLTest, ClustersFromACategoryBecomeTheMapsOwn)
{
    showCornerMap();
    addLabelCategory();
    // The set has the category's name and the same grouping: A holds points 0 and 3, B holds
    // points 1 and 2.
    addClusters("kind", {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}}, {"A", "B"}, {"#FF0000", "#00FF00"});
    // The result is a separate set named after the map and the category, so the shared set "kind"
    // stays apart from the map's own.
    map->clusterUsingMetaData(1);
    const auto sets = manager->listDerivedDataClusters();
    const auto own = std::find_if(sets.begin(), sets.end(), [](WQM_DerivedDataClusters* s) {
        return s->name() == "Map - kind";
    });
    // An assertion that stops the test, because the next line dereferences the iterator.
    ASSERT_NE(own, sets.end());
    EXPECT_EQ((*own)->clusterCount(), 2);
    // Indices outside the category list change nothing.
    map->clusterUsingMetaData(9);
    map->clusterUsingMetaData(-1);
}
