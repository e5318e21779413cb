// The start-up after the application object exists: the old-file question, the dataset choice
// and what each choice prepares.
#include "app/shell/ViewerStartup.h"

#include "LoopbackHttpServer.h"
#include "ScriptedPrompter.h"
#include "app/datasets/DownloadManager.h"
#include "app/shell/MainWindow.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A chooser that answers from a list and records how often it was asked.
struct ScriptedChooser
{
    // Handed out in order, one per call. Once they are used up, each further call gives a null
    // string, which the start takes as a closed dialog.
    QStringList answers;
    int asked = 0;
    QString operator()(const std::vector<DatasetEntry>&)
    {
        // The counter also advances past the end of the list, so it tells the number of calls: one
        // answer and two calls leave it at 2, and no answers and one call leave it at 1.
        return asked < answers.size() ? answers[asked++] : (++asked, QString());
    }
};

// Creates an empty file, or empties one that exists. A failed assertion leaves only this helper,
// and the calling test runs on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(ViewerStartupTest, AsksOnceAboutOldDataFiles)
{
    UI_Settings* settings = settingsInstance();
    const QString key = QStringLiteral("askedToDeleteOldDataFiles");
    const QString oldData = applicationDir().filePath("data.h5");
    const QString oldMouse = applicationDir().filePath("mouse.h5");
    ScriptedPrompter prompter;

    // With neither old file present nothing is asked and the key stays false, so the question is
    // still open for a later start.
    settings->setValue(key, false);
    askToDeleteOldDataFiles(nullptr);
    EXPECT_TRUE(prompter.asked().empty());
    EXPECT_FALSE(settings->value(key).toBool());

    // One old file is enough to bring the question. Answering No keeps the file but still sets the
    // key, which is why the third call stays silent although data.h5 is there.
    touch(oldData);
    prompter.answerButton(QMessageBox::No);
    askToDeleteOldDataFiles(nullptr);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Remove old data files ?");
    EXPECT_EQ(prompter.asked()[0].text,
              "Veltrano Viewer switched to a new fileformat. Do you want to delete the old data ?");
    EXPECT_TRUE(QFile::exists(oldData));
    EXPECT_TRUE(settings->value(key).toBool());
    askToDeleteOldDataFiles(nullptr);
    EXPECT_EQ(prompter.asked().size(), 1u);

    // Opens the question again. data.h5 is left over from the No above, so Yes now has both files
    // to delete.
    settings->setValue(key, false);
    touch(oldMouse);
    prompter.answerButton(QMessageBox::Yes);
    askToDeleteOldDataFiles(nullptr);
    EXPECT_FALSE(QFile::exists(oldData));
    EXPECT_FALSE(QFile::exists(oldMouse));
    // Clears up if an expectation above failed; removing a file that is already gone merely
    // returns false.
    QFile::remove(oldData);
    QFile::remove(oldMouse);
}

TEST(ViewerStartupTest, ASingleSpeciesChoicePreparesTheBuiltInViewer)
{
    // Marks the old-file question as asked, so files lying beside the executable cannot bring it
    // up here.
    settingsInstance()->setValue(QStringLiteral("askedToDeleteOldDataFiles"), true);
    MainWindow window;
    ScriptedChooser chooser{{"Cell Diversity in the Human Cortex"}};
    // Passed by reference because the count lives in the chooser; a copy would be counted instead
    // and asked would stay 0.
    EXPECT_TRUE(startChosenDataset(window, std::ref(chooser)));
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(WQM_DataManager::instance()->datasetType(), 1);
    EXPECT_EQ(WQM_DataManager::instance()->resourcePrefix, ":/HumanOct19/");
    EXPECT_EQ(window.dataFilePath, applicationDir().filePath("HumanC19.h5"));
    EXPECT_EQ(window.datasetKey, "HumanC19");
    EXPECT_TRUE(window.fallbackUrl.endsWith("/HumanC19.h5"));
    // The manager is shared by the whole process, so it is deleted to keep this dataset's type and
    // prefix out of the next test.
    delete WQM_DataManager::instance();
}

TEST(ViewerStartupTest, ClosingTheChoiceEndsTheStart)
{
    // The chooser has no answers, so its first call already returns the null string. The start
    // must then give up without asking a second time.
    MainWindow window;
    ScriptedChooser chooser;
    EXPECT_FALSE(startChosenDataset(window, std::ref(chooser)));
    EXPECT_EQ(chooser.asked, 1);
}

TEST(ViewerStartupTest, AComparisonWithoutItsFilesAsksAgain)
{
    // No path is given content on this server, so each download the comparison tries fails.
    LoopbackHttpServer server;
    QTemporaryDir iniDir;
    QSettings ini(iniDir.filePath("Veltrano.ini"), QSettings::IniFormat);
    ini.setValue("datasets/multiSpeciesUrl", server.url("/data/MultiSpecies/"));
    ini.setValue("datasets/plainHttpHosts", QStringList{"127.0.0.1"});
    // QSettings may delay its writing, so the values are forced to disk before the directory is
    // handed over.
    ini.sync();
    setIniSettingsDirectory(iniDir.path());
    DownloadManager::setPlainHttpHosts({"127.0.0.1"});

    MainWindow window;
    ScriptedPrompter prompter;
    // The single answer picks the comparison. When its files turn out missing the choice comes
    // round again, gets the null string and ends the start, hence two calls.
    ScriptedChooser chooser{{"Comparison between Human, Marmoset and Mouse Full dataset"}};
    EXPECT_FALSE(startChosenDataset(window, std::ref(chooser)));
    EXPECT_EQ(chooser.asked, 2);
    // Every file was tried, then one warning named the missing ones.
    EXPECT_EQ(server.requests("/data/MultiSpecies/Human-Full.h5"), 1);
    EXPECT_EQ(server.requests("/data/MultiSpecies/Mouse-Full.h5"), 1);
    ASSERT_FALSE(prompter.asked().empty());
    EXPECT_EQ(prompter.asked().back().title, "Data Not Available");
    EXPECT_TRUE(prompter.asked().back().text.contains("Marmoset-Full.h5"));
    // A null override cursor shows that any busy cursor set during the downloads was taken back on
    // the failing path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window.dataManager, nullptr);

    // Both settings are process-wide, and the temporary directory disappears with this scope, so
    // they are reset before other tests run.
    DownloadManager::setPlainHttpHosts({});
    setIniSettingsDirectory(QString());
    delete WQM_DataManager::instance();
}

} // namespace
