#include "platform/memory_hint.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void memoryHintLarge(void *block, size_t size)
{
#if defined(MADV_HUGEPAGE)
    // Huge pages cover aligned 2 MiB ranges only; advice for less is wasted work.
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    constexpr uintptr_t kPage = 4096;
    auto begin = reinterpret_cast<uintptr_t>(block);
    uintptr_t end = begin + size;
    begin = (begin + kPage - 1) & ~(kPage - 1);
    end &= ~(kPage - 1);
    if (!block || end < begin + kHugePage)
        return;
    (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}
