#pragma once
// One loaded file: its path, its header and its value container. Entries are copied freely; copies
// share the container. The header is not owned: the data manager deletes it.
#include <QString>

#include <memory>

class WQM_FileHeader;
class WQM_HybridNonSparseDataContainer;

class WQM_FileEntry
{
public:
    WQM_FileEntry(QString path, WQM_FileHeader* header,
                  std::shared_ptr<WQM_HybridNonSparseDataContainer> container = {});

    WQM_FileHeader*& header() { return m_header; }
    WQM_FileHeader* header() const { return m_header; }
    const QString& path() const { return m_path; }

    // Empty until a reader attaches one.
    const std::shared_ptr<WQM_HybridNonSparseDataContainer>& container() const
    {
        return m_container;
    }
    // Takes over a freshly filled container; the entry's reference to the previous one goes.
    void setContainer(std::shared_ptr<WQM_HybridNonSparseDataContainer> container);

private:
    std::shared_ptr<WQM_HybridNonSparseDataContainer> m_container;
    WQM_FileHeader* m_header = nullptr;
    QString m_path;
};
