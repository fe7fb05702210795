#pragma once
// A hint for large blocks that are about to be filled whole and kept (script text, token and
// label tables at start-up). Faulting tens of megabytes in one 4 KiB page at a time costs more
// than inflating them, so where the system offers huge pages the block asks for them. Only a
// hint: the block's content and lifetime do not change, and nothing happens where the system
// has no such pages or the block is small.

#include <cstddef>

void memoryHintLarge(void *block, size_t size);
