/*
 * Puts a real map widget over points at hand-picked coordinates and lets a test act as its user. A
 * test first calls openMap or openClusteredMap, then sends mouse or key events, and finally
 * compares emitted() and selected() with what it expects. Before a map is open there is no widget,
 * analysis or spy, so the other helpers that use them must not be called. The renderer's private
 * state is read and set directly, which ties the fixture to its member names.
 */
#pragma once
// A shown map widget on a real OpenGL context under Xvfb, its analysis over one or more small
// loaded files, and helpers that drive it with mouse and key events and count its signals.
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <vector>

// Serves both as the widget's size and as the scale in at(), so positions stay right if it
// changes.
const int kSide = 200;

// Emissions of the map's four selection signals.
struct SignalCounts
{
    int selectionUpdated = 0;
    int selectionFinished = 0;
    int secondarySelectionUpdated = 0;
    int secondarySelectionFinished = 0;

    bool operator==(const SignalCounts& other) const
    {
        return selectionUpdated == other.selectionUpdated &&
               selectionFinished == other.selectionFinished &&
               secondarySelectionUpdated == other.secondarySelectionUpdated &&
               secondarySelectionFinished == other.secondarySelectionFinished;
    }
};

// Lets a failed EXPECT_EQ name each count instead of dumping bytes.
inline std::ostream& operator<<(std::ostream& out, const SignalCounts& counts)
{
    return out << "selectionUpdated " << counts.selectionUpdated << ", selectionFinished "
               << counts.selectionFinished << ", secondarySelectionUpdated "
               << counts.secondarySelectionUpdated << ", secondarySelectionFinished "
               << counts.secondarySelectionFinished;
}

// Signals of selection 1 only, of selection 2 only, and none.
inline SignalCounts firstSelectionSignals(int updated, int finished)
{
    // The values are assigned by position, so the order of the fields in SignalCounts must not
    // change without these two helpers.
    return {updated, finished, 0, 0};
}
inline SignalCounts secondSelectionSignals(int updated, int finished)
{
    return {0, 0, updated, finished};
}
const SignalCounts noSignals;

class ScatterplotWidgetGLTest : public ::testing::Test
{
protected:
    void SetUp() override { forgetFolders(); }

    void TearDown() override
    {
        // Users go before what they use: the widget draws the analysis, and the analysis works on
        // data held by the manager.
        widget.reset();
        analysis.reset();
        delete WQM_DataManager::instance();
        forgetFolders();
    }

    // The remembered folders live in the application's settings and outlast a test, so they are
    // cleared before and after each one.
    static void forgetFolders()
    {
        settingsInstance()->remove(QStringLiteral("exportDefaultFilePath"));
        settingsInstance()->remove(QStringLiteral("dataExportDefaultFilePath"));
    }

    // `files` loaded files (items "c<file>_<row>"), the first with a point per coordinate pair,
    // each further one with `extraRows` rows; a shown map of the first file's points, kSide
    // pixels square, its renderer bound to the map.
    void openMap(const std::vector<float>& coordinates, int files = 1, size_t extraRows = 0)
    {
        // Coordinates come as x, y pairs, so 24 floats make 12 points.
        const size_t n = coordinates.size() / 2;
        std::vector<derivedfixture::FileSpec> specs;
        for (int f = 0; f < files; ++f)
            specs.push_back({QStringLiteral("f%1.fcs").arg(f),
                             derivedfixture::Matrix(f == 0 ? n : extraRows, {0.0f})});
        WQM_DataManager* manager = derivedfixture::loadFiles(specs);
        for (int f = 0; f < files; ++f) {
            // Fixed names let a test predict an item: row 2 of the second file is "c1_2".
            QStringList& names = manager->files[size_t(f)].header()->itemNames();
            names.clear();
            for (size_t r = 0; r < specs[size_t(f)].values.size(); ++r)
                names << QStringLiteral("c%1_%2").arg(f).arg(r);
        }
        manager->callback = &ui;
        // Only the first file's points go on the map; the rows of further files are loaded but not
        // part of the analysis.
        selection.points = derivedfixture::pointsOfFile(0, n);
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        analysis->initialize(&ui, "Map");
        analysis->setInputSelection(&selection);
        analysis->prepareData();
        // Placed after prepareData(), so that the given positions are the final ones; no embedding
        // is computed here.
        analysis->embedding->coordinates = coordinates;

        widget = std::make_unique<UI_ScatterplotWidget>(analysis.get(), nullptr);
        widget->resize(kSide, kSide);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        // Rendering a frame makes sure the GL set-up has run, without which there would be no
        // renderer to bind.
        widget->grabFramebuffer();
        ASSERT_NE(widget->_renderer, nullptr);
        {
            // Binding the analysis may touch GL objects, so the widget's own context is made
            // current for just this block.
            UI_ScatterplotWidget::ContextScope scope(widget.get());
            ASSERT_TRUE(scope.isCurrent());
            widget->_renderer->setAnalysis(analysis.get(), 1);
        }
        widget->grabFramebuffer();
        // The spies are attached last, so nothing emitted while the map opens is counted. Their
        // order is fixed, as emitted() picks them by index.
        spies.clear();
        for (auto signal :
             {&UI_ScatterplotWidget::selectionUpdated, &UI_ScatterplotWidget::selectionFinished,
              &UI_ScatterplotWidget::secondarySelectionUpdated,
              &UI_ScatterplotWidget::secondarySelectionFinished})
            spies.push_back(std::make_unique<QSignalSpy>(widget.get(), signal));
    }

    // Two tight blobs of six points, clustered by density: points 0, 2, ..., 10 near (0.1, 0.1)
    // in cluster 0, points 1, 3, ..., 11 near (0.9, 0.9) in cluster 1.
    void openClusteredMap(int files = 1, size_t extraRows = 0)
    {
        std::vector<float> coordinates;
        // Each round adds one point to either blob, which gives the low blob the even indices. For
        // i = 4, dx and dy are both 0.1, so point 8 is (0.1, 0.1) and point 9 is (9.9, 9.9).
        for (int i = 0; i < 6; ++i) {
            const float dx = 0.1f * float(i % 3), dy = 0.1f * float(i / 3);
            coordinates.insert(coordinates.end(), {dx, dy, 10.0f - dx, 10.0f - dy});
        }
        openMap(coordinates, files, extraRows);
        WQM_PointRenderer& r = *widget->_renderer;
        r._onTheFlyClustering = WQM_PointRenderer::OnTheFlyClusteringOn;
        // Marking the density stale makes the next frame recompute it and the clusters with it.
        // The grab draws that frame at once, so the checks below see the finished result.
        r._densityDirty = true;
        widget->grabFramebuffer();
        ASSERT_FALSE(r._clusteringDirty);
        ASSERT_NE(r._clusterSet, nullptr);
        ASSERT_EQ(r._clusterSet->clusterCount(), 2);
    }

    const std::set<int32_t> lowBlob = {0, 2, 4, 6, 8, 10};
    const std::set<int32_t> highBlob = {1, 3, 5, 7, 9, 11};

    // Points at 0..10 on both axes lie at 0.1 + 0.08 x coordinate of the map's unit square.
    static QPoint at(double ux, double uy)
    {
        // Widget y runs downwards, hence the flip: at(0.1, 0.1) is pixel (20, 180) and at(0.9,
        // 0.9) is pixel (180, 20).
        return QPoint(int(ux * kSide + 0.5), kSide - int(uy * kSide + 0.5));
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
        // sendEvent delivers directly, not through the event queue, so the widget's handler has
        // returned before the next line of the test runs.
        QApplication::sendEvent(widget.get(), &event);
    }

    // Press at `from`, two moves to `to`, release there.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        // A move is caused by no button, but the left one is still held; on release it is the
        // cause and no longer held. From (20, 180) to (100, 100) the first move goes to (60, 140).
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    void click(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    void key(int code, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(widget.get(), &event);
    }

    // Emissions since the last call.
    SignalCounts emitted()
    {
        // Reading a spy also empties it, so a test that wants the counts of one gesture must call
        // emitted() before it to discard earlier ones.
        const auto take = [](QSignalSpy& spy) {
            const int count = spy.count();
            spy.clear();
            return count;
        };
        SignalCounts counts;
        counts.selectionUpdated = take(*spies[0]);
        counts.selectionFinished = take(*spies[1]);
        counts.secondarySelectionUpdated = take(*spies[2]);
        counts.secondarySelectionFinished = take(*spies[3]);
        return counts;
    }

    std::set<int32_t> selected(int index) const
    {
        // The index starts at 0 and is not checked. Copying into a set drops the order, so the
        // result compares directly with lowBlob or highBlob.
        const PointSelection& s = widget->_renderer->_selections[size_t(index)];
        return std::set<int32_t>(s.begin(), s.end());
    }

    // Declared ahead of the analysis and the widget, and so destroyed after them, because the
    // analysis is given pointers to both `ui` and `selection`.
    RecordingUiInterface ui;
    WQM_DerivedDataPoints selection;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
    std::unique_ptr<UI_ScatterplotWidget> widget;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};
