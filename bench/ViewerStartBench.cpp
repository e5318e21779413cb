// veltrano_viewerstart_bench: seconds from the choice of "Human Middle Temporal Gyrus (MTG)" to
// the first frame of the Overview map that shows its precomputed embedding, and the process's
// peak memory, for the build's HumanMTG stand-in or for a larger stand-in the stand-in tool writes
// (--scale). The viewer's own start-up path runs: the file check and load, the preset hierarchy,
// every map dock and the hierarchy view. One dataset per run, so the peak is that dataset's.
#include "BenchCommandLine.h"

#include "app/shell/MainWindow.h"
#include "app/shell/ViewerStartup.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QResource>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* const kSynopsis =
    "veltrano_viewerstart_bench [--app-dir DIR] [--scale F] [--iterations N] [--threads N]";
const char* const kDataset = "Human Middle Temporal Gyrus (MTG)";

// The folder of a stand-in HumanMTG scaled by `scale`, written by the tool when missing.
QString scaledStandIn(double scale, int iterations, int threads)
{
    const QString dir =
        QStringLiteral(VELTRANO_BENCH_BUILD_DIR "/viewer-standins-x%1").arg(QString::number(scale));
    if (QFileInfo::exists(QDir(dir).filePath("VeltranoDatasets.rcc")))
        return dir;
    QDir().mkpath(dir);
    const QString resources = QDir(dir).filePath("resources");
    std::printf("writing the stand-in (once) into %s\n", dir.toStdString().c_str());
    std::fflush(stdout);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(VELTRANO_MAKE_STANDINS),
               {"--app-dir", dir, "--resource-dir", resources, "--only", "HumanMTG", "--scale",
                QString::number(scale), "--iterations", QString::number(iterations), "--threads",
                QString::number(threads)});
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        benchcli::failUsage("the stand-in tool failed", kSynopsis);
    QProcess rcc;
    rcc.setProcessChannelMode(QProcess::ForwardedChannels);
    rcc.start(QStringLiteral(VELTRANO_RCC), {"--binary", QDir(resources).filePath("standins.qrc"),
                                             "-o", QDir(dir).filePath("VeltranoDatasets.rcc")});
    if (!rcc.waitForFinished(-1) || rcc.exitCode() != 0)
        benchcli::failUsage("rcc failed", kSynopsis);
    return dir;
}

bool embeddingShown(const WQM_TsneAnalysis* analysis)
{
    if (!analysis || !analysis->embedding)
        return false;
    const std::vector<float>& c = analysis->embedding->coordinates;
    return std::any_of(c.begin(), c.end(), [](float v) { return v != 0.f; });
}

} // namespace

int main(int argc, char** argv)
{
    QString appDir = QStringLiteral(VELTRANO_APP_DIR);
    double scale = 0;
    int iterations = 30;
    int threads = 2;
    auto usage = [](const char* why) { benchcli::failUsage(why, kSynopsis); };
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto value) {
        if (arg == "--app-dir")
            appDir = QString::fromStdString(value());
        else if (arg == "--scale")
            scale = std::stod(value());
        else if (arg == "--iterations")
            iterations = std::stoi(value());
        else if (arg == "--threads")
            threads = std::stoi(value());
        else
            usage(("unknown option " + arg).c_str());
    });
    if (scale > 0)
        appDir = scaledStandIn(scale, iterations, threads);

    prepareViewerProcess();
    QApplication app(argc, argv);
    // The user's own settings stay untouched.
    QTemporaryDir settingsDir;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settingsDir.path());
    configureViewerApplication();
    // As beside the viewer: the file is checked before it is loaded.
    Hdf5FileCheck::setCheckerPath(QStringLiteral(VELTRANO_H5CHECK));
    settingsInstance()->setValue(QStringLiteral("askedToDeleteOldDataFiles"), true);
    if (!QResource::registerResource(QDir(appDir).filePath("VeltranoDatasets.rcc")))
        usage("no VeltranoDatasets.rcc in the application folder");
    const QString dataFile = QDir(appDir).filePath("HumanMTG.h5");
    if (!QFileInfo::exists(dataFile))
        usage("no HumanMTG.h5 in the application folder");

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();

    // The first map dock is the Overview's: its first frame after the embedding arrived ends the
    // measurement.
    QElapsedTimer clock;
    qint64 firstFrame = -1;
    QObject::connect(&window, &MainWindow::scatterplotAdded, &window, [&](void* added) {
        auto* dock = static_cast<UI_TsneWidget*>(added);
        if (window.viewDocks.size() > 1 || !dock->scatterplot())
            return;
        auto* analysis = static_cast<WQM_TsneAnalysis*>(dock->analysis());
        QObject::connect(dock->scatterplot(), &QOpenGLWidget::frameSwapped, dock, [&, analysis] {
            if (firstFrame < 0 && embeddingShown(analysis))
                firstFrame = clock.elapsed();
        });
    });

    clock.start();
    if (!startChosenDataset(
            window, [](const std::vector<DatasetEntry>&) { return QString::fromLatin1(kDataset); }))
        usage("the dataset did not start");
    window.dataFilePath = dataFile;
    while (!window.menuBar()->isVisible() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 hierarchyBuilt = clock.elapsed();
    while (firstFrame < 0 && clock.elapsed() < hierarchyBuilt + 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    rusage usageRecord{};
    getrusage(RUSAGE_SELF, &usageRecord);
    const uint64_t cells = window.dataManager && !window.dataManager->files.empty()
                               ? uint64_t(window.dataManager->files.front().header()->eventCount())
                               : 0;
    std::printf("dataset %s, %llu cells, %zu maps\n", dataFile.toStdString().c_str(),
                static_cast<unsigned long long>(cells), window.analyses.size());
    std::printf("choice to first Overview frame: %.2f s (hierarchy built after %.2f s)\n",
                double(firstFrame) / 1000.0, double(hierarchyBuilt) / 1000.0);
    std::printf("peak memory: %.0f MB\n", double(usageRecord.ru_maxrss) / 1024.0);
    return firstFrame < 0 ? 1 : 0;
}
