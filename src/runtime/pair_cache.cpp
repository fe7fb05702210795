#include "runtime/pair_cache.h"

#include "runtime/interpreter.h"

#include <algorithm>
#include <vector>

namespace {

// Lines in pages of 64, each line's pairs allocated when one of them first runs, so a large
// script costs nothing for the lines that never run.
constexpr size_t kPageLines = 64;

struct LinePage {
    std::unique_ptr<PairCache[]> lines[kPageLines];
};

std::vector<std::unique_ptr<LinePage>> s_pages[kSlotCount];

} // namespace

PairCache &pairCache(int slot, const ScriptFile &file, size_t line, int token)
{
    std::vector<std::unique_ptr<LinePage>> &pages = s_pages[slot];
    size_t page = line / kPageLines;
    if (page >= pages.size())
        pages.resize(std::max(page + 1, (file.lineCount() + kPageLines - 1) / kPageLines));
    if (!pages[page])
        pages[page] = std::make_unique<LinePage>();
    std::unique_ptr<PairCache[]> &pairs = pages[page]->lines[line % kPageLines];
    if (!pairs)
        pairs = std::make_unique<PairCache[]>((file.tokenCount(line) + 1) / 2);
    return pairs[static_cast<size_t>(token) / 2];
}

void pairCacheClear(int slot) { s_pages[slot].clear(); }

void pairCacheClearAll()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        pairCacheClear(slot);
}
