/*
 * Checks that edits in the template settings page reach the analysis, and that upsampling with no
 * markers selected ends in a message. The data sets must exist before the analysis takes one as
 * input, and the input is set before the page is built.
 */
#include "panels/settings/UI_TemplateSettingsWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TemplateAnalysis.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include <QDoubleSpinBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(TemplateSettingsTest, EditsTheLimitsAndNeedsMarkersToUpsample)
{
    derivedfixture::loadFiles({{"a.h5", {{1, 2}, {3, 4}}}});
    WQM_DataManager* manager = WQM_DataManager::instance();
    manager->createPointDataSets();
    WQM_TemplateAnalysis analysis;
    analysis.initialize(nullptr, "Templates", {{1, 2}});
    analysis.setInputSelection(manager->getDerivedDataPoints("All Points", true));
    UI_TemplateSettingsWidget page(nullptr, &analysis);
    EXPECT_DOUBLE_EQ(page.singleDistanceBox->value(), 2.5);
    page.singleDistanceBox->setValue(1.25);
    // The box clamps 120 to 99.99, and the clamped value is what the analysis receives.
    page.totalDistanceBox->setValue(120); // above the box's maximum
    EXPECT_FLOAT_EQ(analysis.maxSingleDistance, 1.25f);
    EXPECT_FLOAT_EQ(analysis.maxTotalDistance, 99.99f);
    EXPECT_EQ(page.singleDistanceBox->toolTip(),
              "Maximum difference for a single marker, for upsampling.");

    page.markerChooser->setSelection({});
    // The prompter is in place before the press, so it records the message.
    ScriptedPrompter prompter;
    emit page.upsampleButton->pressed();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].text,
              "No markers selected.\nSelect at least one marker to compute the the template "
              "matching.");
    delete manager;
}
