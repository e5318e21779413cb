// A newcomer's session, in-process through the start-up main runs: the dataset dialog, the
// HumanMTG stand-in the build writes, its Overview map with the child maps and the sunburst, a
// drill into a cluster whose map is deleted while it computes, and the window closed. Then the
// start-up layout on a laptop's 1366 x 768 screen: the hover box, the marker field and the
// point-style sliders of the map panel.
#include "app/shell/ViewerStartup.h"

#include "../../views/WebViewTestSupport.h"
#include "ScriptedPrompter.h"
#include "StandInFixture.h"
#include "app/dialogs/UI_ViewerDatasetSelectionDialog.h"
#include "app/shell/MainWindow.h"
#include "app/shell/UI_Interface.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

namespace {

const char* const kDataset = "Human Middle Temporal Gyrus (MTG)";

// Presses the dataset's button in the dialog once the dialog runs.
void pressWhenTheDialogShows(const QString& name)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name] {
        auto* dialog =
            qobject_cast<UI_ViewerDatasetSelectionDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().replace("&&", "&") == name)
                QTest::mousePress(button, Qt::LeftButton);
    });
    timer->start();
}

// Pixels of the frame whose colour leans clearly to one channel: red, green, blue.
std::array<int, 3> dominantChannelCounts(const QImage& frame)
{
    std::array<int, 3> counts{0, 0, 0};
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            const int channel[3] = {c.red(), c.green(), c.blue()};
            for (int k = 0; k < 3; ++k)
                if (channel[k] > channel[(k + 1) % 3] + 60 &&
                    channel[k] > channel[(k + 2) % 3] + 60)
                    ++counts[size_t(k)];
        }
    return counts;
}

class ViewerStartupGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(standins::folder() + "/HumanMTG.h5"))
            << "the build writes the stand-ins";
        ASSERT_TRUE(QResource::registerResource(standins::folder() + "/VeltranoDatasets.rcc"));
        // The start looks for the dataset beside the running executable.
        dataFile = applicationDir().filePath("HumanMTG.h5");
        ASSERT_TRUE(standins::placeBesideExecutable({"HumanMTG.h5"}));
        settingsInstance()->setValue("askedToDeleteOldDataFiles", true);
    }

    void TearDown() override
    {
        QResource::unregisterResource(standins::folder() + "/VeltranoDatasets.rcc");
        delete WQM_DataManager::instance();
    }

    QString dataFile;
};

TEST_F(ViewerStartupGLTest, TheHumanMtgStandInOpensAsItsMapHierarchy)
{
    ScriptedPrompter prompter;
    auto window = std::make_unique<MainWindow>();
    window->setWindowTitle("Veltrino Viewer");
    window->show();
    int updatesAtStart = 0;
    QObject::connect(window->hub, &UI_Interface::analysisUpdatedSignal, window.get(),
                     [&](void*) { ++updatesAtStart; });

    pressWhenTheDialogShows(kDataset);
    ASSERT_TRUE(startChosenDataset(*window, chooseDatasetWithDialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->menuBar()->isVisible(); }, 600000));
    EXPECT_EQ(updatesAtStart, 0) << "every map of the stand-in is precomputed";
    EXPECT_TRUE(prompter.asked().empty());

    // One map per inner preset, titled with its name, the children tabbed behind the root.
    WQM_DataManager* manager = window->dataManager;
    ASSERT_NE(manager, nullptr);
    std::set<QString> inner, shown;
    for (const WQM_Preset& preset : manager->presets)
        if (!preset.leaf)
            inner.insert(preset.name);
    std::vector<UI_TsneWidget*> maps;
    for (UI_DockableWidget* dock : window->viewDocks)
        if (auto* map = qobject_cast<UI_TsneWidget*>(dock)) {
            maps.push_back(map);
            shown.insert(map->windowTitle());
        }
    EXPECT_EQ(inner.size(), 13u);
    EXPECT_EQ(shown, inner);
    ASSERT_EQ(maps.size(), inner.size());
    UI_TsneWidget* overview = maps.front();
    EXPECT_EQ(overview->windowTitle(), "Overview");
    for (const char* child : {"Excitatory", "Inhibitory", "Astrocyte"}) {
        bool tabbed = false;
        for (QDockWidget* dock : window->tabifiedDockWidgets(overview))
            tabbed = tabbed || dock->windowTitle() == child;
        EXPECT_TRUE(tabbed) << child;
    }

    // The Overview frame shows the three classes in their own colours.
    overview->raise();
    QCoreApplication::processEvents();
    const QImage frame = overview->scatterplot()->grabFramebuffer();
    const std::array<int, 3> counts = dominantChannelCounts(frame);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(counts[size_t(k)], frame.width() * frame.height() / 400)
            << "channel " << k << " of " << frame.width() << "x" << frame.height();

    // The sunburst has a node per preset.
    UI_HierarchyWidget* hierarchy = nullptr;
    for (UI_DockableWidget* dock : window->viewDocks)
        if (dock->windowTitle() == "Hierarchy View")
            hierarchy = qobject_cast<UI_HierarchyWidget*>(dock);
    ASSERT_NE(hierarchy, nullptr);
    const int presets = int(manager->presets.size());
    EXPECT_EQ(presets, 40);
    ASSERT_TRUE(webtest::waitFor(hierarchy->webView(),
                                 QStringLiteral("typeof hierarchyRoot !== 'undefined' && "
                                                "hierarchyRoot !== null && "
                                                "hierarchyRoot.descendants().length === %1")
                                     .arg(presets)));
    EXPECT_EQ(webtest::count(hierarchy->webView(), "path.segment"), presets);

    // A drill into a cluster from the page computes a map; it is deleted while it runs.
    const QString drilled = QStringLiteral("Exc UZV10 VG33");
    void* running = nullptr;
    QPointer<UI_TsneWidget> drilledDock;
    int drilledUpdates = 0;
    const QStringList doomed{drilled};
    QObject::connect(window->hub, &UI_Interface::analysisUpdatedSignal, window.get(),
                     [&](void* analysis) {
                         for (UI_DockableWidget* dock : window->viewDocks)
                             if (dock->windowTitle() == drilled)
                                 drilledDock = qobject_cast<UI_TsneWidget*>(dock);
                         if (!drilledDock || drilledDock->analysis() != analysis)
                             return;
                         running = analysis;
                         if (++drilledUpdates == 2)
                             UI_Interface::callback(window->hub)->analysesRemoved(&doomed);
                     });
    webtest::eval(hierarchy->webView(),
                  QStringLiteral("Qt.js_drillIntoCluster('%1', 'Exc UZV10 clusters', 0, "
                                 "'Exc UZV10', -1)")
                      .arg(drilled));
    EXPECT_EQ(drilledUpdates, 2);
    EXPECT_NE(running, nullptr);
    for (WQM_Analysis* analysis : window->analyses)
        EXPECT_NE(analysis->name(), drilled.toStdString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(drilledDock.isNull());
    EXPECT_EQ(window->analyses.size(), inner.size());

    // Closing ends the session cleanly (the sanitizer build watches this part).
    window->close();
    QCoreApplication::processEvents();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompter.asked().empty());
}

// The start-up layout of a laptop's screen: the window at 1366 x 768 in the viewer's font, the
// Overview map in its dock beside the hierarchy view.
class LaptopScreenGLTest : public ViewerStartupGLTest
{
protected:
    void SetUp() override
    {
        ViewerStartupGLTest::SetUp();
        if (HasFatalFailure())
            return;
        QFont font = QApplication::font();
        font.setPixelSize(12);
        QApplication::setFont(font);
        window = std::make_unique<MainWindow>();
        window->setWindowTitle("Veltrino Viewer");
        window->show();
        pressWhenTheDialogShows(kDataset);
        ASSERT_TRUE(startChosenDataset(*window, chooseDatasetWithDialog));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->menuBar()->isVisible(); }, 600000));
        window->resize(1366, 768);
        for (UI_DockableWidget* dock : window->viewDocks)
            if (auto* map = qobject_cast<UI_TsneWidget*>(dock))
                maps.push_back(map);
        ASSERT_FALSE(maps.empty());
        ASSERT_EQ(maps.front()->windowTitle(), "Overview");
        settle();
        ASSERT_EQ(window->size(), QSize(1366, 768));
        ASSERT_TRUE(overview()->isVisible());
        EXPECT_TRUE(prompter.asked().empty());
    }

    void TearDown() override
    {
        if (window)
            window->close();
        QCoreApplication::processEvents();
        maps.clear();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setFont(m_font);
        ViewerStartupGLTest::TearDown();
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    UI_ScatterplotWidget* overview() const { return maps.front()->scatterplot(); }
    UI_TsneSettingsSliderWidget* panel() const { return overview()->_settingsPanel; }

    // A widget's rectangle in the window's coordinates.
    QRect inWindow(const QWidget* widget, const QRect& rect) const
    {
        return rect.translated(widget->mapTo(window.get(), QPoint()));
    }

    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
    std::vector<UI_TsneWidget*> maps;

private:
    const QFont m_font = QApplication::font();
};

// The box over the lowest cell above the panel turns to the cursor's other side rather than
// cover the panel's rows.
TEST_F(LaptopScreenGLTest, TheHoverBoxOverACellJustAboveThePanelKeepsClearOfIt)
{
    UI_ScatterplotWidget* map = overview();
    ASSERT_TRUE(panel()->isVisible());
    const int panelTop = panel()->y();
    ASSERT_GT(panelTop, map->height() / 2);
    ASSERT_EQ(panelTop + panel()->height(), map->height());

    // The lowest row above the panel with a cell in it, from the picking image the hover reads
    // (its rows count from the bottom edge).
    map->grabFramebuffer();
    {
        UI_ScatterplotWidget::ContextScope scope(map);
        ASSERT_TRUE(scope.isCurrent());
        map->_renderer->refreshPickingImage();
    }
    QPoint cell;
    for (int y = panelTop - 1; y >= 0 && cell.isNull(); --y)
        for (int x = 0; x < map->width() && cell.isNull(); ++x)
            if (map->_renderer->pickedPointAt(x, map->height() - y).value_or(-1) >= 0)
                cell = QPoint(x, y);
    ASSERT_FALSE(cell.isNull());

    // Moves straight to the map: the test display is shared, and the pointer of another test's
    // window leaving this one would hide the box between a synthesized move and the check.
    for (const QPoint& pos : {map->rect().center(), cell}) {
        QMouseEvent move(QEvent::MouseMove, pos, map->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map, &move);
    }
    UI_ScatterplotOverlayWidget* box = map->_hoverOverlay;
    ASSERT_TRUE(box->isVisible()) << "cell at " << cell.x() << ", " << cell.y();
    EXPECT_FALSE(box->_titleLabel->text().isEmpty());
    const QRect placed = box->geometry();
    // Were it below the cursor, the box would reach into the panel.
    ASSERT_GT(cell.y() + 10 + placed.height(), panelTop);
    EXPECT_TRUE(map->rect().contains(placed));
    EXPECT_LE(placed.bottom(), panelTop - 1)
        << "box " << placed.y() << " + " << placed.height() << ", panel from " << panelTop;
    EXPECT_FALSE(placed.contains(cell));
}

// A name chosen from the Overview's marker list, or from the completions of a typed start, shows
// in its field from its first letter.
TEST_F(LaptopScreenGLTest, AMarkerPickedForTheOverviewShowsFromItsStart)
{
    QComboBox* combo = panel()->markerCombo;
    QLineEdit* field = combo->lineEdit();
    ASSERT_NE(field, nullptr);
    ASSERT_GT(combo->count(), 3);
    const struct
    {
        const char* how;
        int entry;
        bool typed;
    } picks[] = {{"from the list", 3, false}, {"from the completions", 2, true}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.how);
        const QString name = combo->itemText(pick.entry);
        if (pick.typed) {
            QTest::mouseClick(field, Qt::LeftButton);
            field->selectAll();
            QTest::keyClicks(field, name.left(name.size() - 1));
            QAbstractItemView* completions = combo->completer()->popup();
            ASSERT_TRUE(QTest::qWaitFor([&] { return completions->isVisible(); }, 5000));
            const auto current = [completions] {
                return completions->currentIndex().data().toString();
            };
            for (int row = 0; row < completions->model()->rowCount() && current() != name; ++row)
                QTest::keyClick(completions, Qt::Key_Down);
            ASSERT_EQ(current(), name);
            QTest::keyClick(completions, Qt::Key_Return);
        } else {
            QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier,
                              QPoint(combo->width() - 8, combo->height() / 2));
            QAbstractItemView* list = combo->view();
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
            for (int row = list->currentIndex().row(); row < pick.entry; ++row)
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            EXPECT_FALSE(list->isVisible());
        }
        settle();
        ASSERT_EQ(field->text(), name);
        EXPECT_EQ(overview()->_currentMarker, pick.entry - 1);
        EXPECT_EQ(field->cursorPosition(), 0);
        // The text starts at the field's left edge: none of it is scrolled out of sight.
        field->repaint();
        const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_LE(cursor.left(), field->contentsRect().left() + 4);
    }
}

// The point-style sliders at the bottom of every map's panel show whole, handles included.
TEST_F(LaptopScreenGLTest, ThePointStyleSlidersShowWholeAtTheWindowsBottomEdge)
{
    for (UI_TsneWidget* dock : maps) {
        SCOPED_TRACE(dock->windowTitle().toStdString());
        dock->raise();
        settle();
        UI_ScatterplotWidget* map = dock->scatterplot();
        ASSERT_TRUE(map->isVisible());
        UI_TsneSettingsSliderWidget* strip = map->_settingsPanel;
        const QRect shown =
            inWindow(map, map->rect()) & inWindow(strip, strip->rect()) & window->rect();
        for (QSlider* slider : {strip->pointSizeSlider, strip->pointOpacitySlider,
                                static_cast<QSlider*>(strip->haloSlider)}) {
            QStyleOptionSlider option;
            option.initFrom(slider);
            option.subControls = QStyle::SC_All;
            option.orientation = slider->orientation();
            option.minimum = slider->minimum();
            option.maximum = slider->maximum();
            option.sliderPosition = slider->sliderPosition();
            option.sliderValue = slider->value();
            option.singleStep = slider->singleStep();
            option.pageStep = slider->pageStep();
            option.tickPosition = slider->tickPosition();
            const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                 QStyle::SC_SliderHandle, slider);
            ASSERT_FALSE(handle.isEmpty());
            EXPECT_TRUE(slider->rect().contains(handle));
            EXPECT_GE(slider->height(), slider->sizeHint().height());
            const QRect placed = inWindow(slider, handle);
            EXPECT_TRUE(shown.contains(placed))
                << "handle at " << placed.y() << " + " << placed.height() << ", shown up to "
                << shown.bottom();
        }
    }
}

} // namespace
