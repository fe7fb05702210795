#pragma once
// The interpreter: start-up, the loop over script lines, slot switching and teardown.
// Control moves only by the jump convention: to continue at line L (token pair T), set
// currentLine = L - 1, currentToken = T and resumeFlag = 1.

#include "runtime/script.h"

#include <cstdint>
#include <string>

struct ScriptSlot {
    ScriptFile file;
    ScriptKey key = 0;
    std::string displayName;
};

constexpr int kSlotCount = 3;

struct InterpreterState {
    int currentSlot = 0;
    int currentLine = 0;
    int currentToken = 0;
    int tokenCount = 0;
    int resumeFlag = 0;   // 1 after a jump, 2 set by save loading
    bool skipToNext = false;
    int pendingSlot = 0;  // 0 none; 1..3 switch to slot 0..2; 4 load slot 2's key, then switch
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

// Start-up, loop and teardown. Returns 1 after a normal end, 0 when start-up failed.
int runInterpreter();

// The three phases of runInterpreter, for benchmarks that time the loop alone.
[[nodiscard]] bool interpreterStartUp();
void interpreterRunLoop();
void interpreterTearDown();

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

// Called first thing in teardown, while the renderer and sound still exist (the shell writes
// the --screenshot picture there).
void interpreterSetTeardownHook(void (*hook)());

// Running time limit (the --timeout option): checked between commands and by every wait.
// Also true (and the end requested) once a quit signal arrived.
// The run also ends, with a line on standard error, after kRealTimeoutFactor times as many
// milliseconds of real time (at least kRealTimeoutFloorMs): a stepped clock stands still
// while a script loops without drawing or waiting.
constexpr int64_t kRealTimeoutFactor = 10;
constexpr int64_t kRealTimeoutFloorMs = 10000;
void interpreterSetDeadline(int64_t deadlineMs);
bool interpreterDeadlinePassed();
