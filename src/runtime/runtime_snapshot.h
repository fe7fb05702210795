#pragma once
// The script runtime's share of a save: the "g_" variables (Integer, String) and where the
// game resumes (File, with FileSum: a checksum of that script, so that a save made with
// another version of the script is recognised).

#include <cstdint>
#include <string>
#include <string_view>

// What the runtime reads of the message window for the resume position: true while a text
// stop waits, with the first line of the message shown. Null: no message waits.
struct RuntimeSnapshotHooks {
    bool (*messageWaiting)(int &firstLine) = nullptr;
};
extern RuntimeSnapshotHooks g_runtimeSnapshotHooks;

void runtimeSnapshotWrite(std::string &out);

// Checks the variables and the position (known script, line inside it, unchanged script)
// first, reporting the first problem and changing nothing; then replaces the "g_" variables,
// clears the subroutine and loop state and makes the interpreter resume there.
bool runtimeSnapshotRestore(std::string_view text);

// CRC-32 over a script's tokens: what FileSum compares.
uint32_t runtimeScriptChecksum(uint64_t key);
