// Runs one multi-file HDF5 load as the open command does, in a process of its own whose address
// space may grow only by a given amount, and prints what the load returned and showed:
//   veltrano-combined-load-probe MEGABYTES PATH...
// After the load's own output come the lines "result code N", "result error TEXT" and one
// "result prompt TITLE: TEXT" per message box; a load that ends the program prints none of them.
#include "data/manager/WQM_DataManager.h"
#include "data/ui/PluginLoaderCombineHDF5.h"
#include "data/ui/ProgressWidgets.h"
#include "data/ui/Prompter.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

class RecordingPrompter : public Prompter
{
public:
    QMessageBox::StandardButton information(QWidget*, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton) override
    {
        shown << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton warning(QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons,
                                        QMessageBox::StandardButton) override
    {
        shown << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    }
    QStringList shown;
};

// Bytes of address space the process holds now (VmSize).
uint64_t mappedBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return uint64_t(kilobytes) * 1024;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: veltrano-combined-load-probe MEGABYTES PATH...\n";
        return 2;
    }
    // Every thread's heap reserves 64 MB of address space that later allocations use without
    // growing it; with one heap the limit is what the load may take, whatever the core count.
    mallopt(M_ARENA_MAX, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installProgressWidgets();
    QTemporaryDir settingsDir;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settingsDir.path());
    QStringList paths;
    for (int i = 2; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
    RecordingPrompter prompter;
    Prompter::install(&prompter);
    WQM_DataManager* held = nullptr;
    PluginLoaderCombineHDF5 loader(&held, nullptr);

    // The worker threads, their stacks and their heaps exist before the limit, as they do in a
    // viewer that has loaded before.
    unsigned long long workers = 0;
#pragma omp parallel reduction(+ : workers)
    {
        void* scratch = std::malloc(64);
        workers += scratch ? 1 : 0;
        std::free(scratch);
    }
    if (workers == 0)
        return 2;

    rlimit original{};
    getrlimit(RLIMIT_AS, &original);
    rlimit limited = original;
    limited.rlim_cur = rlim_t(mappedBytes() + uint64_t(std::atoll(argv[1])) * 1024 * 1024);
    if (setrlimit(RLIMIT_AS, &limited) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    const int code = loader.loadFiles(paths, 0, ValueTransform{}, false, Hdf5FileTrust::Trusted);
    setrlimit(RLIMIT_AS, &original);

    std::cout << "result code " << code << "\n";
    std::cout << "result error " << loader.lastError().toStdString() << "\n";
    for (const QString& shown : prompter.shown)
        std::cout << "result prompt " << shown.toStdString() << "\n";
    std::cout << std::flush;
    Prompter::install(nullptr);
    delete held;
    return 0;
}
