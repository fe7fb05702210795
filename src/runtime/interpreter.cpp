#include "runtime/interpreter.h"

#include "base/messages.h"
#include "base/report.h"
#include "platform/platform.h"
#include "runtime/builtins.h"
#include "runtime/commands.h"
#include "runtime/control.h"
#include "runtime/pair_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

InterpreterState g_interp;
ScriptSlot g_slots[kSlotCount];
ScriptKey g_script0Key = 0;
ScriptKey g_script1Key = 0;
InterpreterHooks g_interpreterHooks;

namespace {

const NameHash kHashFor = nameHash("for");
const NameHash kHashNext = nameHash("next");

int64_t s_deadline = -1;
// The same run's bound in real time. A stepped clock advances only with frames and waits, so
// a script that loops without either would never reach its clock deadline.
std::chrono::steady_clock::time_point s_realDeadline;
int64_t s_realLimitMs = 0;
uint32_t s_deadlineChecks = 0;
bool s_realLimitPassed = false;

// Counts the commands run, so that the between-commands hook runs only now and then.
uint32_t s_betweenCount = 0;

// The pair whose command-table handler is running.
PairCache *s_runningPair = nullptr;

void clearSlots()
{
    for (ScriptSlot &slot : g_slots) {
        slot.file.clear();
        slot.key = 0;
    }
    g_slots[0].displayName = "script/0.txt";
    g_slots[1].displayName = "script/1.txt";
    g_slots[2].displayName.clear();
    pairCacheClearAll();
}

} // namespace

bool runtimeInit()
{
    // The C library's generator serves the embedded languages; rand has its own engine.
    auto seconds = static_cast<uint32_t>(std::time(nullptr));
    std::srand(seconds);
    g_interp = InterpreterState{};
    clearSlots();
    g_script0Key = nameHash64("script/0.txt");
    g_script1Key = nameHash64("script/1.txt");
    controlReset();
    builtinsInit(seconds); // after the command registration: it replaces four wrappers
    // The scan tokenises every script; slots 0 and 1 keep their scripts' lines from it.
    if (!loadAllScripts({{g_script0Key, &g_slots[0].file}, {g_script1Key, &g_slots[1].file}}) ||
        g_interp.endRequested)
        return false;
    if (!g_readLineMaps.count(g_script0Key)) {
        ReportError(msg::kStartScriptMissing);
        return false;
    }
    g_slots[0].key = g_script0Key;
    if (scriptIndexHas(g_script1Key))
        g_slots[1].key = g_script1Key;
    setCommandName("");
    return true;
}

void runtimeShutdown()
{
    controlReset();
    builtinsReset();
    commandTablesClearScriptEntries();
    clearSlots();
    scriptTablesClear();
    scriptIndexClear();
}

namespace {

// Moves to the slot pendingSlot names, loading slot 2 when asked.
bool switchSlot()
{
    int pending = g_interp.pendingSlot;
    g_interp.pendingSlot = kPendingNone;
    if (pending == kPendingLoadSlot2) {
        g_interp.currentSlot = 2;
        ScriptSlot &slot = g_slots[2];
        slot.file.clear();
        pairCacheClear(2);
        std::string saved = commandName();
        bool ok = loadScript(slot.key, slot.file);
        setCommandName(saved);
        if (!ok) {
            g_interp.endRequested = true;
            return false;
        }
    } else {
        g_interp.currentSlot = pending - kPendingSlot0;
    }
    return true;
}

// The loop's slot-switch step: pending gosubs (save loading first), then switches.
void handlePendingSlot()
{
    while (g_interp.pendingSlot != kPendingNone && !g_interp.endRequested) {
        if (g_interp.pendingLabel && g_interp.resumeFlag == kResumeSaveLoad) {
            // A loaded save's label: the restored script comes first, so that the label's
            // frame returns into it, to the very place the save resumes at.
            NameHash label = g_interp.pendingLabel;
            g_interp.pendingLabel = 0;
            if (!switchSlot())
                return;
            (void)gosubReturningTo(label, g_interp.currentLine, g_interp.currentToken);
            continue;
        }
        if (!switchSlot())
            return;
        if (g_interp.pendingLabel) {
            NameHash label = g_interp.pendingLabel;
            g_interp.pendingLabel = 0;
            if (g_labelTable.count(label))
                gosubTo(label);
        }
    }
}

} // namespace

void runtimeRunLoop()
{
    int forNesting = 0;
    for (;;) {
        ScriptFile *file = &g_slots[g_interp.currentSlot].file;
        if (g_interp.currentLine < 0 ||
            static_cast<size_t>(g_interp.currentLine) >= file->lineCount())
            return; // running off the end of a script ends the game
        size_t line = static_cast<size_t>(g_interp.currentLine);
        if (file->token(line, 0).empty()) {
            ++g_interp.currentLine;
            continue;
        }
        if (g_interp.resumeFlag) {
            g_interp.resumeFlag = kResumeNone;
        } else {
            g_interp.currentToken = 0;
        }
        g_interp.tokenCount = static_cast<int>(file->tokenCount(line));
        PairCache *pairs = pairCacheLine(g_interp.currentSlot, *file, line);
        bool jumped = false;
        while (g_interp.currentToken < g_interp.tokenCount) {
            std::string_view token =
                file->token(line, static_cast<uint32_t>(g_interp.currentToken));
            auto first = token.empty() ? 0 : static_cast<unsigned char>(token[0]);
            if (first == 0 || first == '*') {
                g_interp.currentToken += 2;
                continue;
            }
            if (isAsciiLetter(first)) {
                // Pairs start at even tokens; a position recorded elsewhere might not.
                auto t = static_cast<uint32_t>(g_interp.currentToken);
                PairCache *pair = pairs && t % 2 == 0 ? &pairs[t / 2] : nullptr;
                if (pair && !pair->known) {
                    pair->hash = nameHash(token);
                    pair->handler = findCommand(pair->hash);
                    std::string_view args = t + 1 < uint32_t(g_interp.tokenCount)
                                                ? file->token(line, t + 1)
                                                : std::string_view();
                    pair->args = args.data();
                    pair->argsLength = static_cast<int>(args.size());
                    pair->known = true;
                }
                NameHash h = pair ? pair->hash : nameHash(token);
                if (g_interp.skipToNext) {
                    bool runNext = false;
                    if (h == kHashFor) {
                        ++forNesting;
                    } else if (h == kHashNext && --forNesting < 0) {
                        forNesting = 0;
                        runNext = true;
                    }
                    if (!runNext) {
                        g_interp.currentToken += 2;
                        continue;
                    }
                }
                if (pair && pair->handler) {
                    s_runningPair = pair;
                    pair->handler(pair->args, pair->argsLength);
                    s_runningPair = nullptr;
                } else {
                    std::string_view args = t + 1 < uint32_t(g_interp.tokenCount)
                                                ? file->token(line, t + 1)
                                                : std::string_view();
                    dispatchCommand(h, token, args.data(), static_cast<int>(args.size()));
                }
                if (g_interp.endRequested || interpreterDeadlinePassed())
                    return;
                if (g_interpreterHooks.betweenCommands && ++s_betweenCount % 256 == 0)
                    g_interpreterHooks.betweenCommands();
            } else {
                if (g_interp.skipToNext) {
                    g_interp.currentToken += 2;
                    continue;
                }
                if (g_interpreterHooks.textLine &&
                    !g_interpreterHooks.textLine(token.data(), static_cast<int>(token.size())))
                    return;
                if (g_interp.endRequested || interpreterDeadlinePassed())
                    return;
            }
            if (g_interp.pendingSlot) {
                handlePendingSlot();
                pairs = nullptr; // the switch may have dropped them
            }
            if (g_interp.endRequested)
                return;
            if (g_interp.resumeFlag) {
                jumped = true;
                break;
            }
            g_interp.currentToken += 2;
        }
        (void)jumped;
        ++g_interp.currentLine;
    }
}

void setPendingScript(ScriptKey key)
{
    if (key == g_script0Key) {
        g_interp.pendingSlot = kPendingSlot0;
    } else if (key == g_script1Key) {
        g_interp.pendingSlot = kPendingSlot1;
    } else if (key == g_slots[2].key) {
        g_interp.pendingSlot = kPendingSlot2;
    } else {
        g_slots[2].key = key;
        auto name = g_scriptNameTable.find(key);
        g_slots[2].displayName =
            name != g_scriptNameTable.end() ? name->second : scriptKeyName(key);
        g_interp.pendingSlot = kPendingLoadSlot2;
    }
}

void positionAfterCurrentCommand(int &line, int &token)
{
    if (g_interp.currentToken + 2 < g_interp.tokenCount) {
        line = g_interp.currentLine - 1;
        token = g_interp.currentToken + 2;
    } else {
        line = g_interp.currentLine;
        token = 0;
    }
}

void jumpToLine(int line, int token)
{
    g_interp.currentLine = line - 1;
    g_interp.currentToken = token;
    g_interp.resumeFlag = kResumeJump;
}

CompiledArgument *interpreterArgumentCache(const char *args)
{
    if (!s_runningPair || !args || args != s_runningPair->args)
        return nullptr;
    if (!s_runningPair->argument)
        s_runningPair->argument = std::make_unique<CompiledArgument>();
    return s_runningPair->argument.get();
}

ScriptAhead interpreterScriptAhead()
{
    const int line = g_control.gosub.empty() ? g_interp.currentLine : g_control.gosub[0].returnLine;
    return {&g_slots[g_interp.currentSlot].file, line < 0 ? 0 : size_t(line) + 1, fastForwarding()};
}

std::string scriptReportContext(std::string_view message, std::string_view commandName)
{
    std::string out;
    if (!g_currentSubroutine.empty())
        out += g_currentSubroutine + " ";
    out += message;
    out += "\r\n";
    // A runaway recursion can nest thousands of calls: the outermost and innermost callers
    // are listed and the rest counted, so the report stays readable.
    const size_t depth = g_control.gosub.size();
    const size_t kChainEnds = 16;
    for (size_t i = 0; i < depth; ++i) {
        if (depth > 2 * kChainEnds && i == kChainEnds) {
            out += "... " + std::to_string(depth - 2 * kChainEnds) + " more calls ...\r\n";
            i = depth - kChainEnds - 1;
            continue;
        }
        auto name = g_scriptNameTable.find(g_control.gosubCallers[i]);
        out += name != g_scriptNameTable.end() ? name->second
                                               : scriptKeyName(g_control.gosubCallers[i]);
        out += "[" + std::to_string(g_control.gosub[i].returnLine + 1) + "]\r\n";
    }
    out += g_slots[g_interp.currentSlot].displayName;
    out += "[" + std::to_string(g_interp.currentLine + 1) + "] ";
    out += commandName;
    return out;
}

void interpreterSetDeadline(int64_t deadlineMs)
{
    s_deadline = deadlineMs;
    s_realLimitPassed = false;
    // Capped at about a year, which keeps the sum below within the clock's range.
    const int64_t kRealLimitCapMs = int64_t(365) * 24 * 3600 * 1000;
    s_realLimitMs =
        std::clamp(deadlineMs * kRealTimeoutFactor, kRealTimeoutFloorMs, kRealLimitCapMs);
    s_realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_realLimitMs);
}

bool interpreterDeadlinePassed()
{
    // A quit signal ends the run like the deadline: after the current command, through the
    // normal teardown.
    if (platformQuitSignalled()) {
        g_interp.endRequested = true;
        return true;
    }
    if (s_deadline < 0)
        return false;
    if (static_cast<int64_t>(g_platform.ticks()) >= s_deadline) {
        g_interp.endRequested = true;
        return true;
    }
    if (s_realLimitPassed) {
        g_interp.endRequested = true;
        return true;
    }
    // Reading the real clock after every command would slow tight loops down.
    if (++s_deadlineChecks % 256 != 0 || std::chrono::steady_clock::now() < s_realDeadline)
        return false;
    s_realLimitPassed = true;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "tsuzuri: --timeout: the run was ended after %lld ms of real time; the clock "
                 "stood at %u ms of %lld\n",
                 static_cast<long long>(s_realLimitMs), g_platform.ticks(),
                 static_cast<long long>(s_deadline));
    g_interp.endRequested = true;
    return true;
}
