#pragma once
// How much physical memory the system could give us right now, for sizing the image cache.

#include <cstdint>

// Bytes of physical memory available without swapping: MemAvailable of /proc/meminfo (free
// memory plus what the kernel can reclaim at once), else the free pages; 0 when unknown.
uint64_t platformAvailableMemory();
