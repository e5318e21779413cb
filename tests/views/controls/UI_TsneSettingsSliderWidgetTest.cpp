/*
 * Runs the settings panel of a map against a real data manager and analysis, with a recorder in
 * place of the application's interface and queued answers in place of dialogs. A test sets a
 * control or calls a slot, then reads the outcome from the panel's signals, the recorder's list of
 * operations, or the shared data manager. The fixture prepares the data and analysis first,
 * because a panel takes its layout and starting values from the analysis and the settings file.
 * The computations run inside the call that starts them, so tests that interrupt one do it from
 * the recorder's callback. The last test lays the panel out at a range of widths and checks that
 * its controls keep their room.
 */
#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include "ControlLayoutCheck.h"
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/controls/ElidingLabel.h"
#include "views/web/UI_DualSliderWidget.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// A small clustered data set with three markers and a CPU t-SNE map on it.
class MapPanelTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // The fixed seed gives the same points on each run. The first column separates three
        // groups around 0, 3 and 6, the third splits them again around 0 and 1, and the second is
        // noise alone.
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.f, 0.2f);
        derivedfixture::Matrix values;
        for (int i = 0; i < 90; ++i)
            values.push_back(
                {float(i % 3) * 3 + noise(rng), noise(rng), float(i % 2) + noise(rng)});
        manager = derivedfixture::loadFiles({{"cells.h5", values}});
        // These names reach the marker chooser, and the tests compare them with and without regard
        // to case, so they have to stay lower case.
        manager->dimensionNames = QStringList{"g0", "g1", "g2"};
        manager->createPointDataSets();
        analysis.initialize(&ui, "Map");
        analysis.setInputSelection(manager->getDerivedDataPoints("All Points", true));
        analysis.perplexity = 10;
        // The tests of the run button count on this number: updates come every 10 iterations, so a
        // full run of 40 announces itself four times.
        analysis.iterations = 40;
    }
    // Undoes writeIni(). The temporary directory is deleted with the fixture, after this call, and
    // the settings must not point there by then.
    void TearDown() override
    {
        setIniSettingsDirectory(QString());
        derivedfixture::DataManagerTest::TearDown();
    }

    // The file is closed before the settings are pointed at its directory, so the text is on disk
    // when they are read. Call it before building the panel that should see the values. A failed
    // open ends this helper but not the test that called it.
    void writeIni(const QByteArray& text)
    {
        QFile ini(iniDir.filePath("Veltrano.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
        ini.close();
        setIniSettingsDirectory(iniDir.path());
    }

    WQM_DataManager* manager = nullptr;
    RecordingUiInterface ui;
    // Declared after the recorder, whose address it gets in SetUp(), so it is destroyed first.
    WQM_TsneAnalysis analysis{nullptr, 2};
    QTemporaryDir iniDir;
    // Parent of the panels that the tests build on the stack. Those go at the end of the test body
    // and leave their parent's child list, so the map does not delete them a second time.
    QWidget map;
};

} // namespace

TEST_F(MapPanelTest, PointStyleStartsFromTheSettingsAndSignalsScaledValues)
{
    {
        // The inner block ends this panel before the settings file is written, so it shows the
        // values used without that file and the next panel shows the ones read from it.
        UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
        EXPECT_EQ(panel.pointSizeSlider->value(), 110);
        EXPECT_EQ(panel.pointOpacitySlider->value(), 60);
        EXPECT_EQ(panel.haloSlider->value(), 40);
        EXPECT_EQ(panel.emphasisSwitch->label()->text(), " Focus Selection");
    }
    writeIni("[sliderSettings]\npointSize=500\nhaloSize=5\nhideSelection=1\n");
    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    EXPECT_EQ(panel.pointSizeSlider->value(), 200); // clamped by the slider
    EXPECT_EQ(panel.haloSlider->value(), 10);
    EXPECT_EQ(panel.emphasisSwitch->label()->text(), " Hide Selection");

    // The spies are attached after construction, so they see the changes below and not the loading
    // of the settings. A slider signals only a real change, so the new values differ from the
    // current ones: 200 to 150, 60 to 80 and 10 to 40.
    QSignalSpy size(&panel, &UI_TsneSettingsSliderWidget::parentSetpointSize);
    QSignalSpy opacity(&panel, &UI_TsneSettingsSliderWidget::parentSetpointOpacity);
    QSignalSpy halo(&panel, &UI_TsneSettingsSliderWidget::parentSetpointHaloSize);
    panel.pointSizeSlider->setValue(150);
    panel.pointOpacitySlider->setValue(80);
    panel.haloSlider->setValue(40);
    // Point size is sent as the slider value over 10000, so 150 gives 0.015. Opacity and halo are
    // sent over 100. takeFirst() also empties the spy, so the next read gets the next signal.
    EXPECT_FLOAT_EQ(size.takeFirst().at(0).toFloat(), 0.015f);
    EXPECT_FLOAT_EQ(opacity.takeFirst().at(0).toFloat(), 0.8f);
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), 0.4f);
    // The switch has no signal of its own here: its state travels as the sign of the halo size.
    // Flipping it sends the unchanged 40 again as -0.4, and later slider moves stay negative, 20
    // becoming -0.2.
    emit panel.emphasisSwitch->js_clicked(); // the page reports a click: switch on
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), -0.4f);
    panel.haloSlider->setValue(20);
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), -0.2f);
}

TEST_F(MapPanelTest, LayoutsFollowTheKindOfMap)
{
    UI_TsneSettingsSliderWidget plain(&analysis, 30, &map);
    EXPECT_EQ(plain.analysisKind(), UI_TsneSettingsSliderWidget::PlainMapKind);
    ASSERT_NE(plain.modeCombo, nullptr);
    EXPECT_EQ(plain.modeCombo->count(), 2);
    EXPECT_NE(plain.rangeSlider, nullptr);
    EXPECT_NE(plain.sigmaSlider, nullptr);
    EXPECT_FALSE(plain.runButton->isEnabled());
    EXPECT_EQ(plain.expressionButton, nullptr);
    plain.updateMetaDataComboBox(&manager->metaData);
    plain.updateMetaDataComboBox(&manager->metaData);
    EXPECT_EQ(plain.modeCombo->count(), 3); // "Meta-Data" added once
    plain.updateMarkerComboBox();
    // Three markers and a first entry that stands for none. The table turns an entry into a marker
    // index, so entry 2 is marker 1.
    EXPECT_EQ(plain.markerCombo->count(), 4);
    EXPECT_EQ(plain.markerTable[2], 1);

    QSignalSpy mode(&plain, &UI_TsneSettingsSliderWidget::parentSetMode);
    plain.modeCombo->setCurrentIndex(1);
    EXPECT_EQ(mode.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(plain.pages[1]->parentWidget(), plain.contentArea);
    // Without a parent the page is outside Qt's ownership by parent, so deleting the content area
    // does not delete it.
    EXPECT_EQ(plain.pages[0]->parentWidget(), nullptr); // detached, kept with its controls

    QSignalSpy sigma(&plain, &UI_TsneSettingsSliderWidget::parentSetSigma);
    // The slider value is scaled by 1/200 on its way out: 30 becomes 0.15.
    plain.sigmaChanged(30);
    EXPECT_FLOAT_EQ(sigma.takeLast().at(0).toFloat(), 0.15f);

    QSignalSpy marker(&plain, &UI_TsneSettingsSliderWidget::parentSetMarker);
    QSignalSpy enable(plain.rangeSlider, &UI_DualSliderWidget::qt_enable);
    // Going to entry 0 first makes the step to entry 2 a change whatever the chooser held before;
    // a combo box does not signal an index it already has.
    plain.markerCombo->setCurrentIndex(0);
    plain.markerCombo->setCurrentIndex(2);
    EXPECT_EQ(marker.takeLast().at(0).toInt(), 1);
    EXPECT_TRUE(enable.takeLast().at(0).toBool());
    // The marker is "g1", so the upper-case name finds nothing and -1 is sent, the value for no
    // marker.
    plain.selectMarker("G1"); // exact names only
    EXPECT_EQ(marker.takeLast().at(0).toInt(), -1);
    plain.showMarker("G2", 2); // the combo matches ignoring case
    EXPECT_EQ(plain.markerCombo->currentText(), "g2");

    // The level is set before the second panel is built. With level 0 that panel has buttons for
    // the modes where the first has a chooser, no range slider, and a run button that can be
    // pressed at once.
    analysis.level = 0;
    UI_TsneSettingsSliderWidget demo(&analysis, 30, &map);
    EXPECT_EQ(demo.analysisKind(), UI_TsneSettingsSliderWidget::BuiltInMapKind);
    EXPECT_EQ(demo.modeCombo, nullptr);
    EXPECT_EQ(demo.rangeSlider, nullptr);
    EXPECT_TRUE(demo.runButton->isEnabled());
    EXPECT_TRUE(demo.optionsButton->isHidden());
    ASSERT_NE(demo.expressionButton, nullptr);
    QSignalSpy demoMode(&demo, &UI_TsneSettingsSliderWidget::parentSetMode);
    demo.metaDataButton->click();
    EXPECT_EQ(demoMode.takeLast().at(0).toInt(), 3);
}

TEST_F(MapPanelTest, LabellingTheSelectionCreatesTheCategory)
{
    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    panel.updateMetaDataComboBox(&manager->metaData);
    // A point is a file index and a row, so these are rows 1 and 2 of the one file. They are the
    // places where the labels are looked up at the end.
    manager->getSelection(0)->points = {{0, 1}, {0, 2}};
    ScriptedPrompter prompter;
    // Answers are queued before the call that asks for them. labelSelection() below takes two, the
    // text and then the colour.
    prompter.answerText("cell type");
    panel.addMetaDataCategory();
    ASSERT_EQ(manager->metaData.size(), 2u);
    // The chooser is filled again because setCurrentText() on a combo box that is not editable
    // ignores a text it does not list.
    panel.updateMetaDataComboBox(&manager->metaData);
    panel.metaDataCombo->setCurrentText("cell type");
    prompter.answerText("T cell");
    prompter.answerColor(QColor("#00ff00"));
    panel.labelSelection();
    // One category was there before, so the new one is at index 1. The colour is stored with
    // upper-case hex digits, whatever the case given, and row 0 was not selected and stays without
    // a label.
    const MetaDataCategory& category = manager->metaData[1];
    EXPECT_EQ(category.values[0][1].label, "T cell");
    EXPECT_EQ(category.values[0][2].color, "#00FF00");
    EXPECT_EQ(category.values[0][0].label, "");
}

TEST_F(MapPanelTest, CommandsNeedMarkersAndRestartDuringARunEndsWithOneCleanRun)
{
    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    QSignalSpy started(&panel, &UI_TsneSettingsSliderWidget::computationStartedSignal);
    ScriptedPrompter prompter;
    // With no active markers the command ends in a message and nothing starts. The prompter has to
    // exist by now to receive it.
    panel.restartEmbeddingPressed();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "No markers selected");
    EXPECT_EQ(started.count(), 0);

    analysis.setActiveMarkers({0, 1, 2});
    panel.restartEmbeddingPressed(); // no probabilities yet: computed, no started signal
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(ui.count(UiOp::AnalysisFinished), 1);

    // A restart pressed inside the run's own loop stops it and runs again once the loop returned.
    bool pressed = false;
    // The flag lets the first update alone press restart. Without it the updates of the second run
    // would restart again and again.
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::AnalysisUpdated && !pressed) {
            pressed = true;
            panel.restartEmbeddingPressed();
        }
    };
    // Clearing drops the recorded operations but keeps the callback, so the counts below cover
    // just the interrupted run and its restart.
    ui.clear();
    panel.computeEmbeddingPressed();
    // The callback refers to locals of this test, while the recorder outlives them. It is removed
    // before the restarted run, which then goes through undisturbed.
    ui.onCall = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(analysis.running);
    // The restart is queued and comes from the event loop, after the first run has returned. The
    // limit of ten rounds turns a restart that never comes into a failed check instead of a hang.
    for (int i = 0; i < 10 && ui.count(UiOp::AnalysisFinished) < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 2); // the run, then the restart
    // The probabilities from the earlier computation are kept, so neither run announces an
    // initialization.
    EXPECT_EQ(ui.count(UiOp::AnalysisInitialized), 0);
    EXPECT_EQ(ui.count(UiOp::AnalysisFinished), 2);
    EXPECT_FALSE(analysis.isBusy());
}

// Pressing run during a computation of a map of the hierarchy pauses it; pressing it again runs
// the full count of iterations on from there, without a new start.
TEST_F(MapPanelTest, TheRunButtonPausesAndContinuesTheComputation)
{
    analysis.level = 0;
    analysis.setActiveMarkers({0, 1, 2});
    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    ASSERT_EQ(panel.analysisKind(), UI_TsneSettingsSliderWidget::BuiltInMapKind);
    ASSERT_TRUE(panel.runButton->isEnabled());
    QSignalSpy started(&panel, &UI_TsneSettingsSliderWidget::computationStartedSignal);
    ui.clear();

    int updates = 0;
    ui.onCall = [&](const UiCall& call) {
        // Only the first update clicks. A click at each one would pause the continued run as well.
        if (call.op == UiOp::AnalysisUpdated && ++updates == 1)
            panel.runButton->click(); // arrives inside the run, as the dock processes events
    };
    panel.runButton->click();
    ui.onCall = nullptr;
    // A reference, so the later checks read the live iteration count, while the coordinates below
    // are copied to have something to compare with.
    const TsneCpuGradientDescent& descent = analysis.backend.cpuGradientDescent();
    // The first announcement came at iteration 10; the run stopped after it.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(descent.iteration, 10u);
    EXPECT_FALSE(analysis.running);
    EXPECT_EQ(started.count(), 0); // probabilities were computed first
    EXPECT_EQ(ui.count(UiOp::AnalysisInitialized), 1);
    const std::vector<float> paused = analysis.embedding->coordinates;

    ui.clear();
    bool continuedFromThePause = false;
    // The operation is already recorded when the callback runs, so a count of 1 means the first
    // update of this run. Continuing from 10 it comes at iteration 20; a new start would show 10.
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::AnalysisUpdated && ui.count(UiOp::AnalysisUpdated) == 1)
            continuedFromThePause = descent.iteration == 20u;
    };
    panel.runButton->click();
    ui.onCall = nullptr;
    EXPECT_TRUE(continuedFromThePause);
    EXPECT_EQ(descent.iteration, 10u + 40u);
    // The updates come at iterations 20, 30, 40 and 50.
    EXPECT_EQ(ui.count(UiOp::AnalysisUpdated), 4);
    EXPECT_EQ(ui.count(UiOp::AnalysisInitialized), 0);
    EXPECT_EQ(ui.count(UiOp::AnalysisFinished), 1);
    EXPECT_EQ(started.count(), 1);
    EXPECT_NE(analysis.embedding->coordinates, paused);
    EXPECT_FALSE(analysis.running);
}

// Linking the selections empties both, announces each twice (the second time as this panel's
// change) and turns the second selection off; the same state again does nothing.
TEST_F(MapPanelTest, LinkingTheSelectionsEmptiesBothAndSwitchesTheSecondOff)
{
    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    QSignalSpy secondary(&panel, &UI_TsneSettingsSliderWidget::secondarySelectionEnabledSignal);
    WQM_DerivedDataPoints* const selections[2] = {manager->getSelection(0),
                                                  manager->getSelection(1)};
    for (WQM_DerivedDataPoints* s : selections) {
        // The flags are cleared and the origin reset so that the values found afterwards can only
        // come from the linking. The callback makes the recorder receive the announcements.
        s->callback = &ui;
        s->points = {{0, 1}, {0, 2}};
        s->statisticsOutOfDate = s->mediansOutOfDate = false;
        s->origin = nullptr;
    }
    std::vector<const void*> origins;
    // The origin is read while the announcement runs. The same object is announced twice with
    // different origins, and afterwards only the last one would be left.
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::DataRefreshed)
            origins.push_back(static_cast<const WQM_DerivedDataPoints*>(call.object)->origin);
    };
    ASSERT_FALSE(manager->linkedSelection);
    panel.linkedSelectionChecked(2);
    ui.onCall = nullptr;
    EXPECT_TRUE(manager->linkedSelection);
    for (WQM_DerivedDataPoints* s : selections) {
        EXPECT_TRUE(s->points.empty());
        EXPECT_TRUE(s->statisticsOutOfDate);
        EXPECT_TRUE(s->mediansOutOfDate);
    }
    using Op = UiOp;
    EXPECT_EQ(
        ui.operations(),
        (std::vector<UiOp>{Op::DataRefreshed, Op::DataRefreshed, Op::SelectionRefreshFinished,
                           Op::DataRefreshed, Op::DataRefreshed, Op::SelectionRefreshFinished}));
    EXPECT_EQ(
        ui.objectsOf(Op::DataRefreshed),
        (std::vector<const void*>{selections[0], selections[0], selections[1], selections[1]}));
    // The cast comes before the conversion to an untyped pointer because a base object can have
    // another address than the whole, and the origins are compared as addresses.
    const void* self = static_cast<QObject*>(&panel);
    EXPECT_EQ(origins, (std::vector<const void*>{nullptr, self, nullptr, self}));
    ASSERT_EQ(secondary.count(), 1);
    EXPECT_FALSE(secondary.at(0).at(0).toBool());

    // Another mode that also links changes nothing.
    ui.clear();
    // One point is put back so that a second emptying would show.
    selections[0]->points = {{0, 3}};
    panel.linkedSelectionChecked(1);
    EXPECT_TRUE(ui.empty());
    EXPECT_EQ(selections[0]->points.size(), 1u);
    EXPECT_EQ(secondary.count(), 1);

    // Mode 0 unlinks, which empties both selections again and turns the second one on.
    panel.linkedSelectionChecked(0);
    EXPECT_FALSE(manager->linkedSelection);
    EXPECT_TRUE(selections[0]->points.empty());
    EXPECT_EQ(ui.count(UiOp::SelectionRefreshFinished), 2);
    ASSERT_EQ(secondary.count(), 2);
    EXPECT_TRUE(secondary.at(1).at(0).toBool());
}

// The values chooser lists "Values", then the category's labels in the order of its (label,
// colour) pairs, each with a swatch of its colour.
TEST_F(MapPanelTest, TheValuesChooserListsTheLabelsInTheirOrderWithTheirColours)
{
    MetaDataCategory category;
    category.name = QStringLiteral("kind");
    category.values = {std::vector<MetaDataValue>(90)};
    for (size_t i = 0; i < 90; ++i) {
        MetaDataValue& value = category.values[0][i];
        value.label = i % 2 ? "a" : "b";
        value.color = i % 2 ? "#0000FF" : "#FF0000";
        value.labelIndex = i % 2;
    }
    // The colours are red, green and blue triples by label index: red for index 0, "b", and blue
    // for index 1, "a". The map sorts "a" first, so a swatch picked by list position instead of
    // label index would get the wrong colour.
    category.labelColors = {255, 0, 0, 0, 0, 255};
    // "b" was met first: its label index is 0.
    category.labelIndexMap = {{{"b", "#FF0000"}, 0}, {{"a", "#0000FF"}, 1}};
    manager->metaData.push_back(category);

    UI_TsneSettingsSliderWidget panel(&analysis, 30, &map);
    ASSERT_NE(panel.valuesCombo, nullptr);
    QSignalSpy selected(&panel, &UI_TsneSettingsSliderWidget::parentSelectMetaData);
    panel.selectMetaData("kind");
    QStringList texts;
    for (int i = 0; i < panel.valuesCombo->count(); ++i)
        texts << panel.valuesCombo->itemText(i);
    EXPECT_EQ(texts, QStringList({"Values", "a", "b"}));
    EXPECT_TRUE(panel.valuesCombo->isEnabled());
    // The middle pixel of the icon is sampled, away from any edge.
    const auto swatch = [&](int i) {
        return panel.valuesCombo->itemIcon(i).pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_TRUE(panel.valuesCombo->itemIcon(0).isNull());
    EXPECT_EQ(swatch(1), QColor(Qt::blue));
    EXPECT_EQ(swatch(2), QColor(Qt::red));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), int(manager->metaData.size()) - 1);

    // A name that is no category: entry 0, an empty and disabled chooser.
    panel.selectMetaData("no such category");
    EXPECT_EQ(panel.valuesCombo->count(), 0);
    EXPECT_FALSE(panel.valuesCombo->isEnabled());
    EXPECT_EQ(selected.last().at(0).toInt(), 0);
}

TEST_F(MapPanelTest, ComparisonPlotsGetThePlotLayout)
{
    WQM_2DPlotAnalysis plot(true);
    UI_TsneSettingsSliderWidget panel(&plot, 30, &map);
    EXPECT_EQ(panel.analysisKind(), UI_TsneSettingsSliderWidget::PlotKind);
    EXPECT_EQ(panel.runButton, nullptr);
    EXPECT_TRUE(panel.expressionButton->isChecked());
    // Before its first resize the content may take 0.95 of the panel's width, afterwards 0.8, so a
    // width of 1000 gives 800.
    EXPECT_EQ(panel.contentArea->maximumWidth(), int(0.95 * panel.width()));
    // Qt holds back the resize event of a hidden widget until it is shown, so the map is shown
    // before the panel is resized.
    map.show();
    panel.resize(1000, panel.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.contentArea->maximumWidth(), 800); // 0.8 after the first resize
    WQM_2DPlotAnalysis free(false);
    UI_TsneSettingsSliderWidget plain(&free, 30, &map);
    EXPECT_EQ(plain.analysisKind(), UI_TsneSettingsSliderWidget::PlainMapKind);
}

namespace {

// The panel along the bottom of a map of that size, placed as the map places it.
struct PanelOnMap
{
    PanelOnMap(WQM_Analysis* analysis, QSize size) : panel(analysis, 30, &map)
    {
        map.resize(size);
        panel.fitToParent(map.size());
        map.show();
        // Layout requests are posted as events, and handling one can post another. A few rounds
        // let the geometry settle before it is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The part of the panel that shows over the map, in panel coordinates.
    QRect shown() const
    {
        // Shifting the map's rectangle by the panel's negated position brings it into panel
        // coordinates. For a panel 110 high at y 590 on a map 700 high, the whole height remains.
        return QRect(QPoint(0, 0), panel.size()).intersected(map.rect().translated(-panel.pos()));
    }
    // Declared before the panel, which takes its address on construction, and destroyed after it.
    QWidget map;
    UI_TsneSettingsSliderWidget panel;
};

} // namespace

TEST_F(MapPanelTest, EveryControlKeepsItsRoomAtEveryWidth)
{
    for (int level : {-1, 0}) {
        analysis.level = level;
        for (int width : {240, 300, 420, 480, 530, 640, 770, 1000, 1400}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", width " + std::to_string(width));
            PanelOnMap onMap(&analysis, QSize(width, 700));
            UI_TsneSettingsSliderWidget& panel = onMap.panel;
            const std::vector<QWidget*> controls = layoutcheck::controlsOf(&panel);
            // Guards against an empty list, for which the search for problems would find nothing
            // and pass.
            EXPECT_GE(controls.size(), 10u);
            const QStringList problems = layoutcheck::problems(&panel, controls, onMap.shown());
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            // With room the strip is as it was laid down: 110 high, the content 0.8 wide.
            EXPECT_EQ(panel.contentArea->maximumWidth(), int(0.8 * width));
            // Below this width the labels may be shortened and the strip may be higher than 110,
            // so the exact look is checked at 1000 and 1400 alone.
            if (width >= 1000) {
                EXPECT_EQ(panel.height(), 110);
                for (ElidingLabel* label : panel.findChildren<ElidingLabel*>())
                    EXPECT_EQ(label->shownText(), label->text());
            }
            // The panel's lower edge stays on the map's lower edge however high it grows: 110 high
            // means y 590.
            EXPECT_EQ(panel.y(), 700 - panel.height());
        }
    }
}
