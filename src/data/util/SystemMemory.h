#pragma once
#include <cstdint>

// Bytes of physical memory the machine has; 0 when the system does not tell.
uint64_t physicalMemoryBytes();
// Bytes of memory the system could give to programs now without swapping; 0 when it does not tell.
uint64_t availableMemoryBytes();
