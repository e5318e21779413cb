/*
 * Exercises the nearest-neighbour library and metric choices, which read the analysis when built
 * and write edits back to it. Each panel appends its rows to the grid it is given, so two panels
 * can share one grid and one analysis. A change of library also refills the metrics and decides
 * which parameter fields show.
 */
#include "panels/settings/TarnicLibAlgorithmSettings.h"

#include "DerivedDataFixture.h"

#include "engine/analyses/WQM_TsneAnalysis.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class KnnSettingsTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        derivedfixture::loadFiles(
            {{"a.h5", derivedfixture::Matrix(4, std::vector<float>(3, 1.f))}});
        analysis.initialize(nullptr, "Map");
    }
    QStringList entries(QComboBox* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
    WQM_TsneAnalysis analysis{nullptr, 2};
    QWidget page;
    QGridLayout grid{&page};
};

} // namespace

TEST_F(KnnSettingsTest, FollowsTheAnalysisLibraryAndMetric)
{
    grid.addWidget(new QLabel("Perplexity"), 0, 0);
    TarnicLibAlgorithmSettings flann(&analysis, &grid, &page);
    EXPECT_EQ(grid.rowCount(), 5); // four rows appended after the existing one
    EXPECT_EQ(entries(flann.libraryList), QStringList({"ANNOY", "FLANN"}));
    EXPECT_EQ(flann.libraryList->currentText(), "FLANN");
    EXPECT_EQ(entries(flann.metricList), QStringList({"Euclidean"}));
    EXPECT_TRUE(flann.parameter1Box->isHidden());
    EXPECT_TRUE(flann.parameter2Label->isHidden());

    // The analysis is set before the second panel is built, because construction picks the current
    // entries from it.
    analysis.knnLibrary = 1;
    analysis.knnMetric = 0;
    TarnicLibAlgorithmSettings annoy(&analysis, &grid, &page);
    EXPECT_EQ(annoy.libraryList->currentText(), "ANNOY");
    EXPECT_EQ(entries(annoy.metricList), QStringList({"Cosine", "Dot", "Euclidean", "Manhattan"}));
    EXPECT_EQ(annoy.metricList->currentText(), "Euclidean");

    // Stored metric values are not list positions: Dot is entry 1 but is stored as 5.
    annoy.metricList->setCurrentIndex(annoy.metricList->findText("Dot"));
    EXPECT_EQ(analysis.knnMetric, 5);
    // FLANN offers no Dot here, so the metric falls back from 5 to 0, Euclidean.
    annoy.libraryList->setCurrentIndex(annoy.libraryList->findText("FLANN"));
    EXPECT_EQ(analysis.knnLibrary, -1);
    EXPECT_EQ(analysis.knnMetric, 0);
    EXPECT_TRUE(annoy.parameter1Box->isHidden());
}

TEST_F(KnnSettingsTest, AnUnofferedLibraryBecomesTheCurrentEntry)
{
    // Construction alone replaces the unoffered 0 with 1, without a user edit.
    analysis.knnLibrary = 0;
    TarnicLibAlgorithmSettings panel(&analysis, &grid, &page);
    EXPECT_EQ(analysis.knnLibrary, 1);
    EXPECT_EQ(panel.libraryList->currentText(), "ANNOY");
}

TEST_F(KnnSettingsTest, RefusesAnalysesOfOtherKinds)
{
    analysis.type = WQM_Analysis::Plot2D;
    EXPECT_THROW(TarnicLibAlgorithmSettings(&analysis, &grid, &page), std::out_of_range);
}
