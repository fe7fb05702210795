#pragma once
// already.dat: the already-read flags of every script, kept across runs.
//
// Text: one line per script in store order, "S" + the ScriptKey in base 32 + "=" + one digit
// per paragraph in ascending line order, CR LF; stored in the compressed container.

#include "base/hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One script's flags as already.dat sees them (ascending line order).
struct AlreadyScript {
    ScriptKey key;
    std::vector<uint8_t> flags;
};

// The store (the script module's read-line maps) is copied out to be written or updated and
// copied back. Tests may connect a store of their own.
struct AlreadyReadHooks {
    void (*snapshot)(std::vector<AlreadyScript> &scripts); // every script, store order
    void (*restore)(const std::vector<AlreadyScript> &scripts);
};

extern AlreadyReadHooks g_alreadyReadHooks;

std::string alreadyBuildText(const std::vector<AlreadyScript> &scripts);

// Assigns the digits of each line to the flags of its script, one per entry, until the line or
// the entries end. A line naming a script that is not in scripts is reported as the key text
// + " が存在しなくなっています" and skipped; lines without "S...=" are ignored.
void alreadyApplyText(std::string_view text, std::vector<AlreadyScript> &scripts);

// loadSetting's step: reads already.dat from the save folder into the store. A missing or
// unreadable file (reported) changes nothing.
void alreadyLoad();

// saveAlready: writes already.dat into the save folder (created when missing). False when no
// save folder is chosen yet or writing failed (reported; the old file stays).
bool alreadySave();
