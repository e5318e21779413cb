// The window while the HDF5 checker reads a file: a dialog says what is being checked, the event
// loop keeps running, and Cancel (confirmed through the prompt layer) refuses the file at once.
#include "data/ui/CheckProgressDialog.h"

#include "H5pyFixture.h"
#include "ScriptedPrompter.h"
#include "data/manager/WQM_DataManager.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QDialog* checkDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            if (dialog->isVisible() && dialog->windowTitle().startsWith("Checking "))
                return dialog;
    return nullptr;
}

class CheckProgressDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h5fixture::SingleCellFile file;
        file.barcodes = QStringList{"c0", "c1"};
        file.genes = QStringList{"Gad1"};
        file.matrix = {{1}, {2}};
        h5fixture::Writer writer;
        writer.add(m_dir.filePath("cells.h5"), file.objects());
        QString error;
        ASSERT_TRUE(writer.write(&error)) << error.toStdString();

        // A checker that would take half a minute.
        const QString script = m_dir.filePath("slow-checker.sh");
        QFile slow(script);
        ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
        slow.write("#!/bin/sh\nexec sleep 30\n");
        slow.close();
        slow.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_checker = Hdf5FileCheck::checkerPath();
        Hdf5FileCheck::setCheckerPath(script);
        Hdf5FileCheck::setTimeLimit(60000);
    }
    void TearDown() override
    {
        Hdf5FileCheck::setCheckerPath(m_checker);
        Hdf5FileCheck::setTimeLimit(0);
    }

    QTemporaryDir m_dir;
    QString m_checker;
};

TEST_F(CheckProgressDialogTest, TheWindowStaysResponsiveAndCancelRefusesTheFile)
{
    ScriptedPrompter prompter;
    prompter.answerButton(QMessageBox::No);  // the first Cancel is taken back
    prompter.answerButton(QMessageBox::Yes); // the second one stops the check

    // What a user does: wait for the dialog, press Cancel, think again, press it once more.
    QStringList seen;
    int ticks = 0, presses = 0;
    QTimer user;
    user.setInterval(100);
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++ticks;
        QDialog* dialog = checkDialog();
        if (!dialog || presses >= 2 || ticks % 3 != 0)
            return;
        if (seen.isEmpty())
            for (QLabel* label : dialog->findChildren<QLabel*>())
                seen << label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Cancel") {
                ++presses;
                QTest::mouseClick(button, Qt::LeftButton);
            }
    });
    user.start();

    WQM_DataManager manager;
    QElapsedTimer clock;
    clock.start();
    testing::internal::CaptureStdout();
    const int code = manager.loadHdf5File(m_dir.filePath("cells.h5"), 0, {}, false);
    testing::internal::GetCapturedStdout();
    user.stop();

    EXPECT_EQ(code, 1);
    EXPECT_LT(clock.elapsed(), 15000); // stopped long before the checker's half minute
    EXPECT_EQ(seen, QStringList{"Checking cells.h5"});
    EXPECT_EQ(presses, 2);
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].title, "Stop Checking");
    EXPECT_EQ(prompter.asked()[0].text, "Stop checking cells.h5? The file will not be loaded.");
    EXPECT_TRUE(manager.lastCheckCanceled);
    EXPECT_EQ(manager.lastLoadProblem, "The check of " + m_dir.filePath("cells.h5") +
                                           " was canceled; the file was not loaded.");
    EXPECT_TRUE(manager.files.empty());
    EXPECT_EQ(checkDialog(), nullptr); // gone with the check
}

} // namespace
