/*
 * Checks two settings stores: the native per-user one, a single shared object, and an optional INI
 * file that is opened on demand and then kept. The INI tests redirect its folder to a temporary
 * one and put it back afterwards. iniSettings returns null while the file is absent, unless told
 * to create the object, and hands out the same object until releaseIniSettings drops it.
 */
#include "data/settings/UI_Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setIniSettingsDirectory(dir.path());
    }
    // An empty directory means the application's own folder again, so later tests do not look into
    // the deleted one.
    void TearDown() override { setIniSettingsDirectory(QString()); }

    void writeIni(const QByteArray& content)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString iniPath() const { return QDir(dir.path()).filePath("Veltrano.ini"); }

    QTemporaryDir dir;
};

} // namespace

TEST(UI_SettingsTest, ApplicationDirIsTheExecutablesFolder)
{
    EXPECT_EQ(applicationDir().absolutePath(), QCoreApplication::applicationDirPath());
    setIniSettingsDirectory(QString());
    EXPECT_EQ(iniSettingsPath(), applicationDir().filePath("Veltrano.ini"));
}

TEST(UI_SettingsTest, PerUserStoreIsOneNativeStoreUnderTheApplicationNames)
{
    UI_Settings* settings = settingsInstance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settingsInstance(), settings);
    EXPECT_EQ(settings->format(), QSettings::NativeFormat);
    EXPECT_EQ(settings->scope(), QSettings::UserScope);
    EXPECT_EQ(settings->organizationName(), QCoreApplication::organizationName());
    EXPECT_EQ(settings->applicationName(), QCoreApplication::applicationName());
    // The test main keeps every store of a run in a temporary folder.
    EXPECT_TRUE(settings->fileName().startsWith(QDir::tempPath()))
        << settings->fileName().toStdString();
}

TEST_F(IniSettingsTest, AbsentFileGivesNullAndIsNeverCreated)
{
    EXPECT_EQ(iniSettings(false), nullptr);
    // Asked twice because the first miss must leave behind neither a cached object nor a file.
    EXPECT_EQ(iniSettings(false), nullptr);
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(IniSettingsTest, PresentFileIsOpenedOnceAndRead)
{
    ASSERT_EQ(iniSettings(false), nullptr);
    // An absent file is looked for again at the next call.
    writeIni(
        "[tsne]\niterations=500\nperplexity=12.5\n[www]\nGeneCards=https://example.org/?q=#####\n");
    QSettings* ini = iniSettings(false);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->format(), QSettings::IniFormat);
    EXPECT_EQ(ini->value("tsne/iterations").toInt(), 500);
    EXPECT_DOUBLE_EQ(ini->value("tsne/perplexity").toDouble(), 12.5);
    // The value is kept whole: only the first = ends the key, and # starts no comment in the INI
    // format of QSettings.
    EXPECT_EQ(ini->value("www/GeneCards").toString(), "https://example.org/?q=#####");
    EXPECT_FALSE(ini->contains("tsne/exponentialDecay"));

    // Deleting the file changes nothing until the object is released.
    ASSERT_TRUE(QFile::remove(iniPath()));
    EXPECT_EQ(iniSettings(false), ini);

    releaseIniSettings();
    EXPECT_EQ(iniSettings(false), nullptr);
}

TEST_F(IniSettingsTest, CreateFlagMakesAnObjectWithoutWritingTheFile)
{
    QSettings* ini = iniSettings(true);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->fileName(), iniPath());
    EXPECT_EQ(iniSettings(false), ini);
    // QSettings writes unsaved changes when destroyed, so the file is looked for after the
    // release; nothing was set, hence nothing is written.
    releaseIniSettings();
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(IniSettingsTest, ReadingTheIniFileLeavesThePerUserFormatAlone)
{
    writeIni("[statistics]\nbetaValueThreshold=2\n");
    // The default format is one setting for the whole process; changing it to read the INI file
    // would affect stores constructed later without a format.
    const QSettings::Format before = QSettings::defaultFormat();
    ASSERT_NE(iniSettings(false), nullptr);
    iniSettings(false);
    EXPECT_EQ(QSettings::defaultFormat(), before);
    // A per-user store made after an INI read is still the platform's native store.
    UI_Settings later;
    EXPECT_EQ(later.format(), QSettings::NativeFormat);
    EXPECT_EQ(settingsInstance()->format(), QSettings::NativeFormat);
}
