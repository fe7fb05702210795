#pragma once
// The interpreter: start-up, the loop over script lines, slot switching and teardown.
// Control moves only by the jump convention: to continue at line L (token pair T), set
// currentLine = L - 1, currentToken = T and resumeFlag = 1.

#include "runtime/script.h"

#include <cstdint>
#include <string>
#include <string_view>

struct ScriptSlot {
    ScriptFile file;
    ScriptKey key = 0;
    std::string displayName;
};

constexpr int kSlotCount = 3;

// InterpreterState::resumeFlag: how the loop finds the current position.
constexpr int kResumeNone = 0;     // go on with the next command
constexpr int kResumeJump = 1;     // a jump set currentLine / currentToken
constexpr int kResumeSaveLoad = 2; // save loading set them (its label is gosubbed first)

// InterpreterState::pendingSlot: the switch the loop makes after the current command.
constexpr int kPendingNone = 0;
constexpr int kPendingSlot0 = 1; // 1..3: switch to slot 0..2
constexpr int kPendingSlot1 = 2;
constexpr int kPendingSlot2 = 3;
constexpr int kPendingLoadSlot2 = 4; // load slot 2's key into slot 2, then switch to it

struct InterpreterState {
    int currentSlot = 0;
    int currentLine = 0;
    int currentToken = 0;
    int tokenCount = 0;
    int resumeFlag = kResumeNone;
    bool skipToNext = false;
    int pendingSlot = kPendingNone;
    uint32_t pendingLabel = 0;
    bool endRequested = false;
    int lastTextLine = -1;
    uint32_t startTime = 0;
};

extern InterpreterState g_interp;
extern ScriptSlot g_slots[kSlotCount];
extern ScriptKey g_script0Key; // "script/0.txt"
extern ScriptKey g_script1Key; // "script/1.txt"

// Records which slot a jump to a label in the script key continues in.
void setPendingScript(ScriptKey key);

// The script runtime's share of start-up (the interpreter state, the core built-ins over the
// registered wrappers, every script tokenised, slots 0 and 1 loaded) and of teardown; the
// module table (app/modules.h) runs them in their place among the other modules.
[[nodiscard]] bool runtimeInit();
void runtimeShutdown();
// The loop over script lines until a command ends the game or the script runs off its end.
void runtimeRunLoop();

// What the loop hands to other modules. A text line goes to textLine, which returns 0 to end
// the run; without it text lines are passed over.
struct InterpreterHooks {
    int (*textLine)(const char *text, int length) = nullptr;
    // Called now and then after a command of the script language has finished (every 256th),
    // where nothing holds on to the script's lines: the authors' live reload looks for edited
    // sources from here and may replace the scripts and redirect the interpreter.
    void (*betweenCommands)() = nullptr;
};
extern InterpreterHooks g_interpreterHooks;

// The position after the current command, as the jump convention records it.
void positionAfterCurrentCommand(int &line, int &token);

// The compiled form a command may keep of its argument text for the next time the same script
// position runs: given while the interpreter runs a command-table handler and args is the
// argument token it passed; nullptr for any other call (Lua, Squirrel, another command). The
// form is dropped when the script is replaced.
struct CompiledArgument;
CompiledArgument *interpreterArgumentCache(const char *args);

// Continue at the start of line (jump convention).
void jumpToLine(int line, int token = 0);

// What work ahead of the interpreter (the image look-ahead) reads of it: the script being run,
// the line after the current one at the outermost script level (inside subroutines, after the
// line the outermost gosub returns to: the message subroutine runs while its text waits), and
// whether the script fast-forwards.
struct ScriptAhead {
    const ScriptFile *file = nullptr;
    size_t nextLine = 0;
    bool fastForwarding = false;
};
ScriptAhead interpreterScriptAhead();

// errorc's context for a command of the script language: the subroutine being entered, the
// gosub chain, the script and line, then the command's name.
std::string scriptReportContext(std::string_view message, std::string_view commandName);

// Running time limit (the --timeout option): checked between commands and by every wait.
// Also true (and the end requested) once a quit signal arrived.
// The run also ends, with a line on standard error, after kRealTimeoutFactor times as many
// milliseconds of real time (at least kRealTimeoutFloorMs): a stepped clock stands still
// while a script loops without drawing or waiting.
constexpr int64_t kRealTimeoutFactor = 10;
constexpr int64_t kRealTimeoutFloorMs = 10000;
void interpreterSetDeadline(int64_t deadlineMs);
bool interpreterDeadlinePassed();
