#pragma once
// Blocks for large tables that start-up fills whole and keeps (script text, tokens, labels).
// Faulting tens of megabytes in one 4 KiB page at a time costs more than inflating them, so a
// block of kLargeMemoryMin bytes or more is aligned to 2 MiB, rounded up to whole 2 MiB and
// offered huge pages where the system has them. Smaller blocks are ordinary C allocations.

#include <cstddef>
#include <cstdlib>

constexpr size_t kLargeMemoryMin = size_t(1) << 20;

// A block of at least size bytes, to be released with largeMemoryFree (std::free also does);
// nullptr when the memory cannot be had.
void *largeMemoryAlloc(size_t size);
inline void largeMemoryFree(void *block) { std::free(block); }

// The same for containers: std::vector<T, LargeMemoryAllocator<T>>. Running out of memory
// ends the program, as it does with the standard allocator in this exception-free code.
template <class T> struct LargeMemoryAllocator {
    using value_type = T;
    LargeMemoryAllocator() = default;
    template <class U> LargeMemoryAllocator(const LargeMemoryAllocator<U> &) {}
    T *allocate(size_t n)
    {
        void *block = n <= size_t(-1) / sizeof(T) ? largeMemoryAlloc(n * sizeof(T)) : nullptr;
        if (!block)
            std::abort();
        return static_cast<T *>(block);
    }
    void deallocate(T *block, size_t) { largeMemoryFree(block); }
    template <class U> bool operator==(const LargeMemoryAllocator<U> &) const { return true; }
};
