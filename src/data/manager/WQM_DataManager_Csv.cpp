/*
 * Loads one CSV file into a new entry and header and adds them to the manager; if the loader
 * fails, its error text goes to lastLoadProblem and nothing is added.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/formats/csv/WQM_CsvLoader.h"

#include <iostream>
#include <memory>

int WQM_DataManager::loadCsvFile(const QString& path, int transpose, ValueTransform transform,
                                 int countsPerMillion)
{
    lastLoadProblem.clear();
    // Owned here until addLoadedFile succeeds, so an early return frees it.
    auto header = std::make_unique<WQM_FileHeader>();
    WQM_FileEntry entry(path, header.get());
    auto loader = std::make_shared<WQM_CsvLoader>();
    header->setFileName(path);

    const int code =
        loader->load(&entry, header.get(), transpose != 0, transform, countsPerMillion != 0);
    if (!entry.container())
        std::cout << "Data not Loaded" << std::endl;
    if (code != FcsNoError) {
        lastLoadProblem = loader->lastError();
        return code;
    }

    const int result = addLoadedFile(entry);
    if (result == FcsNoError)
        header.release(); // the manager owns it now
    return result;
}
