// The main window as the user first sees it, its names for new analyses, and the two-step
// deletion of analyses with their docks.
#include "app/shell/MainWindow.h"

#include "ScriptedPrompter.h"
#include "app/dialogs/UI_AboutDialog.h"
#include "app/shell/UI_Interface.h"
#include "data/progress/ProgressReporter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Hidden actions are left out and a separator becomes "---", so one list comparison checks the
// entries, their order and their grouping as the user would see them.
QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Captures the links the window opens.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // URL handlers are process-wide. While a recorder lives, links of these three schemes reach
    // open() instead of a browser or file viewer. Qt finds the receiver by method name, so open()
    // must stay a slot of that name taking a QUrl.
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Withdraws the global handlers, so tests that run later in the same process are not routed to
    // a destroyed recorder.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// EXPECT_NE is used because the ASSERT macros cannot appear in a function that returns a value. An
// unknown name is recorded as a failure, but null still goes back to the caller.
QAction* action(const MainWindow& window, const char* name)
{
    QAction* found = window.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Unlike action(), this returns null for an unknown name without recording a failure; entryTexts()
// needs a menu that exists.
QMenu* menu(const MainWindow& window, const char* name)
{
    return window.findChild<QMenu*>(QString::fromLatin1(name));
}

// Sets the name straight on the analysis, without the prompt, dock and settings page of the
// window's own commands, so a test can fill window.analyses by hand.
WQM_TsneAnalysis* namedAnalysis(const char* name)
{
    auto* analysis = new WQM_TsneAnalysis(nullptr, 2);
    analysis->analysisName = name;
    return analysis;
}

TEST(MainWindowTest, StartsWithTheViewerMenusHiddenAndThePictureShown)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Veltrano");
    EXPECT_EQ(window.size(), QSize(900, 623));
    // This window is never shown, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the child would appear once the window does.
    EXPECT_FALSE(window.menuBar()->isVisibleTo(&window));
    QStringList bar;
    for (QAction* action : window.menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar, (QStringList{"File", "Help"}));
    EXPECT_EQ(entryTexts(menu(window, "menuFile")), QStringList{"Open Meta-Data File ..."});
    QStringList help = entryTexts(menu(window, "menuHelp"));
    // Fatal, because the next statement indexes the fourth entry.
    ASSERT_EQ(help.size(), 7);
    // The wording of this entry is left open: it is overwritten before the comparison, which then
    // checks only that something stands in this position.
    help[3] = "<what's this>";
    EXPECT_EQ(help,
              (QStringList{"User Guide", "Veltrano Viewer website", "Instruction movies",
                           "<what's this>", "---", "About Veltrano ...", "Check for updates"}));
    auto* corner = qobject_cast<QToolButton*>(window.menuBar()->cornerWidget());
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->toolTip(), "Press Shift+F1 for Help");
    // The empty check comes first because front() needs at least one tool bar.
    EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty() ||
                !window.findChildren<QToolBar*>().front()->isVisibleTo(&window));

    // The commands the viewer does not offer keep their shortcuts out of reach: hidden, or on
    // no widget at all.
    for (QAction* command :
         {action(window, "actionOpenFileCSV"), action(window, "actionOpenFileHDF5"),
          action(window, "actionOpenFileExclusionList"), action(window, "actionClassifyData"),
          action(window, "actionExportSpadeTree"), action(window, "actionFileInformation"),
          action(window, "actionSettings"), action(window, "actionMetaDataExplorer"),
          action(window, "actionSpadeView"), action(window, "actionScatterplotView"),
          action(window, "actionNewTsneAnalysis"), action(window, "actionNewHsneAnalysis")}) {
        EXPECT_TRUE(!command->isVisible() || command->associatedWidgets().isEmpty())
            << command->text().toStdString();
    }
    // The key sequence is still assigned, so it is the hidden or unattached action, not a missing
    // shortcut, that keeps Ctrl+O without effect.
    EXPECT_EQ(action(window, "actionOpenFileCSV")->shortcut(), QKeySequence("Ctrl+O"));

    ASSERT_NE(window.settingsDock, nullptr);
    EXPECT_EQ(window.settingsDock->windowTitle(), "Settings");
    EXPECT_FALSE(window.settingsDock->isVisibleTo(&window));
    EXPECT_FALSE(window.selectedItemsDock->isVisibleTo(&window));
    // The picture is a texture brush in the palette. It has the window's initial size, so at that
    // size it covers the window once without repeating.
    EXPECT_EQ(window.palette().brush(QPalette::Window).textureImage().size(), QSize(900, 623));
    EXPECT_NE(window.hub, nullptr);
}

// A free name is returned unchanged; a taken one gets the lowest free number from 2 upwards. With
// "A" and "A(3)" present the gap gives "A(2)"; once that is taken too, 2 and 3 are both used and
// the result is "A(4)".
TEST(MainWindowTest, MakesAnalysisNamesUnique)
{
    MainWindow window;
    EXPECT_EQ(window.uniqueAnalysisName("A"), "A");
    window.analyses = {namedAnalysis("A"), namedAnalysis("A(3)")};
    EXPECT_EQ(window.uniqueAnalysisName("A"), "A(2)");
    window.analyses.push_back(namedAnalysis("A(2)"));
    EXPECT_EQ(window.uniqueAnalysisName("A"), "A(4)");
    EXPECT_EQ(window.uniqueAnalysisName("B"), "B");
}

TEST(MainWindowTest, RemovesAnIdleAnalysisWithItsDocks)
{
    MainWindow window;
    WQM_TsneAnalysis* kept = namedAnalysis("Overview");
    WQM_TsneAnalysis* removed = namedAnalysis("Excitatory");
    removed->callback = UI_Interface::callback(window.hub);
    window.analyses = {kept, removed};
    // Two docks share the title "Excitatory", so the test also shows that every dock with the
    // removed name goes, not just the first match.
    for (const char* title : {"Overview", "Excitatory", "Excitatory"}) {
        auto* dock = new UI_DockableWidget(&window);
        dock->setWindowTitle(title);
        window.viewDocks.push_back(dock);
    }
    // A QPointer turns null when its object is destroyed, so the deletion can be checked later
    // without touching a dangling pointer.
    QPointer<UI_DockableWidget> gone = window.viewDocks[1];

    const QStringList none;
    // A null list and an empty list are both accepted and remove nothing.
    window.removeAnalyses(nullptr);
    window.removeAnalyses(&none);
    EXPECT_EQ(window.analyses.size(), 2u);

    const QStringList names{"Excitatory"};
    // Goes through the hub's callback rather than calling the window, which also covers the
    // connection between the two.
    UI_Interface::callback(window.hub)->analysesRemoved(&names);
    EXPECT_EQ(window.analyses, std::vector<WQM_Analysis*>{kept});
    ASSERT_EQ(window.viewDocks.size(), 1u);
    EXPECT_EQ(window.viewDocks[0]->windowTitle(), "Overview");
    // The docks leave viewDocks at once but are destroyed through a deferred delete. No event loop
    // runs here, so those events have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // A running analysis only stops; it announces itself when its loop ends.
    kept->callback = UI_Interface::callback(window.hub);
    // The flag is set by hand and no loop is behind it. Nothing therefore announces the end, and
    // the analysis stays in the list with its deletion mark set.
    kept->running = true;
    const QStringList overview{"Overview"};
    window.removeAnalyses(&overview);
    EXPECT_TRUE(kept->markedForDeletion);
    EXPECT_FALSE(kept->running);
    EXPECT_EQ(window.analyses.size(), 1u);
}

TEST(MainWindowTest, HelpCommandsOpenTheirLinksAndTheAboutDialogOnce)
{
    MainWindow window;
    // Has to exist before the commands run, otherwise the links would go to the real desktop.
    UrlRecorder recorder;
    window.openViewerWebsite();
    window.openMoviesWebsite();
    ASSERT_EQ(recorder.urls.size(), 2);
    EXPECT_EQ(recorder.urls[0].scheme(), "https");
    EXPECT_EQ(recorder.urls[1].scheme(), "https");

    window.aboutTriggered();
    UI_AboutDialog* first = window.aboutDialog;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    // Hiding leaves the dialog object alive, so the second command must show this same one again
    // instead of building another.
    first->hide();
    window.aboutTriggered();
    EXPECT_EQ(window.aboutDialog, first);
    EXPECT_TRUE(first->isVisible());

    ScriptedPrompter prompter;
    window.metaDataExplorerTriggered();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "This functionality is not available");
}

// Help > User Guide hands the guide beside the program to the desktop; without the file the
// desktop would show nothing, so a box says where it was looked for.
TEST(MainWindowTest, TheUserGuideOpensWhenPresentAndIsReportedWhenMissing)
{
    MainWindow window;
    // Found by the text the user reads and then triggered as an action, so the menu wiring is
    // tested along with the handler.
    QAction* guide = nullptr;
    for (QAction* entry : menu(window, "menuHelp")->actions())
        if (entry->text() == "User Guide")
            guide = entry;
    ASSERT_NE(guide, nullptr);
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath("UserGuide_Viewer.pdf");
    // The first half needs the guide to be absent, and the second half writes and then deletes a
    // file at this very path, which would destroy an installed guide.
    ASSERT_FALSE(QFileInfo::exists(path)) << "no guide is installed beside the tests";

    UrlRecorder recorder;
    {
        // Each half has a prompter of its own, so the warning counted here does not show up in the
        // second half's list.
        ScriptedPrompter prompter;
        guide->trigger();
        ASSERT_EQ(prompter.asked().size(), 1u);
        EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);
        EXPECT_EQ(prompter.asked()[0].title, "User Guide Not Found");
        EXPECT_TRUE(prompter.asked()[0].text.contains(QDir::toNativeSeparators(path)))
            << prompter.asked()[0].text.toStdString();
    }
    EXPECT_TRUE(recorder.urls.isEmpty());

    // With the guide in place: the desktop gets the file and no box is shown.
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    // Runs even when an ASSERT below leaves the test early. A guide left behind would make the
    // precondition above fail on the next run.
    const auto removeGuide = qScopeGuard([&] { QFile::remove(path); });
    {
        ScriptedPrompter prompter;
        guide->trigger();
        EXPECT_TRUE(prompter.asked().empty());
    }
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls[0].isLocalFile());
    // Comparing QFileInfo objects asks whether both refer to the same file, so a different
    // spelling of the path does not matter.
    EXPECT_EQ(QFileInfo(recorder.urls[0].toLocalFile()), QFileInfo(path));
}

TEST(MainWindowTest, ClosingCancelsRunningWork)
{
    MainWindow window;
    // Maps whose loops are on the stack end them at their next iteration.
    window.analyses = {namedAnalysis("Overview"), namedAnalysis("Excitatory")};
    // No loop is really running; the flags stand for one, and closing has to clear each of them.
    for (WQM_Analysis* analysis : window.analyses)
        static_cast<WQM_TsneAnalysis*>(analysis)->running = true;
    window.show();
    window.close();
    EXPECT_TRUE(ProgressReporter::instance()->canceling.load());
    for (WQM_Analysis* analysis : window.analyses)
        EXPECT_FALSE(static_cast<WQM_TsneAnalysis*>(analysis)->running) << analysis->name();
    // The reporter is shared by the whole process, so the flag is reset here; otherwise later
    // tests would start out cancelled.
    ProgressReporter::instance()->setCanceling(false);
}

} // namespace

#include "MainWindowTest.moc"
