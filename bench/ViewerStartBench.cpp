// veltrano_viewerstart_bench: seconds from the choice of "Human Middle Temporal Gyrus (MTG)" to
// the window being ready and to the first frame of the Overview map that shows its precomputed
// embedding, the process's peak memory, and the CPU the window takes while nothing moves, for the
// build's HumanMTG stand-in or for a larger stand-in the stand-in tool writes (--scale). The
// viewer's own start-up path runs: the file check and load, the preset hierarchy, every map dock
// and the hierarchy view. One dataset per run, so the peak is that dataset's.
//
// --idle-seconds S (default 10; 0 skips it) measures the idle CPU after the window has settled.
// --restart then restarts the Overview's t-SNE the way its panel's button does and times it until
// the map has finished; --points-out FILE writes the points that run embedded as a raw .f32
// matrix, for veltrano_tsne_bench --input FILE --dims D to run the same points.
#include "BenchCommandLine.h"

#include "app/shell/MainWindow.h"
#include "app/shell/UI_Interface.h"
#include "app/shell/ViewerStartup.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QResource>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* const kSynopsis =
    "veltrano_viewerstart_bench [--app-dir DIR] [--scale F] [--iterations N] [--threads N] "
    "[--idle-seconds S] [--restart] [--points-out FILE]";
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

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, from /proc/self/statm.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    return double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the event loop for `ms` milliseconds without waking it up in between.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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
    double idleSeconds = 10;
    bool restart = false;
    QString pointsOut;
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
        else if (arg == "--idle-seconds")
            idleSeconds = std::stod(value());
        else if (arg == "--restart")
            restart = true;
        else if (arg == "--points-out")
            pointsOut = QString::fromStdString(value());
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
    // The data is loaded when the first map dock is made: what comes after is the maps' own.
    double dataResident = 0;
    QObject::connect(&window, &MainWindow::scatterplotAdded, &window, [&](void* added) {
        auto* dock = static_cast<UI_TsneWidget*>(added);
        if (window.viewDocks.size() > 1 || !dock->scatterplot())
            return;
        dataResident = residentMegabytes();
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
    const double readyResident = residentMegabytes();
    const uint64_t cells = window.dataManager && !window.dataManager->files.empty()
                               ? uint64_t(window.dataManager->files.front().header()->eventCount())
                               : 0;
    std::printf("dataset %s, %llu cells, %zu maps\n", dataFile.toStdString().c_str(),
                static_cast<unsigned long long>(cells), window.analyses.size());
    std::printf("choice to window ready: %.2f s; to first Overview frame: %.2f s\n",
                double(hierarchyBuilt) / 1000.0, double(firstFrame) / 1000.0);
    std::printf("peak memory: %.0f MB (resident when ready: %.0f MB; with the data loaded, before "
                "the maps: %.0f MB; %.1f MB per map beyond it)\n",
                double(usageRecord.ru_maxrss) / 1024.0, readyResident, dataResident,
                window.analyses.empty()
                    ? 0.0
                    : (readyResident - dataResident) / double(window.analyses.size()));
    std::fflush(stdout);

    if (idleSeconds > 0) {
        // What is still queued from the start-up (deferred deletions, late page loads) settles
        // first; then nothing is touched.
        runEventLoopFor(3000);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer idle;
        idle.start();
        runEventLoopFor(int(idleSeconds * 1000));
        getrusage(RUSAGE_SELF, &after);
        const double wall = double(idle.elapsed()) / 1000.0;
        const double cpu = cpuSeconds(after) - cpuSeconds(before);
        const double wakeups =
            double((after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw));
        std::printf("idle CPU over %.1f s: %.2f %% of a core, %.0f context switches/s\n", wall,
                    100.0 * cpu / wall, wakeups / wall);
        std::fflush(stdout);
    }

    if (restart) {
        auto* overview = window.viewDocks.empty()
                             ? nullptr
                             : qobject_cast<UI_TsneWidget*>(window.viewDocks.front());
        auto* analysis = overview ? dynamic_cast<WQM_TsneAnalysis*>(overview->analysis()) : nullptr;
        if (!analysis || !overview->scatterplot() || !overview->scatterplot()->_settingsPanel)
            usage("no Overview map to restart");
        bool finished = false;
        QObject::connect(window.hub, &UI_Interface::analysisFinishedSignal, &window,
                         [&](void* done) { finished = finished || done == analysis; });
        QElapsedTimer run;
        run.start();
        overview->scatterplot()->_settingsPanel->restartEmbeddingPressed();
        while (!finished && run.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("Overview restart (%llu points, %zu genes, backend %d): %.2f s\n",
                    static_cast<unsigned long long>(analysis->pointCount),
                    analysis->activeMarkers.size(), int(analysis->backend.type()),
                    double(run.elapsed()) / 1000.0);
        if (!pointsOut.isEmpty()) {
            QFile out(pointsOut);
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(reinterpret_cast<const char*>(analysis->knnBuffer.data()),
                          qint64(analysis->knnBuffer.size() * sizeof(float))) !=
                    qint64(analysis->knnBuffer.size() * sizeof(float)))
                usage("the points could not be written");
            std::printf("points written to %s (--dims %zu)\n", pointsOut.toStdString().c_str(),
                        analysis->activeMarkers.size());
        }
        getrusage(RUSAGE_SELF, &usageRecord);
        std::printf("peak memory after the restart: %.0f MB\n",
                    double(usageRecord.ru_maxrss) / 1024.0);
        if (!finished)
            return 1;
    }
    return firstFrame < 0 ? 1 : 0;
}
