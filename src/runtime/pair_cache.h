#pragma once
// What the interpreter keeps per command pair of the scripts in the slots, so that running a
// pair again neither hashes and looks up its command name nor re-parses its argument: the
// name's hash, its command-table handler (the command table does not change after start-up)
// and the argument as its command compiled it. An entry is made when its pair first runs and
// lives until the slot's script is replaced; whoever replaces a slot's script calls
// pairCacheClear for it.

#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/script.h"

#include <memory>
#include <vector>

struct PairCache {
    bool known = false; // the fields below filled in
    NameHash hash = 0;
    CommandHandler handler = nullptr; // nullptr: not in the command table, dispatched in full
    const char *args = nullptr;       // the argument token (in the script's own buffer)
    int argsLength = 0;
    std::unique_ptr<CompiledArgument> argument;
};

// Lines in pages of 64. A line gets its entries when it runs the second time: most lines of a
// scenario run once, and they cost nothing more than without the cache.
constexpr size_t kPairCachePageLines = 64;
struct PairCachePage {
    uint64_t ranOnce = 0; // a bit per line of the page
    std::unique_ptr<PairCache[]> lines[kPairCachePageLines];
};
extern std::vector<std::unique_ptr<PairCachePage>> g_pairCachePages[3];

// Makes the entries of a line that has none yet, or returns nullptr when it runs the first time.
PairCache *pairCacheMakeLine(int slot, const ScriptFile &file, size_t line);

// The entries of line of file, the script in slot: one per pair, the pair whose name is token
// (even) at index token / 2, or nullptr the first time the line runs. They stay where they are
// until pairCacheClear(slot).
inline PairCache *pairCacheLine(int slot, const ScriptFile &file, size_t line)
{
    const std::vector<std::unique_ptr<PairCachePage>> &pages = g_pairCachePages[slot];
    size_t page = line / kPairCachePageLines;
    if (page < pages.size() && pages[page])
        if (PairCache *pairs = pages[page]->lines[line % kPairCachePageLines].get())
            return pairs;
    return pairCacheMakeLine(slot, file, line);
}

// Drops every entry of the slot (its script was replaced), or of all slots.
void pairCacheClear(int slot);
void pairCacheClearAll();
