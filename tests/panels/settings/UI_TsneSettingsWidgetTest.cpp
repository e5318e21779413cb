/*
 * Runs the t-SNE settings page against a real analysis: choosing input, editing parameters,
 * computing an embedding, and saving and loading settings. The page writes straight into the
 * analysis, so the tests change a widget and then read the analysis fields. Scripted answers stand
 * in for the file dialogs and must be queued before the call that asks. The joint probabilities
 * are shared state: computing fills them, loading replaces them and a reset clears them.
 */
#include "panels/settings/UI_TsneSettingsWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ::testing::ElementsAre;

namespace {

// Two files of three-marker cells in two clouds; "All Points" and one data set per file.
class TsneSettingsTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // The fixed seed makes the clouds repeat from run to run. They centre on (2, 0, 1) and (0,
        // 3, 0), about 3.7 apart against a noise of 0.3, so an embedding can separate them.
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.f, 0.3f);
        derivedfixture::Matrix a, b;
        for (int i = 0; i < 60; ++i) {
            a.push_back({2 + noise(rng), noise(rng), 1 + noise(rng)});
            b.push_back({noise(rng), 3 + noise(rng), noise(rng)});
        }
        manager = derivedfixture::loadFiles({{"/d/a.h5", a}, {"/d/b.h5", b}});
        manager->createPointDataSets();
        analysis.initialize(&ui, "Map");
    }

    // Finds a spin box by its object name, which equals its label text; a name that does not match
    // gives null.
    QSpinBox* parameterBox(UI_TsneSettingsWidget& page, const char* label)
    {
        return page.findChild<QSpinBox*>(QLatin1String(label));
    }

    WQM_DataManager* manager = nullptr;
    RecordingUiInterface ui;
    WQM_TsneAnalysis analysis{nullptr, 2}; // CPU backend
};

// Three entries over two rows, with values that a float holds exactly.
SparseMatrix twoRows()
{
    SparseMatrix m;
    m.resize(2);
    m[0][1] = 0.5f;
    m[1][0] = 0.25f;
    m[1][1] = 0.125f;
    return m;
}

} // namespace

TEST_F(TsneSettingsTest, ANewPageTakesTheNewestDataSetAndEditsTheAnalysis)
{
    UI_TsneSettingsWidget page(nullptr, &analysis, &ui);
    ASSERT_NE(analysis.inputSelection, nullptr);
    // The newest data set is the last in the manager's list.
    EXPECT_EQ(analysis.inputSelection->name(), manager->listDerivedDataPoints().back()->name());
    EXPECT_EQ(page.pointCountLabel->text(),
              QString::number(analysis.inputSelection->points.size()) + " points");

    page.inputList->setCurrentIndex(page.inputList->findText("All Points"));
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // to make the page switch its input.
    emit page.inputList->activated(page.inputList->currentIndex());
    EXPECT_EQ(analysis.inputSelection->name(), "All Points");
    EXPECT_EQ(page.pointCountLabel->text(), "120 points");

    parameterBox(page, "Perplexity")->setValue(12);
    parameterBox(page, "Number of Iterations")->setValue(250);
    parameterBox(page, "Exponential Decay")->setValue(40);
    parameterBox(page, "Exaggeration Iterations")->setValue(90);
    EXPECT_EQ(analysis.perplexity, 12);
    EXPECT_EQ(analysis.iterations, 250);
    EXPECT_EQ(analysis.exponentialDecay, 40);
    EXPECT_EQ(analysis.exaggerationIterations, 90);
}

TEST_F(TsneSettingsTest, ComputeWarnsWithoutMarkersAndOtherwiseEmbeds)
{
    UI_TsneSettingsWidget page(nullptr, &analysis, &ui);
    page.inputList->setCurrentIndex(page.inputList->findText("All Points"));
    emit page.inputList->activated(page.inputList->currentIndex());
    page.markerChooser()->setSelection({});
    ScriptedPrompter prompter;
    page.computeButton->click();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "No markers selected");

    page.markerChooser()->setSelection({0, 1, 2});
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 1, 2));
    parameterBox(page, "Perplexity")->setValue(10);
    parameterBox(page, "Number of Iterations")->setValue(200);
    emit page.computeButton->pressed();
    // Both files give 60 points each. The assertion stops the test before the loop reads
    // coordinates that might not exist.
    ASSERT_EQ(analysis.embedding->pointCount, 120u);
    // The two clouds end apart: the centres differ by more than the spread within each.
    double ax = 0, ay = 0, bx = 0, by = 0;
    for (size_t i = 0; i < 120; ++i) {
        const auto& p = analysis.points[i];
        double& x = p.file == 0 ? ax : bx;
        double& y = p.file == 0 ? ay : by;
        // Coordinates are stored as x, y pairs, so point i sits at 2i and 2i + 1. Dividing each
        // term by 60 makes the sums the centres of the two files.
        x += analysis.embedding->coordinates[2 * i] / 60;
        y += analysis.embedding->coordinates[2 * i + 1] / 60;
    }
    EXPECT_GT(std::hypot(ax - bx, ay - by), 1.0);
    EXPECT_FALSE(analysis.jointProbabilities.empty());
}

TEST_F(TsneSettingsTest, SettingsFilesRoundTripAndDamagedOnesChangeNothing)
{
    // 52 bytes fit four-byte fields: a marker count and 3 markers (16), a row count (4), 2 row
    // lengths (8) and 3 column and value pairs (24).
    EXPECT_EQ(UI_TsneSettingsWidget::settingsFileBytes({0, 1, 2}, twoRows()).size(), 52);

    UI_TsneSettingsWidget page(nullptr, &analysis, &ui);
    page.inputList->setCurrentIndex(page.inputList->findText("/d/a.h5"));
    emit page.inputList->activated(page.inputList->currentIndex());
    ASSERT_EQ(analysis.inputSelection->points.size(), 60u);
    SparseMatrix sixty;
    // One row for each of the 60 points in a.h5; a matrix with another row count is refused on
    // loading.
    sixty.resize(60);
    sixty[3][4] = 0.75f;
    page.markerChooser()->setSelection({0, 2});
    analysis.jointProbabilities = sixty;

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The answer has no suffix, yet the file is found as map.vts, so saving adds it.
    prompter.answerText(dir.filePath("map"));
    page.saveSettings();
    QFile file(dir.filePath("map.vts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();

    // Markers and matrix are changed first, so the values checked after loading can only come from
    // the file.
    page.markerChooser()->setSelection({1});
    analysis.jointProbabilities.clear();
    prompter.answerText(file.fileName());
    page.loadSettings();
    EXPECT_TRUE(page.matrixLoaded);
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 2));
    ASSERT_EQ(analysis.jointProbabilities.size(), 60u);
    EXPECT_EQ(analysis.jointProbabilities[3].value(4), 0.75f);

    // The reset also puts matrixLoaded back to false, so the loop below would notice a bad file
    // setting it.
    page.resetDistribution();
    EXPECT_FALSE(page.matrixLoaded);
    EXPECT_TRUE(analysis.jointProbabilities.empty());

    // Truncated, an oversized marker count, and a matrix for other points: each says so and
    // leaves the markers and the matrix as they were.
    QByteArray oversized = saved;
    // The count comes first, low byte first: ff ff ff 7f reads as 2147483647, far more markers
    // than the file holds.
    oversized[0] = char(0xff);
    oversized[1] = char(0xff);
    oversized[2] = char(0xff);
    oversized[3] = char(0x7f);
    const QByteArray wrongSize = UI_TsneSettingsWidget::settingsFileBytes({1}, twoRows());
    analysis.jointProbabilities = sixty;
    for (const QByteArray& bad :
         {saved.left(saved.size() - 3), saved.left(2), oversized, wrongSize}) {
        QFile damaged(dir.filePath("bad.vts"));
        // The same file name serves every case, so the old content is truncated, and closing
        // flushes the bytes before the page reads them.
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bad);
        damaged.close();
        const size_t asked = prompter.asked().size();
        prompter.answerText(damaged.fileName());
        page.loadSettings();
        // Two prompts per attempt: the request for a file name, then the warning.
        ASSERT_EQ(prompter.asked().size(), asked + 2);
        EXPECT_EQ(prompter.asked().back().kind, ScriptedPrompter::Kind::Warning);
        EXPECT_FALSE(page.matrixLoaded);
        EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 2));
        EXPECT_EQ(analysis.jointProbabilities.size(), 60u);
    }
    prompter.answerText(dir.filePath("missing.vts"));
    page.loadSettings();
    EXPECT_FALSE(page.matrixLoaded);
}
