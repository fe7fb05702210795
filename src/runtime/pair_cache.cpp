/*
 * Makes and drops each slot's pair entries, kept in a vector of 64-line pages per slot. A line's
 * first run only sets its ranOnce bit; its entries are allocated on the second run.
 */
#include "runtime/pair_cache.h"

#include "runtime/interpreter.h"

#include <algorithm>

static_assert(kSlotCount == 3);
std::vector<std::unique_ptr<PairCachePage>> g_pairCachePages[3];

PairCache *pairCacheMakeLine(int slot, const ScriptFile &file, size_t line)
{
    std::vector<std::unique_ptr<PairCachePage>> &pages = g_pairCachePages[slot];
    size_t page = line / kPairCachePageLines;
    if (page >= pages.size())
        pages.resize(
            std::max(page + 1, (file.lineCount() + kPairCachePageLines - 1) / kPairCachePageLines));
    if (!pages[page])
        pages[page] = std::make_unique<PairCachePage>();
    uint64_t bit = uint64_t(1) << (line % kPairCachePageLines);
    if (!(pages[page]->ranOnce & bit)) {
        pages[page]->ranOnce |= bit;
        return nullptr;
    }
    std::unique_ptr<PairCache[]> &pairs = pages[page]->lines[line % kPairCachePageLines];
    if (!pairs)
        pairs = std::make_unique<PairCache[]>((file.tokenCount(line) + 1) / 2);
    return pairs.get();
}

void pairCacheClear(int slot) { g_pairCachePages[slot].clear(); }

void pairCacheClearAll()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        pairCacheClear(slot);
}
