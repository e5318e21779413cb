/*
 * Stores an entry's path, header pointer and shared container; setting a new container leaves
 * earlier copies of the entry on the old one.
 */
#include "data/model/WQM_FileEntry.h"

#include <utility>

WQM_FileEntry::WQM_FileEntry(QString path, WQM_FileHeader* header,
                             std::shared_ptr<WQM_HybridNonSparseDataContainer> container)
    : m_container(std::move(container)), m_header(header), m_path(std::move(path))
{
}

void WQM_FileEntry::setContainer(std::shared_ptr<WQM_HybridNonSparseDataContainer> container)
{
    m_container = std::move(container);
}
