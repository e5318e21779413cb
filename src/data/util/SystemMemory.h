#pragma once
#include <cstdint>

// Bytes of physical memory the machine has; 0 when the system does not tell.
uint64_t physicalMemoryBytes();
