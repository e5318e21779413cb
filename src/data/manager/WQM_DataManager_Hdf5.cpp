#include "data/manager/WQM_DataManager.h"

#include "data/formats/hdf5/WQM_HDF5Loader.h"

#include <iostream>
#include <memory>

int WQM_DataManager::loadHdf5File(const QString& path, uint32_t readMode,
                                  ValueTransform transform, bool countsPerMillion)
{
    auto header = std::make_unique<WQM_FileHeader>();
    WQM_FileEntry entry(path, header.get());
    auto loader = std::make_shared<WQM_HDF5Loader>();
    header->setFileName(path);

    std::cout << "start loading HDF5 File\n";
    const size_t categoriesBefore = metaData.size();
    const int code =
        loader->load(entry, header.get(), readMode, transform, countsPerMillion, metaData);
    if (!entry.container())
        std::cout << "Data not Loaded" << std::endl;
    std::cout << "end loading HDF5 File\n";
    if (code != FcsNoError)
        return code;

    const int result = addLoadedFile(entry);
    if (result == FcsNoError)
        header.release(); // the manager owns it now
    else
        metaData.erase(metaData.begin() + std::ptrdiff_t(categoriesBefore), metaData.end());
    return result;
}
