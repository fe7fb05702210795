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

// Running time limit (the --timeout option): checked between commands and by every wait.
void interpreterSetDeadline(int64_t deadlineMs);
bool interpreterDeadlinePassed();
