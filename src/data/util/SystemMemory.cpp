/*
 * Derives memory sizes from sysconf page counts times the page size; on Linux the kernel's own
 * estimate of available memory is tried first.
 */
#include "data/util/SystemMemory.h"

#include <cstdio>

#include <unistd.h>

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widening each factor before the product keeps a 32-bit long from overflowing: 2097152 pages
    // of 4096 bytes give 8589934592.
    return uint64_t(pages) * uint64_t(pageSize);
}

uint64_t availableMemoryBytes()
{
#ifdef __linux__
    // MemAvailable counts the caches the kernel would give back, which the free count does not.
    if (FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kilobytes = 0;
        bool found = false;
        // sscanf returns 1 only when the label matched and a number followed, so the other lines
        // are passed over and reading stops at the first hit.
        while (!found && std::fgets(line, sizeof line, file))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
        std::fclose(file);
        if (found)
            return uint64_t(kilobytes) * 1024;
    }
#endif
    // Also reached on Linux when the file cannot be opened or no line matched.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}
