#include "views/map/UI_TsneWidget.h"

#include "DerivedDataFixture.h"
#include "DockAnnouncements.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/controls/UI_ProgressSpinnerWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/renderer/GlErrorReport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QRectF>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include <QComboBox>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using derivedfixture::FileSpec;
using derivedfixture::Matrix;

// Rows of three values around one of three centres, so that a t-SNE of them has something to find.
Matrix clustered(size_t rows, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    Matrix m(rows, std::vector<float>(3));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < 3; ++c)
            m[r][c] = (r % 3 == c ? 5.0f : 0.0f) + noise(rng);
    return m;
}

std::vector<PointRef> rowsOf(int16_t file, uint64_t first, uint64_t end)
{
    std::vector<PointRef> points;
    for (uint64_t r = first; r < end; ++r)
        points.push_back({file, r});
    return points;
}

std::vector<PointRef> joined(std::vector<PointRef> a, const std::vector<PointRef>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where the frame differs from its corner, which the map's margin keeps as background.
struct DrawnArea
{
    int pixels = 0;
    QRect bounds;
};

DrawnArea drawnArea(const QImage& frame)
{
    DrawnArea area;
    if (frame.isNull())
        return area;
    const QRgb background = frame.pixel(0, 0);
    int minX = frame.width(), minY = frame.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixel(x, y) == background)
                continue;
            ++area.pixels;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    if (area.pixels)
        area.bounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return area;
}

// The drawn points cover the box the embedding should fill: both axes are scaled by one range
// (the smallest to the largest coordinate) into [0.1, 0.9] of the centred square, y upwards.
// Sprites reach a few pixels beyond their centres.
void expectDrawnOverTheEmbedding(const QImage& frame, const std::vector<float>& xy,
                                 const char* when)
{
    const DrawnArea area = drawnArea(frame);
    ASSERT_GT(area.pixels, 0) << when;
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        minX = std::min(minX, xy[i]), maxX = std::max(maxX, xy[i]);
        minY = std::min(minY, xy[i + 1]), maxY = std::max(maxY, xy[i + 1]);
    }
    const float low = std::min(minX, minY), range = std::max(maxX, maxY) - low;
    const double side = std::min(frame.width(), frame.height());
    const double left = (frame.width() - side) / 2, top = (frame.height() - side) / 2;
    const auto unit = [&](float v) { return 0.1 + 0.8 * double(v - low) / double(range); };
    const QRectF expected(QPointF(left + side * unit(minX), top + side * (1.0 - unit(maxY))),
                          QPointF(left + side * unit(maxX), top + side * (1.0 - unit(minY))));
    const double tolerance = 12.0;
    EXPECT_NEAR(area.bounds.center().x(), expected.center().x(), tolerance) << when;
    EXPECT_NEAR(area.bounds.center().y(), expected.center().y(), tolerance) << when;
    EXPECT_NEAR(area.bounds.width(), expected.width(), 2 * tolerance) << when;
    EXPECT_NEAR(area.bounds.height(), expected.height(), 2 * tolerance) << when;
}

// Text of a ".map" file: x then y of every point, with the digits that give each float back.
QByteArray mapText(const std::vector<float>& values)
{
    QByteArray text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + QByteArray::number(double(values[i]), 'g', 9);
    return text + "\n";
}

// Positions in [-1, 1]: the points of file 0 left of the middle, the others right of it. With 11
// points or more the y values reach both ends, so x = 0 lies in the middle of the map.
std::vector<float> splitLayout(const std::vector<PointRef>& points)
{
    std::vector<float> values;
    for (size_t i = 0; i < points.size(); ++i) {
        const float spread = float(i % 9) / 8.0f;
        values.push_back(points[i].file == 0 ? -1.0f + 0.7f * spread : 0.3f + 0.7f * spread);
        values.push_back(-1.0f + 2.0f * float((i * 7) % 11) / 10.0f);
    }
    return values;
}

std::vector<int32_t> indicesIn(const std::vector<PointRef>& mapPoints,
                               const std::vector<PointRef>& wanted)
{
    std::vector<int32_t> indices;
    for (size_t i = 0; i < mapPoints.size(); ++i)
        if (std::find(wanted.begin(), wanted.end(), mapPoints[i]) != wanted.end())
            indices.push_back(int32_t(i));
    return indices;
}

// Map docks bound to t-SNE analyses of two loaded files (40 and 30 rows of three values), with
// the core's announcements routed to every dock as the main window's hub connections route them.
class TsneWidgetGLTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override { load({{"a.csv", clustered(40, 1)}, {"b.csv", clustered(30, 2)}}); }

    void TearDown() override
    {
        docks.clear();
        analyses.clear();
        DataManagerTest::TearDown();
    }

    void load(const std::vector<FileSpec>& files)
    {
        docks.clear();
        analyses.clear();
        manager = derivedfixture::loadFiles(files);
        manager->callback = &hub;
        hub.onCall = [this](const UiCall& call) { route(call); };
    }

    void route(const UiCall& call)
    {
        // `call` lives in the hub's record, which the docks' own announcements may reallocate.
        const UiCall recorded = call;
        const UiOp op = recorded.op;
        void* object = const_cast<void*>(recorded.object);
        for (const auto& dock : docks)
            dockannouncements::forwardToDock(*dock, op, object);
        if (afterRoute)
            afterRoute(recorded);
    }

    WQM_TsneAnalysis* newAnalysis(const QString& name, const std::vector<PointRef>& points)
    {
        WQM_DerivedDataPoints* input = manager->getDerivedDataPoints(name, true);
        input->points = points;
        input->setOutOfDate();
        analyses.push_back(std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu));
        WQM_TsneAnalysis* analysis = analyses.back().get();
        analysis->initialize(&hub, name.toStdString());
        analysis->setInputSelection(input);
        analysis->setActiveMarkers({0, 1, 2});
        return analysis;
    }

    // A shown dock whose map has made its renderer.
    UI_TsneWidget* newDock(WQM_Analysis* analysis)
    {
        docks.push_back(std::make_unique<UI_TsneWidget>(nullptr, analysis, selectedItems.get()));
        UI_TsneWidget* dock = docks.back().get();
        dock->setWindowTitle(QString::fromStdString(analysis->name()));
        dock->resize(340, 380);
        dock->setVisibility(true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dock));
        dock->scatterplot()->grabFramebuffer();
        EXPECT_NE(dock->scatterplot()->_renderer, nullptr);
        return dock;
    }

    // A dock showing the analysis's points laid out by splitLayout().
    UI_TsneWidget* newLaidOutDock(const QString& name, const std::vector<PointRef>& points)
    {
        WQM_TsneAnalysis* analysis = newAnalysis(name, points);
        UI_TsneWidget* dock = newDock(analysis);
        dock->loadMap(writeMap(name + ".map", mapText(splitLayout(points))));
        EXPECT_EQ(analysis->points, points);
        return dock;
    }

    QString writeMap(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(folder, name, text);
    }

    static void compute(WQM_TsneAnalysis* analysis)
    {
        ASSERT_TRUE(analysis->computeJointProbabilities());
        ASSERT_TRUE(analysis->initializeGradientDescent());
        analysis->embed();
    }

    static PointSelection& mapSelection(UI_TsneWidget* dock, int k)
    {
        return dock->scatterplot()->_renderer->_selections[size_t(k)];
    }

    // A left-button drag over the map from one logical position to another.
    static void drag(UI_TsneWidget* dock, QPoint from, QPoint to,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* map = dock->scatterplot();
        QTest::mousePress(map, Qt::LeftButton, modifiers, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(map, &move);
        QTest::mouseRelease(map, Qt::LeftButton, modifiers, to);
    }

    // Drags over the left half of the map's centred square, where splitLayout() puts file 0.
    static void dragOverLeftHalf(UI_TsneWidget* dock,
                                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QWidget* map = dock->scatterplot();
        const int side = std::min(map->width(), map->height());
        const int left = (map->width() - side) / 2;
        drag(dock, QPoint(left + 1, 1), QPoint(left + side / 2 - 2, map->height() - 2), modifiers);
    }

    static void keyOnMap(UI_TsneWidget* dock, Qt::Key key)
    {
        QTest::keyClick(dock->scatterplot(), key, Qt::ControlModifier);
    }

    static std::string printedBy(const std::function<void()>& action)
    {
        ::testing::internal::CaptureStdout();
        action();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    QTemporaryDir folder;
    WQM_DataManager* manager = nullptr;
    RecordingUiInterface hub;
    ScriptedPrompter prompter;
    std::function<void(const UiCall&)> afterRoute;
    std::unique_ptr<UI_SelectedItemsWidget> selectedItems;
    std::vector<std::unique_ptr<WQM_TsneAnalysis>> analyses;
    // Declared last: the docks go before the analyses they show.
    std::vector<std::unique_ptr<UI_TsneWidget>> docks;
};

} // namespace

TEST_F(TsneWidgetGLTest, DrawsTheRunAfterItsFirstUpdateAndAtItsEnd)
{
    WQM_TsneAnalysis* analysis = newAnalysis("Run", joined(rowsOf(0, 0, 40), rowsOf(1, 0, 30)));
    analysis->iterations = 40;
    UI_TsneWidget* dock = newDock(analysis);
    UI_ScatterplotWidget* map = dock->scatterplot();

    QImage firstFrame;
    std::vector<float> firstEmbedding, firstPositions;
    bool spinnerShown = false;
    afterRoute = [&](const UiCall& call) {
        if (call.op != UiOp::AnalysisUpdated || !firstFrame.isNull())
            return;
        firstFrame = map->grabFramebuffer();
        firstEmbedding = analysis->embedding->coordinates;
        firstPositions = map->_renderer->_positions;
        spinnerShown = map->_spinner->isVisible();
    };
    compute(analysis);

    // Bound at initialisation: the marker names, a spinner while it runs, the first positions.
    EXPECT_EQ(map->_markerNames, QStringList({"g0", "g1", "g2"}));
    EXPECT_TRUE(spinnerShown);
    ASSERT_EQ(firstEmbedding.size(), 140u);
    EXPECT_EQ(firstPositions, firstEmbedding);
    expectDrawnOverTheEmbedding(firstFrame, firstEmbedding, "after the first update");

    EXPECT_EQ(map->_renderer->_positions, analysis->embedding->coordinates);
    EXPECT_NE(analysis->embedding->coordinates, firstEmbedding);
    EXPECT_FALSE(map->_spinner->isVisible());
    const QImage lastFrame = map->grabFramebuffer();
    expectDrawnOverTheEmbedding(lastFrame, analysis->embedding->coordinates, "at the end");
    EXPECT_NE(lastFrame, firstFrame);
}

TEST_F(TsneWidgetGLTest, AGoodMapFileIsShownAndABadOneLeavesTheMapAsItWas)
{
    const std::vector<PointRef> points = joined(rowsOf(0, 0, 20), rowsOf(1, 0, 10));
    WQM_TsneAnalysis* analysis = newAnalysis("Loaded", points);
    UI_TsneWidget* dock = newDock(analysis);
    UI_ScatterplotWidget* map = dock->scatterplot();

    // A bad file before any embedding leaves the map empty and unbound.
    const QString early = writeMap("early.map", "1,2,3\n");
    EXPECT_EQ(printedBy([&] { dock->loadMap(early); }), "sizes don't match 3 \t60\n");
    EXPECT_EQ(analysis->pointCount, 0u);
    EXPECT_TRUE(map->_markerNames.isEmpty());
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Map Not Loaded");

    const std::vector<float> good = splitLayout(points);
    const QString goodPath = writeMap("good.map", mapText(good) + "9,9\n");
    const std::string printed = printedBy([&] { dock->loadMap(goodPath); });
    EXPECT_THAT(printed, Not(HasSubstr("sizes don't match")));
    EXPECT_THAT(printed, Not(HasSubstr("cannot open file")));
    EXPECT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(analysis->points, points);
    EXPECT_EQ(analysis->embedding->coordinates, good);
    EXPECT_EQ(map->_renderer->_positions, good);
    EXPECT_EQ(map->_markerNames, QStringList({"g0", "g1", "g2"}));
    EXPECT_FALSE(map->_spinner->isVisible());
    expectDrawnOverTheEmbedding(map->grabFramebuffer(), good, "after the good file");
    const QImage goodFrame = map->grabFramebuffer();

    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.map"));
    std::vector<float> tooMany = good, tooFew = good;
    tooMany.push_back(1.0f);
    tooFew.pop_back();
    QByteArray notNumbers = mapText(good);
    notNumbers.replace(0, notNumbers.indexOf(','), "abc");
    struct Case
    {
        const char* name;
        QString path;
        std::string printed;
    };
    const Case cases[] = {
        {"one value too many", writeMap("many%1.map", mapText(tooMany)),
         "sizes don't match 61 \t60\n"},
        {"one value too few", writeMap("few.map", mapText(tooFew)), "sizes don't match 59 \t60\n"},
        {"an empty first line", writeMap("empty.map", "\n" + mapText(good)),
         "sizes don't match 1 \t60\n"},
        {"a field that is no number", writeMap("text%2.map", notNumbers),
         "not a number at value 0"},
        {"a folder", folder.filePath("folder.map"),
         "cannot open file " + folder.filePath("folder.map").toStdString() + "\n"},
    };
    for (const Case& c : cases) {
        const size_t asked = prompter.asked().size();
        EXPECT_THAT(printedBy([&] { dock->loadMap(c.path); }), HasSubstr(c.printed)) << c.name;
        EXPECT_EQ(analysis->embedding->coordinates, good) << c.name;
        EXPECT_EQ(map->_renderer->_positions, good) << c.name;
        EXPECT_EQ(map->grabFramebuffer(), goodFrame) << c.name;
        ASSERT_EQ(prompter.asked().size(), asked + 1) << c.name;
        EXPECT_EQ(prompter.asked().back().kind, ScriptedPrompter::Kind::Warning) << c.name;
        EXPECT_THAT(prompter.asked().back().text.toStdString(), HasSubstr(c.path.toStdString()))
            << c.name;
    }
    EXPECT_EQ(hub.count(UiOp::AnalysisUpdated), 0);
}

TEST_F(TsneWidgetGLTest, AMissingMapFileComputesTheEmbeddingInstead)
{
    WQM_TsneAnalysis* analysis = newAnalysis("Computed", rowsOf(0, 0, 40));
    analysis->iterations = 20;
    UI_TsneWidget* dock = newDock(analysis);
    const QString path = folder.filePath("absent.map");

    const std::string printed = printedBy([&] { dock->loadMap(path); });
    EXPECT_THAT(printed, HasSubstr("cannot open file " + path.toStdString() + "\n"));
    EXPECT_EQ(hub.count(UiOp::AnalysisInitialized), 1);
    EXPECT_EQ(hub.count(UiOp::AnalysisFinished), 1);
    EXPECT_THAT(prompter.asked(), IsEmpty());
    ASSERT_EQ(analysis->embedding->coordinates.size(), 80u);
    EXPECT_EQ(dock->scatterplot()->_renderer->_positions, analysis->embedding->coordinates);
    expectDrawnOverTheEmbedding(dock->scatterplot()->grabFramebuffer(),
                                analysis->embedding->coordinates, "after the computation");
}

TEST_F(TsneWidgetGLTest, SelectionsTravelFromMapToGlobalToTheOtherMapAndBack)
{
    selectedItems = std::make_unique<UI_SelectedItemsWidget>();
    QSignalSpy panelNotified(selectedItems.get(), &UI_SelectedItemsWidget::selectionChanged);
    // Map A shows both files, file 1 first; map B a part of each file in another order.
    const std::vector<PointRef> pointsA = joined(rowsOf(1, 0, 30), rowsOf(0, 0, 40));
    const std::vector<PointRef> pointsB = joined(rowsOf(0, 20, 40), rowsOf(1, 0, 10));
    UI_TsneWidget* dockA = newLaidOutDock("A", pointsA);
    UI_TsneWidget* dockB = newLaidOutDock("B", pointsB);
    WQM_DerivedDataPoints* global = manager->getSelection(0);
    hub.clear();

    // A drag over A's file-0 half: the global selection holds those cells in A's order, with A as
    // origin; A keeps its selection as drawn, B selects the same cells among its own points.
    dragOverLeftHalf(dockA);
    const std::vector<PointRef> fileZero = rowsOf(0, 0, 40);
    EXPECT_EQ(global->points, fileZero);
    EXPECT_EQ(global->origin, dockA);
    EXPECT_EQ(mapSelection(dockA, 0), indicesIn(pointsA, fileZero));
    EXPECT_EQ(mapSelection(dockB, 0), indicesIn(pointsB, fileZero));
    EXPECT_EQ(dockB->cachedSelection(0), fileZero);
    EXPECT_EQ(hub.objectsOf(UiOp::SelectionRefreshFinished).back(), global);
    ASSERT_FALSE(panelNotified.isEmpty());
    EXPECT_EQ(panelNotified.last().at(0).toInt(), 0);

    // A selection made in another order travels in that order and stays so on A.
    mapSelection(dockA, 0) = {40, 3, 17};
    emit dockA->scatterplot()->selectionUpdated();
    EXPECT_THAT(global->points, ElementsAre(pointsA[40], pointsA[3], pointsA[17]));
    EXPECT_THAT(mapSelection(dockA, 0), ElementsAre(40, 3, 17));
    EXPECT_EQ(mapSelection(dockB, 0), indicesIn(pointsB, global->points));

    // Back from B: all of B's cells, which A then selects among its points.
    keyOnMap(dockB, Qt::Key_A);
    EXPECT_EQ(global->points, pointsB);
    EXPECT_EQ(global->origin, dockB);
    EXPECT_EQ(mapSelection(dockA, 0), indicesIn(pointsA, pointsB));
    EXPECT_EQ(mapSelection(dockB, 0).size(), pointsB.size());

    // Emptied on A: B's selection goes too; a second empty selection changes nothing.
    keyOnMap(dockA, Qt::Key_D);
    EXPECT_THAT(global->points, IsEmpty());
    EXPECT_THAT(mapSelection(dockB, 0), IsEmpty());
    EXPECT_EQ(dockB->convertedSizes[0], 0);
    keyOnMap(dockA, Qt::Key_D);
    EXPECT_THAT(mapSelection(dockB, 0), IsEmpty());

    // A sample switched off in A's sample page stays out of the global selection.
    dockA->scatterplot()->_sampleSelection->sampleFlags = {false, true};
    keyOnMap(dockA, Qt::Key_A);
    EXPECT_EQ(global->points, rowsOf(1, 0, 30));
    EXPECT_EQ(mapSelection(dockB, 0), indicesIn(pointsB, rowsOf(1, 0, 30)));
    dockA->scatterplot()->_sampleSelection->sampleFlags = {true, true};

    // Selection 2 travels the same way and leaves selection 1 alone.
    dragOverLeftHalf(dockB, Qt::AltModifier);
    WQM_DerivedDataPoints* second = manager->getSelection(1);
    EXPECT_EQ(second->points, rowsOf(0, 20, 40));
    EXPECT_EQ(second->origin, dockB);
    EXPECT_EQ(mapSelection(dockA, 1), indicesIn(pointsA, rowsOf(0, 20, 40)));
    EXPECT_EQ(global->points, rowsOf(1, 0, 30));
    EXPECT_EQ(panelNotified.last().at(0).toInt(), 1);
}

TEST_F(TsneWidgetGLTest, CellsNotOnTheMapAndRepeatedEntriesSelectOnlyTheMapsOwnCells)
{
    const std::vector<PointRef> points = rowsOf(0, 0, 12);
    UI_TsneWidget* dock = newLaidOutDock("Small", points);
    std::vector<QString> debugLines;
    static std::vector<QString>* lines = nullptr;
    lines = &debugLines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines->push_back(text); });
    // Row 5 twice, a row of the other file, rows and files that are not loaded.
    dock->applyGlobalSelection({{0, 5}, {1, 3}, {0, 5}, {0, 40}, {4, 1}, {-1, 2}, {0, 11}}, 0);
    qInstallMessageHandler(previous);

    EXPECT_THAT(debugLines, ElementsAre("double entry at 2:0, 5"));
    std::vector<int16_t> expected(12, 0);
    expected[5] = expected[11] = 32767;
    EXPECT_EQ(dock->selectionFlags[0], expected);
    EXPECT_THAT(mapSelection(dock, 0), ElementsAre(5, 11));
    EXPECT_EQ(dock->convertedSizes[0], 7);

    // A selection without any of the map's cells selects nothing on it.
    dock->applyGlobalSelection(rowsOf(1, 0, 30), 0);
    EXPECT_EQ(dock->selectionFlags[0], std::vector<int16_t>(12, 0));
    EXPECT_THAT(mapSelection(dock, 0), IsEmpty());
}

TEST_F(TsneWidgetGLTest, ALargeSelectionIsConvertedInParallelWithoutLosingRows)
{
    const uint64_t rows = 20000;
    Matrix values(rows, std::vector<float>{1.0f, 2.0f, 3.0f});
    load({{"big.csv", values}});
    std::vector<PointRef> points = rowsOf(0, 0, rows);
    std::mt19937 rng(11);
    std::shuffle(points.begin(), points.end(), rng);
    WQM_TsneAnalysis* analysis = newAnalysis("Big", points);
    UI_TsneWidget* dock = newDock(analysis);
    analysis->prepareData();
    dock->initComputation(analysis);

    const int threads = omp_get_max_threads();
    omp_set_num_threads(std::max(threads, 8));
    std::vector<PointRef> selected;
    for (uint64_t r = 0; r < rows; r += 2)
        selected.push_back({0, r});
    std::shuffle(selected.begin(), selected.end(), rng);
    dock->applyGlobalSelection(selected, 0);
    omp_set_num_threads(threads);

    std::vector<int16_t> expected(rows);
    for (size_t i = 0; i < rows; ++i)
        expected[i] = points[i].row % 2 == 0 ? 32767 : 0;
    EXPECT_EQ(dock->selectionFlags[0], expected);
    EXPECT_EQ(mapSelection(dock, 0).size(), rows / 2);
}

TEST_F(TsneWidgetGLTest, HubRequestsReachOnlyTheirMap)
{
    UI_TsneWidget* dock = newLaidOutDock("Hub", rowsOf(0, 0, 12));
    UI_ScatterplotWidget* map = dock->scatterplot();

    // The map's request for an analysis on its selection goes on to the window.
    QSignalSpy requests(dock, &UI_TsneWidget::newAnalysisOnSelection);
    emit map->newAnalysisOnSelection(1, "Hub Selection-1", dock->analysis(), 0);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].at(1).toString(), "Hub Selection-1");

    // Markers chosen in the selected-items panel change shown maps only.
    dock->initComputation(dock->analysis());
    dock->highlightMarker("g2");
    EXPECT_EQ(map->_currentMarker, 2);
    dock->setVisibility(false);
    QCoreApplication::processEvents();
    dock->highlightMarker("g1");
    EXPECT_EQ(map->_currentMarker, 2);

    // Announcements of another analysis or of another cluster set change nothing here.
    WQM_TsneAnalysis other(nullptr, TsneBackend::Cpu);
    map->_markerNames.clear();
    dock->initComputation(&other);
    EXPECT_TRUE(map->_markerNames.isEmpty());

    WQM_DerivedDataClusters* clusters = manager->getDerivedDataClusters("Hub clusters", true);
    WQM_DerivedDataClusters* elsewhere = manager->getDerivedDataClusters("Other clusters", true);
    map->_renderer->_clusterSet = clusters;
    clusters->highlightedCluster = 2;
    elsewhere->highlightedCluster = 4;
    dock->highlightRefreshed(elsewhere);
    EXPECT_EQ(map->_renderer->_highlightedCluster, -1);
    dock->highlightRefreshed(clusters);
    EXPECT_EQ(map->_renderer->_highlightedCluster, 2);

    // A dock without an analysis has no map and ignores everything.
    UI_TsneWidget empty(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.scatterplot(), nullptr);
    empty.initComputation(nullptr);
    empty.applyGlobalSelection(rowsOf(0, 0, 3), 0);
    empty.loadMap(writeMap("none.map", "1,2\n"));
    EXPECT_TRUE(empty.selectionFlags[0].empty());
}

// Floating a map dock out of the window and docking it again gives its map a new GL context each
// time: the map makes its objects again there without a GL error and draws its points as before.
TEST_F(TsneWidgetGLTest, FloatingAndDockingAMapAgainReportsNoGLError)
{
    UI_TsneWidget* dock = newLaidOutDock("Floating", joined(rowsOf(0, 0, 40), rowsOf(1, 0, 30)));
    QMainWindow window;
    // The window gives the dock back before it goes, however the test ends; the test's list
    // deletes it.
    const auto giveBack = qScopeGuard([&] {
        window.removeDockWidget(dock);
        dock->setParent(nullptr);
    });
    window.setCentralWidget(new QWidget);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->show();
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resizeDocks({dock}, {400}, Qt::Horizontal);
    QApplication::processEvents();
    UI_ScatterplotWidget* map = dock->scatterplot();
    map->pointSizeChanged(0.05f);
    ASSERT_GT(drawnArea(map->grabFramebuffer()).pixels, 0);

    const unsigned long long errorsBefore = glErrorCount();
    std::string printed;
    for (bool floating : {true, false, true, false}) {
        SCOPED_TRACE(floating);
        printed += printedBy([&] {
            dock->setFloating(floating);
            dock->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
            QTest::qWait(50);
            const QImage frame = map->grabFramebuffer();
            EXPECT_GT(drawnArea(frame).pixels, 0);
        });
        EXPECT_EQ(dock->isFloating(), floating);
    }
    EXPECT_EQ(glErrorCount(), errorsBefore);
    EXPECT_THAT(printed, Not(HasSubstr("GL_INVALID")));
}

TEST_F(TsneWidgetGLTest, ARestartKeepsTheColouringAndTheSelectionShown)
{
    // A map of the built-in hierarchy loaded from its file and shown in its preset colours: a
    // restart computes it anew, which announces the analysis as initialised once more.
    const std::vector<PointRef> points = joined(rowsOf(0, 0, 40), rowsOf(1, 0, 30));
    WQM_DerivedDataClusters* presets = manager->getDerivedDataClusters("level0", true);
    presets->notify = false;
    presets->setClusters({rowsOf(0, 0, 40), rowsOf(1, 0, 30)}, nullptr, {}, nullptr);
    presets->setClusterNameColorAndId(0, "A", "#FF0000", 0);
    presets->setClusterNameColorAndId(1, "B", "#0000FF", 0);
    WQM_TsneAnalysis* analysis = newAnalysis("Overview", points);
    analysis->level = 0;
    analysis->iterations = 20;
    UI_TsneWidget* dock = newDock(analysis);
    dock->loadMap(writeMap("Overview.map", mapText(splitLayout(points))));
    UI_ScatterplotWidget* map = dock->scatterplot();
    UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
    ASSERT_TRUE(analysis->jointProbabilities.rows.empty());

    // The user colours by g1 and selects every cell.
    panel->markerCombo->setCurrentIndex(2);
    ASSERT_EQ(map->_currentMarker, 1);
    keyOnMap(dock, Qt::Key_A);
    const std::vector<PointRef> selected = manager->getSelection(0)->points;
    ASSERT_EQ(selected.size(), points.size());
    hub.clear();

    panel->restartEmbeddingPressed();
    EXPECT_EQ(hub.count(UiOp::AnalysisInitialized), 1);
    EXPECT_EQ(hub.count(UiOp::AnalysisFinished), 1);
    EXPECT_EQ(panel->markerCombo->currentIndex(), 2);
    EXPECT_EQ(map->_currentMarker, 1);
    EXPECT_EQ(map->_colorMode, UI_ScatterplotWidget::MarkerColorMode);
    EXPECT_EQ(map->_renderer->_activeMarker, 1);
    // The selections have not changed, and the map shows them as before.
    EXPECT_EQ(manager->getSelection(0)->points, selected);
    EXPECT_EQ(hub.count(UiOp::DataRefreshed), 0);
    EXPECT_EQ(mapSelection(dock, 0).size(), points.size());
    // What the point program reads: every point marked as in selection 1.
    std::vector<int16_t> codes(points.size(), 0);
    {
        UI_ScatterplotWidget::ContextScope scope(map);
        ASSERT_TRUE(scope.isCurrent());
        auto* gl = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>();
        ASSERT_NE(gl, nullptr);
        gl->glBindBuffer(GL_COPY_READ_BUFFER, map->_renderer->_selectionBuffer);
        gl->glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(codes.size() * sizeof(int16_t)),
                               codes.data());
        gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int16_t(1)), long(points.size()));
}
