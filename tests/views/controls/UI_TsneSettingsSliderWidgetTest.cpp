#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include "ControlLayoutCheck.h"
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/controls/ElidingLabel.h"
#include "views/web/UI_DualSliderWidget.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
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
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.f, 0.2f);
        derivedfixture::Matrix values;
        for (int i = 0; i < 90; ++i)
            values.push_back(
                {float(i % 3) * 3 + noise(rng), noise(rng), float(i % 2) + noise(rng)});
        manager = derivedfixture::loadFiles({{"cells.h5", values}});
        manager->dimensionNames = QStringList{"g0", "g1", "g2"};
        manager->createPointDataSets();
        analysis.initialize(&ui, "Map");
        analysis.setInputSelection(manager->getDerivedDataPoints("All Points", true));
        analysis.perplexity = 10;
        analysis.iterations = 40;
    }
    void TearDown() override
    {
        setIniSettingsDirectory(QString());
        derivedfixture::DataManagerTest::TearDown();
    }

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
    WQM_TsneAnalysis analysis{nullptr, 2};
    QTemporaryDir iniDir;
    QWidget map;
};

} // namespace

TEST_F(MapPanelTest, PointStyleStartsFromTheSettingsAndSignalsScaledValues)
{
    {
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

    QSignalSpy size(&panel, &UI_TsneSettingsSliderWidget::parentSetpointSize);
    QSignalSpy opacity(&panel, &UI_TsneSettingsSliderWidget::parentSetpointOpacity);
    QSignalSpy halo(&panel, &UI_TsneSettingsSliderWidget::parentSetpointHaloSize);
    panel.pointSizeSlider->setValue(150);
    panel.pointOpacitySlider->setValue(80);
    panel.haloSlider->setValue(40);
    EXPECT_FLOAT_EQ(size.takeFirst().at(0).toFloat(), 0.015f);
    EXPECT_FLOAT_EQ(opacity.takeFirst().at(0).toFloat(), 0.8f);
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), 0.4f);
    emit panel.emphasisSwitch->js_clicked(); // the page reports a click: switch on
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), -0.4f);
    panel.haloSlider->setValue(20);
    EXPECT_FLOAT_EQ(halo.takeFirst().at(0).toFloat(), -0.2f);
}

TEST_F(MapPanelTest, LayoutsFollowTheKindOfMap)
{
    UI_TsneSettingsSliderWidget plain(&analysis, 30, &map);
    EXPECT_EQ(plain.analysisKind(), 0);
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
    EXPECT_EQ(plain.markerCombo->count(), 4);
    EXPECT_EQ(plain.markerTable[2], 1);

    QSignalSpy mode(&plain, &UI_TsneSettingsSliderWidget::parentSetMode);
    plain.modeCombo->setCurrentIndex(1);
    EXPECT_EQ(mode.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(plain.pages[1]->parentWidget(), plain.contentArea);
    EXPECT_EQ(plain.pages[0]->parentWidget(), nullptr); // detached, kept with its controls

    QSignalSpy sigma(&plain, &UI_TsneSettingsSliderWidget::parentSetSigma);
    plain.sigmaChanged(30);
    EXPECT_FLOAT_EQ(sigma.takeLast().at(0).toFloat(), 0.15f);

    QSignalSpy marker(&plain, &UI_TsneSettingsSliderWidget::parentSetMarker);
    QSignalSpy enable(plain.rangeSlider, &UI_DualSliderWidget::qt_enable);
    plain.markerCombo->setCurrentIndex(0);
    plain.markerCombo->setCurrentIndex(2);
    EXPECT_EQ(marker.takeLast().at(0).toInt(), 1);
    EXPECT_TRUE(enable.takeLast().at(0).toBool());
    plain.selectMarker("G1"); // exact names only
    EXPECT_EQ(marker.takeLast().at(0).toInt(), -1);
    plain.showMarker("G2", 2); // the combo matches ignoring case
    EXPECT_EQ(plain.markerCombo->currentText(), "g2");

    analysis.level = 0;
    UI_TsneSettingsSliderWidget demo(&analysis, 30, &map);
    EXPECT_EQ(demo.analysisKind(), 1);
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
    manager->getSelection(0)->points = {{0, 1}, {0, 2}};
    ScriptedPrompter prompter;
    prompter.answerText("cell type");
    panel.addMetaDataCategory();
    ASSERT_EQ(manager->metaData.size(), 2u);
    panel.updateMetaDataComboBox(&manager->metaData);
    panel.metaDataCombo->setCurrentText("cell type");
    prompter.answerText("T cell");
    prompter.answerColor(QColor("#00ff00"));
    panel.labelSelection();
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
    ui.onCall = [&](const UiCall& call) {
        if (call.op == UiOp::AnalysisUpdated && !pressed) {
            pressed = true;
            panel.restartEmbeddingPressed();
        }
    };
    ui.clear();
    panel.computeEmbeddingPressed();
    ui.onCall = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(analysis.running);
    for (int i = 0; i < 10 && ui.count(UiOp::AnalysisFinished) < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 2); // the run, then the restart
    EXPECT_EQ(ui.count(UiOp::AnalysisInitialized), 0);
    EXPECT_EQ(ui.count(UiOp::AnalysisFinished), 2);
    EXPECT_FALSE(analysis.isBusy());
}

TEST_F(MapPanelTest, ComparisonPlotsGetThePlotLayout)
{
    WQM_2DPlotAnalysis plot(true);
    UI_TsneSettingsSliderWidget panel(&plot, 30, &map);
    EXPECT_EQ(panel.analysisKind(), 2);
    EXPECT_EQ(panel.runButton, nullptr);
    EXPECT_TRUE(panel.expressionButton->isChecked());
    EXPECT_EQ(panel.contentArea->maximumWidth(), int(0.95 * panel.width()));
    map.show();
    panel.resize(1000, panel.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.contentArea->maximumWidth(), 800); // 0.8 after the first resize
    WQM_2DPlotAnalysis free(false);
    UI_TsneSettingsSliderWidget plain(&free, 30, &map);
    EXPECT_EQ(plain.analysisKind(), 0);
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
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The part of the panel that shows over the map, in panel coordinates.
    QRect shown() const
    {
        return QRect(QPoint(0, 0), panel.size()).intersected(map.rect().translated(-panel.pos()));
    }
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
            EXPECT_GE(controls.size(), 10u);
            const QStringList problems = layoutcheck::problems(&panel, controls, onMap.shown());
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            // With room the strip is as it was laid down: 110 high, the content 0.8 wide.
            EXPECT_EQ(panel.contentArea->maximumWidth(), int(0.8 * width));
            if (width >= 1000) {
                EXPECT_EQ(panel.height(), 110);
                for (ElidingLabel* label : panel.findChildren<ElidingLabel*>())
                    EXPECT_EQ(label->shownText(), label->text());
            }
            EXPECT_EQ(panel.y(), 700 - panel.height());
        }
    }
}
