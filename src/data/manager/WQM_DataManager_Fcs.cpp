/*
 * Reads one FCS file into a new entry and header, prints how densely its container is filled and
 * adds it to the manager; on a read error the reader's text goes to lastLoadProblem and nothing is
 * added.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/formats/fcs/FcsReader.h"

#include <iostream>
#include <memory>

int WQM_DataManager::loadFcsFile(const QString& path)
{
    lastLoadProblem.clear();
    auto header = std::make_unique<WQM_FileHeader>();
    WQM_FileEntry entry(path, header.get());
    FcsReader reader;
    header->setFileName(path);

    const int code = reader.read(entry, header.get());
    if (const auto& container = entry.container()) {
        // Widened before multiplying so that a large table does not overflow. 50 non-zero values
        // in 200 cells print a density of 25, and a table without cells prints 0.
        const uint64_t cells = uint64_t(container->columnCount()) * container->rowCount();
        std::cout << "loaded: " << container->nonZeroCount() << " / " << cells << std::endl;
        std::cout << "density: "
                  << (cells ? double(container->nonZeroCount()) * 100.0 / double(cells) : 0.0)
                  << std::endl;
    } else {
        std::cout << "Data not Loaded" << std::endl;
    }
    if (code != FcsNoError) {
        lastLoadProblem = reader.lastError();
        return code;
    }

    const int result = addLoadedFile(entry);
    if (result == FcsNoError)
        header.release(); // the manager owns it now
    return result;
}
