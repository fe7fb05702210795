/*
 * Reads the MemAvailable line of /proc/meminfo and converts its kB to bytes. When that fails, it
 * falls back to the available physical pages times the page size from sysconf. It returns 0 when
 * neither gives a positive answer.
 */
#include "platform/memory_info.h"

#include <cstdio>
#include <unistd.h>

uint64_t platformAvailableMemory()
{
    if (FILE *f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(f);
        if (found)
            return uint64_t(kib) * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}
