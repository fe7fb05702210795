/*
 * Watches a source folder while the game runs and, when its contents change, repacks it into the
 * game folder, reloads the scripts and restarts at the player's label. liveReloadStart records a
 * baseline fingerprint and installs poll as the interpreter's between-commands hook. poll checks
 * at most once per interval and calls reload only when the fingerprint differs. reload clears
 * everything derived from the scripts, reloads slots 0 and 1, and jumps to the remembered label,
 * else the start of the current script, else script 0. The file-scope statics are shared by these
 * three functions.
 */
#include "app/live_reload.h"

#include "app/source_folder.h"
#include "image/image_cache.h"
#include "resource/archive.h"
#include "runtime/control.h"
#include "runtime/diagnostics.h"
#include "runtime/interpreter.h"
#include "runtime/pair_cache.h"
#include "runtime/script.h"

#include <chrono>
#include <cstdio>

namespace {

// Interval between fingerprint computations, which keeps the per-command hook cheap between
// checks.
constexpr auto kPollInterval = std::chrono::milliseconds(300);

std::string s_source;
std::string s_gameDir;
// Fingerprint of the last state acted on; it is updated even when a reload then fails.
std::string s_fingerprint;
std::chrono::steady_clock::time_point s_nextPoll;

// The label at or above the current line of the running script: where the player is.
const LabelRecord *labelOfPlace(ScriptKey key, int line)
{
    const LabelRecord *best = nullptr;
    for (const auto &entry : g_labelTable.entries())
        if (entry.second.script == key && entry.second.line <= line &&
            (!best || entry.second.line > best->line))
            best = &entry.second;
    return best;
}

void reload()
{
    std::string error;
    // On failure the game keeps running on the old scripts.
    if (!sourceFolderRepack(s_source, s_gameDir, error)) {
        std::fprintf(stderr, "tsuzuri: --watch: not reloaded: %s\n", error.c_str());
        return;
    }
    // Captured before the tables are cleared, because labelOfPlace reads g_labelTable.
    const ScriptKey key = g_slots[g_interp.currentSlot].key;
    // A jump just made holds the line before its target (the interpreter steps onto it next).
    const int line = g_interp.currentLine + (g_interp.resumeFlag ? 1 : 0);
    const LabelRecord *place = labelOfPlace(key, line);
    // The name is copied because place points into the label table, which is cleared next.
    const std::string labelName = place ? place->name : std::string();

    // Everything built from the scripts is built again; variables stay.
    controlReset();
    scriptTablesClear();
    scriptIndexClear();
    pairCacheClearAll();
    // Every slot's file is cleared, but only slots 0 and 1 are loaded again.
    for (ScriptSlot &slot : g_slots)
        slot.file.clear();
    // Without scripts the game cannot continue, so it is asked to end.
    if (!loadAllScripts({{g_script0Key, &g_slots[0].file}, {g_script1Key, &g_slots[1].file}})) {
        std::fprintf(stderr, "tsuzuri: --watch: the scripts could not be loaded; the game ends\n");
        g_interp.endRequested = true;
        return;
    }
    g_slots[2].key = 0; // loaded again on the way to its label
    (void)loadArchiveIndex();
    // Emptied so that no picture decoded before the repack is served from the cache.
    cacheClear();

    std::string where;
    // Looked up by name in the rebuilt table; it is used only if it still belongs to the same
    // script, else the code falls back to that script's start, then to script 0.
    auto label = labelName.empty() ? nullptr : g_labelTable.find(nameHash(labelName));
    if (label && label->second.script == key) {
        jumpToLine(label->second.line, 0);
        setPendingScript(key);
        where = "*" + labelName;
    } else if (scriptIndexHas(key)) {
        jumpToLine(0, 0);
        setPendingScript(key);
        where = "the start of " + diagnosticsScriptPath(key);
    } else {
        jumpToLine(0, 0);
        setPendingScript(g_script0Key);
        where = "the start of script/0.txt";
    }
    // Standard output is flushed first so its pending text appears before the notice on standard
    // error.
    std::fflush(stdout);
    std::fprintf(stderr, "tsuzuri: --watch: sources changed; reloaded, restarting at %s\n",
                 where.c_str());
    std::fflush(stderr);
}

void poll()
{
    auto now = std::chrono::steady_clock::now();
    if (now < s_nextPoll)
        return;
    // Scheduled before the fingerprint is computed, so a change is looked for at most once per
    // interval.
    s_nextPoll = now + kPollInterval;
    std::string print = sourceFolderFingerprint(s_source);
    if (print == s_fingerprint)
        return;
    // Stored before reload, so a failed reload is not retried until the sources change again.
    s_fingerprint = print;
    reload();
}

} // namespace

void liveReloadStart(const std::string &source, const std::string &gameDir)
{
    s_source = source;
    s_gameDir = gameDir;
    // Baseline taken at start, so the files as they are now do not trigger a reload; the first
    // check waits one interval.
    s_fingerprint = sourceFolderFingerprint(source);
    s_nextPoll = std::chrono::steady_clock::now() + kPollInterval;
    g_interpreterHooks.betweenCommands = poll;
}

// Only removes the hook; the statics keep their values until liveReloadStart sets them again.
void liveReloadStop() { g_interpreterHooks.betweenCommands = nullptr; }
