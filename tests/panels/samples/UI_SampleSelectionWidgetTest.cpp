/*
 * Drives the sample panel through its slots and reads its public fields: a checked flag, a check
 * box and a colour per sample. State reaches a panel by two routes. One is the process-wide
 * default marker states, which a later panel picks up by file name when it is constructed. The
 * other is a text file that is saved from one panel and loaded into another that already exists.
 */
#include "panels/samples/UI_SampleSelectionWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"

#include "data/settings/DefaultMarkerStates.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using derivedfixture::FileSpec;

namespace {

class SampleSelectionTest : public derivedfixture::DataManagerTest
{
protected:
    // The panel lists the samples without the folder part; the cell values play no role here, so
    // two cells of one marker per file are enough.
    void load(const QStringList& names)
    {
        std::vector<FileSpec> specs;
        for (const QString& name : names)
            specs.push_back({"/data/" + name, derivedfixture::Matrix(2, std::vector<float>{1.f})});
        manager = derivedfixture::loadFiles(specs);
    }

    // The defaults outlive the panel and the data, so without this reset a colour stored for a.h5
    // would reach the next test that loads that name.
    void TearDown() override
    {
        *defaultMarkerStates() = DefaultMarkerStates();
        derivedfixture::DataManagerTest::TearDown();
    }

    WQM_DataManager* manager = nullptr;
};

} // namespace

TEST_F(SampleSelectionTest, StartsCheckedWithHuesSpreadOverTheSamples)
{
    load({"a.h5", "b.h5", "c.h5", "d.h5"});
    UI_SampleSelectionWidget panel;
    ASSERT_EQ(panel.colors.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(panel.sampleFlags[size_t(i)]);
        EXPECT_TRUE(panel.checkBoxes[size_t(i)]->isChecked());
        // Four samples divide the hue circle into steps of 1/4: 0, 0.25, 0.5, 0.75. The tolerance
        // covers QColor's integer storage of the hue.
        EXPECT_NEAR(panel.colors[size_t(i)].hsvHueF(), i * 0.25, 1e-3);
        // The bytes are packed three per sample with red first, so sample 2 starts at byte 6.
        EXPECT_EQ(panel.colorBytes[size_t(i) * 3], uint8_t(panel.colors[size_t(i)].red()));
    }
    EXPECT_EQ(panel.colors[0], QColor::fromHsvF(0, 0.5, 1));
}

TEST_F(SampleSelectionTest, FollowsTheStoredDefaultsAndTheComparisonColour)
{
    load({"a.h5", "b.h5"});
    {
        UI_SampleSelectionWidget panel;
        panel.checkBoxes[1]->click();
        EXPECT_FALSE(panel.sampleFlags[1]);
        // The picker slot sets which sample the dialog's colour changes go to, so it has to come
        // before them.
        panel.colorPickerClicked(0);
        panel.colorDialog->setCurrentColor(Qt::red); // moving through the open dialog recolours
        EXPECT_EQ(panel.colors[0], QColor(Qt::red));
        panel.colorDialog->hide();
        panel.setDefaultSelectionClicked();
        panel.setDefaultColorsClicked();
    }
    load({"a.h5", "b.h5", "c.h5"});
    {
        UI_SampleSelectionWidget panel;
        EXPECT_TRUE(panel.sampleFlags[0]);
        EXPECT_FALSE(panel.sampleFlags[1]);
        EXPECT_FALSE(panel.sampleFlags[2]); // no stored choice: unchecked
        EXPECT_EQ(panel.colors[0], QColor(Qt::red));
        EXPECT_EQ(panel.colors[2], QColor::fromRgbF(0.5, 0.5, 0.5));
    }
    manager->datasetKind = 2;
    UI_SampleSelectionWidget comparison;
    // Dataset kind 2 takes precedence over the stored defaults: a.h5 still has red on record, yet
    // it starts in teal.
    EXPECT_EQ(comparison.colors[0], QColor::fromRgbF(0, 0.5, 0.5));
}

TEST_F(SampleSelectionTest, SavesAndLoadsSampleDefaultsIncludingNamesWithBlanks)
{
    load({"first.h5", "second sample.h5"});
    UI_SampleSelectionWidget panel;
    panel.checkBoxes[0]->click();
    panel.colorPickerClicked(0);
    panel.colorChanged(Qt::red);
    panel.colorPickerClicked(1);
    panel.colorChanged(QColor(1, 2, 3));
    panel.colorDialog->hide();

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    prompter.answerText(dir.filePath("samples"));
    panel.saveDefaultsClicked();
    QFile file(dir.filePath("samples.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Fields are name, checked flag, red, green, blue. The click above unchecked the first sample,
    // hence its 0; a name with a blank is quoted, and no line break follows the last row.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "first.h5 0 255 0 0\n\"second sample.h5\" 1 1 2 3");

    UI_SampleSelectionWidget other;
    // A file in the plain layout naming only the second sample changes only that row, and both
    // signals come.
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("\"second sample.h5\" 0 10 20 30\nunknown.h5 1 1 1 1");
    plain.close();
    QSignalSpy selection(&other, &UI_SampleSelectionWidget::selectionUpdated);
    QSignalSpy colors(&other, &UI_SampleSelectionWidget::colorsUpdated);
    prompter.answerText(plain.fileName());
    other.loadDefaultsClicked();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(colors.count(), 1);
    EXPECT_TRUE(other.sampleFlags[0]);
    EXPECT_FALSE(other.sampleFlags[1]);
    EXPECT_FALSE(other.checkBoxes[1]->isChecked());
    EXPECT_EQ(other.colors[1], QColor(10, 20, 30));
    EXPECT_EQ(other.colors[0], QColor::fromHsvF(0, 0.5, 1));

    // The saved file round trips.
    prompter.answerText(file.fileName());
    other.loadDefaultsClicked();
    // The text covers names, flags and colours, so equality shows that the first sample was
    // unchecked and turned red again too.
    EXPECT_EQ(other.defaultsText(), panel.defaultsText());
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}
