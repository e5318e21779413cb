// Imports a generated meta-data CSV (one line per item: the item name, a coloured cluster with its
// label column, six text and three numeric categories) onto as many loaded items, and prints the
// seconds, then the seconds of Python's csv module reading the same file.
//   veltrano_metadata_bench [items] [--no-python]
#include "data/formats/csv/MetaDataCsvImport.h"
#include "data/manager/WQM_DataManager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both the CSV writer and loadItems take their names from here, so each line's key equals a loaded
// item's name exactly; item 0 is "CELL_0-1". Changing the format in one of them alone would break
// the matching.
QString itemName(long i)
{
    return QStringLiteral("CELL_%1-1").arg(i);
}

// The lines in shuffled order, so matching cannot follow the item order.
bool writeMetaData(const std::string& path, long items)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::mt19937 random(7);
    std::vector<long> order(static_cast<size_t>(items));
    for (long i = 0; i < items; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    // The number of distinct labels per text column: the first draws from label_0 to label_2, the
    // last from label_0 to label_149.
    const int textLabels[6] = {3, 8, 12, 25, 40, 150};
    // Twelve columns make ten categories: "cell" is the key, and the cluster's colour and label
    // count as one, beside six text and three numeric columns.
    std::string line = "cell,cluster_color,cluster_label";
    for (int t = 0; t < 6; ++t)
        line += ",text" + std::to_string(t);
    line += ",count,age,expression\n";
    std::fwrite(line.data(), 1, line.size(), file);
    char buffer[64];
    for (const long i : order) {
        // Staying below 30 keeps each colour part within two hex digits, the largest product being
        // 29 * 8 = 232. Cluster 5 gives "#28FA0F,cluster 5", so a cluster has the same colour on
        // every line.
        const int cluster = int(random() % 30);
        std::snprintf(buffer, sizeof buffer, ",#%02X%02X%02X,cluster %d", cluster * 8,
                      255 - cluster, cluster * 3, cluster);
        line = itemName(i).toStdString() + buffer;
        for (int t = 0; t < 6; ++t)
            line += ",label_" + std::to_string(random() % unsigned(textLabels[t]));
        std::snprintf(buffer, sizeof buffer, ",%u,%u,%.4f\n", unsigned(random() % 2000),
                      unsigned(random() % 90), double(random() % 1000000) / 1000.0);
        line += buffer;
        std::fwrite(line.data(), 1, line.size(), file);
    }
    // fclose writes out what is still buffered, so a full disk may show only here.
    return std::fclose(file) == 0;
}

void loadItems(long items)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName("items");
    header->setEventCount(int32_t(items), false);
    for (long i = 0; i < items; ++i)
        header->itemNames()[int(i)] = itemName(i);
    // A single column completes the file entry; its values are left unset, as the import matches
    // on item names.
    WQM_DimensionInfo dimension;
    dimension.longName = dimension.shortName = "g0";
    dimension.bits = 32;
    dimension.scale = 1.0;
    header->dimensions().push_back(dimension);
    header->rebuildNameLists();
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(uint64_t(items), 1);
    WQM_FileEntry entry("items", header.get(), container);
    // Once the manager has accepted the entry, the header must outlive this function, so the
    // unique_ptr lets go of it; otherwise it is deleted here.
    if (manager->addLoadedFile(entry) == 0)
        header.release();
}

} // namespace

// Returns 2 for a bad count and 1 when the CSV cannot be written or the import falls short. A
// failed Python reference only prints a message and still returns 0.
int main(int argc, char** argv)
{
    long items = 200000;
    bool python = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-python") == 0)
            python = false;
        else
            items = std::atol(argv[i]);
    }
    // atol gives 0 for text that is no number, so a misspelt option ends up here too.
    if (items <= 0) {
        std::cerr << "usage: veltrano_metadata_bench [items] [--no-python]\n";
        return 2;
    }

    // The directory and its CSV are removed when main returns, so the Python process must have
    // finished by then.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("meta.csv");
    if (!dir.isValid() || !writeMetaData(path.toStdString(), items)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return 1;
    }
    loadItems(items);
    std::printf("meta-data %ld lines x 10 categories, %.1f MB\n", items,
                double(QFileInfo(path).size()) / 1e6);
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const bool imported = importMetaDataCsv(path, -1, QString());
    const double seconds = secondsSince(start);
    const auto& categories = WQM_DataManager::instance()->metaData;
    // The list holds one category besides the ten from the CSV, hence 11 here and size() - 1 in
    // the printed count.
    if (!imported || categories.size() != 11) {
        std::cerr << "the import did not add the 10 categories\n";
        return 1;
    }
    std::printf("%-28s %8.2f s  categories %zu  (%d OpenMP threads)\n", "importMetaDataCsv",
                seconds, categories.size() - 1, omp_get_max_threads());
    // The Python process writes straight to the same output, so buffered text must go out first to
    // keep the lines in order.
    std::fflush(stdout);
    // Frees the loaded items before Python is timed. The categories reference dangles from here
    // on.
    delete WQM_DataManager::instance();

    if (python) {
        QProcess reference;
        reference.setProcessChannelMode(QProcess::ForwardedChannels);
        reference.start("/usr/bin/python3",
                        {QString::fromUtf8(VELTRANO_BENCH_DIR "/metadata_csv_reference.py"), path});
        // -1 waits without a time limit; a process that could not start also makes this false.
        if (!reference.waitForFinished(-1) || reference.exitCode() != 0)
            std::cerr << "the Python reference reader did not run\n";
    }
    return 0;
}
