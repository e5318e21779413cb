#include "data/util/MappedBlock.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <new>

namespace {
// The span of one page table: threads mapping in separate spans never wait for each other's
// page-table lock, and a call that short keeps no other allocation waiting for the address space.
constexpr size_t kTableSpan = size_t(2) << 20;
constexpr size_t kHeapAlignment = 64;
} // namespace

MappedBlock::MappedBlock(size_t bytes)
{
#ifdef __linux__
    // A mapping of its own would round a small block up to 2 MB.
    if (bytes >= 2 * kTableSpan) {
        const size_t rounded = (bytes + kTableSpan - 1) / kTableSpan * kTableSpan;
        const size_t mapped = rounded + kTableSpan;
        void* start =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t address = reinterpret_cast<uintptr_t>(start);
        const uintptr_t aligned = (address + kTableSpan - 1) / kTableSpan * kTableSpan;
        if (aligned > address)
            munmap(start, aligned - address);
        const uintptr_t end = aligned + rounded;
        if (address + mapped > end)
            munmap(reinterpret_cast<void*>(end), address + mapped - end);
        m_data = reinterpret_cast<void*>(aligned);
        m_mappedBytes = rounded;
        return;
    }
#endif
    m_data = ::operator new(bytes > 0 ? bytes : 1, std::align_val_t(kHeapAlignment));
}

MappedBlock::~MappedBlock()
{
#ifdef __linux__
    if (m_mappedBytes > 0) {
        munmap(m_data, m_mappedBytes);
        return;
    }
#endif
    ::operator delete(m_data, std::align_val_t(kHeapAlignment));
}

void MappedBlock::mapIn(size_t offset, size_t bytes) const
{
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif
    if (m_mappedBytes == 0 || bytes == 0 || offset >= m_mappedBytes)
        return;
    const size_t page = 4096;
    size_t first = offset / page * page;
    const size_t last = std::min(m_mappedBytes, (offset + bytes + page - 1) / page * page);
    while (first < last) {
        const size_t next = std::min(last, (first / kTableSpan + 1) * kTableSpan);
        madvise(static_cast<char*>(m_data) + first, next - first, MADV_POPULATE_WRITE);
        first = next;
    }
#else
    (void)offset;
    (void)bytes;
#endif
}

void MappedBlock::mapInAll(bool parallel) const
{
    const int64_t spans = int64_t(m_mappedBytes / kTableSpan);
#pragma omp parallel for schedule(dynamic, 1) if (parallel && spans > 1)
    for (int64_t k = 0; k < spans; ++k)
        mapIn(size_t(k) * kTableSpan, kTableSpan);
}
