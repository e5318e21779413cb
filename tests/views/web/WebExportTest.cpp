/*
 * Checks how SVG markup is completed and how text is exported through a save dialog. A
 * ScriptedPrompter supplies the dialog answers queued by a test and records what was asked, so
 * start folder, filter and warnings can be compared afterwards. The files go into a temporary
 * folder, while the remembered folder lives in the application settings under kKey, which the
 * fixture clears around each test.
 */
#include "views/web/WebExport.h"

#include "ScriptedPrompter.h"
#include "data/settings/UI_Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("exportDefaultFilePath");

QByteArray contents(const QString& path)
{
    // A file that cannot be opened gives an empty array, just like an empty file, so the
    // comparisons below use non-empty text.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct WebExportTest : ::testing::Test
{
    // The setting outlives a test. It is removed before, so that the first dialog starts in the
    // home folder, and after, so that no temporary path stays behind.
    void SetUp() override { settingsInstance()->remove(kKey); }
    void TearDown() override { settingsInstance()->remove(kKey); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(WebExportTest, CompletesTheSvgWithNamespacesAndStyle)
{
    const QString style = "<style type=\"text/css\">rect{fill:red}</style>";
    // The namespaces go into the outer svg tag, but the style goes inside the nested one.
    EXPECT_EQ(completeSvg("<svg width=\"4\"><svg id=\"inner\"></svg></svg>", style),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\"><svg id=\"inner\">" +
                  style + "</svg></svg>");
    // Markup without an svg element stays as it is.
    EXPECT_EQ(completeSvg("<div></div>", style), "<div></div>");
}

TEST_F(WebExportTest, WritesUtf8ToTheChosenFileAndRemembersItsFolder)
{
    const QString path = dir.filePath("Demo");
    prompter.answerText(path);
    const QString text = QString::fromUtf8("<svg><text>\xCE\xB2-Tubulin \xC3\xA9</text></svg>");
    EXPECT_TRUE(
        exportWithSaveDialog(nullptr, kKey, "svg", "Demo.svg", "SVG Image Files (*.svg)", text));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::SaveFileName);
    EXPECT_EQ(prompter.asked()[0].directory,
              QDir(QDir::home().absolutePath()).filePath("Demo.svg"));
    EXPECT_EQ(prompter.asked()[0].filter, "SVG Image Files (*.svg)");
    // The default suffix is added to a name without one.
    EXPECT_EQ(contents(path + ".svg"), text.toUtf8());
    // The folder is stored, not the file: for a file Demo.svg in dir the value is the path of dir.
    EXPECT_EQ(settingsInstance()->value(kKey).toString(), QDir(dir.path()).absolutePath());

    // The next dialog starts in that folder; an existing file is replaced.
    prompter.answerText(path + ".svg");
    // "<svg/>" is shorter than the first text, so bytes left over from the old file would show in
    // the comparison.
    EXPECT_TRUE(exportWithSaveDialog(nullptr, kKey, "svg", "Demo.svg", "SVG Image Files (*.svg)",
                                     "<svg/>"));
    EXPECT_EQ(prompter.asked()[1].directory, QDir(dir.path()).filePath("Demo.svg"));
    EXPECT_EQ(contents(path + ".svg"), "<svg/>");
}

TEST_F(WebExportTest, ACancelledDialogWritesAndStoresNothing)
{
    prompter.answerCancel();
    EXPECT_FALSE(exportWithSaveDialog(nullptr, kKey, "js", "Demo.js", "JSON Files (*.js)", "x"));
    EXPECT_FALSE(settingsInstance()->contains(kKey));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(WebExportTest, AFileThatCannotBeWrittenIsReported)
{
    // The folder in this path is never created, so opening the file for writing fails although the
    // dialog was answered.
    const QString path = dir.filePath("missing folder/Demo.svg");
    prompter.answerText(path);
    EXPECT_FALSE(exportWithSaveDialog(nullptr, kKey, "svg", "Demo.svg", "SVG Image Files (*.svg)",
                                      "<svg/>"));
    // Two prompts, the save dialog and then the warning. ASSERT stops the test here, since the
    // lines below index entry 1.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_EQ(prompter.asked()[1].title, "Cannot Save File");
    EXPECT_TRUE(prompter.asked()[1].text.contains("Demo.svg"));
    EXPECT_FALSE(QFile::exists(path));
}
