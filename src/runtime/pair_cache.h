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

struct PairCache {
    bool known = false; // hash and handler filled in
    NameHash hash = 0;
    CommandHandler handler = nullptr; // nullptr: not in the command table, dispatched in full
    std::unique_ptr<CompiledArgument> argument;
};

// The entry of the pair whose name is token (even) of line of file, the script in slot. The
// reference stays valid until pairCacheClear(slot).
PairCache &pairCache(int slot, const ScriptFile &file, size_t line, int token);

// Drops every entry of the slot (its script was replaced), or of all slots.
void pairCacheClear(int slot);
void pairCacheClearAll();
