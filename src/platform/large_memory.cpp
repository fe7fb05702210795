#include "platform/large_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void *largeMemoryAlloc(size_t size)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (size >= kLargeMemoryMin && size <= size_t(-1) - kHugePage) {
        size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
        if (void *block = std::aligned_alloc(kHugePage, rounded)) {
#if defined(MADV_HUGEPAGE)
            // Only advice: where it is refused the block simply has ordinary pages.
            (void)madvise(block, rounded, MADV_HUGEPAGE);
#endif
            return block;
        }
    }
    return std::malloc(size ? size : 1);
}
