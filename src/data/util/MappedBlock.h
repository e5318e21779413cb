#pragma once
// A large block of uninitialised memory whose pages are mapped in a page table (2 MB) per call
// rather than by a fault every 4 KB. For arrays of hundreds of megabytes, such as a file's
// matrix, the faults alone take longer than reading the file; mapping whole spans in, and on
// several threads, leaves the reading and writing to run at memory speed.
#include <cstddef>

class MappedBlock
{
public:
    // Throws std::bad_alloc. Blocks of a few megabytes or less come from the heap, where the
    // mapping calls do nothing.
    explicit MappedBlock(size_t bytes);
    ~MappedBlock();
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;

    void* data() const { return m_data; }

    // Maps in the pages of [offset, offset + bytes) for writing, on the calling thread. Where
    // the system cannot, the pages are mapped in as they are first written.
    void mapIn(size_t offset, size_t bytes) const;
    // Maps in the whole block, on the OpenMP threads when `parallel`.
    void mapInAll(bool parallel) const;

private:
    void* m_data = nullptr;
    size_t m_mappedBytes = 0; // 0: taken from the heap
};
