#pragma once
// Control flow: the gosub and for stacks, if-chains, label jumps and fast-forward targets.

#include "base/hash.h"
#include "runtime/variables.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct GosubFrame {
    int returnLine = 0;
    int returnToken = 0;
    int openLoops = 0; // for-loops the caller had opened at its level
};

struct ForFrame {
    int resumeLine = 0;
    int resumeToken = 0;
    int exitLine = -1; // -1 until the loop's next has run once
    int exitToken = -1;
    VariableRef variable;
    int32_t end = 0;
    int32_t step = 1;
    bool ascending = true;
};

struct ControlState {
    std::vector<GosubFrame> gosub;
    std::vector<ScriptKey> gosubCallers; // parallel to gosub
    int openLoops = 0;                   // loops opened at the current gosub level
    std::vector<ForFrame> forStack;
    std::vector<int> ifState; // per gosub level: 0 none, 1 taken, 2 pending
    ScriptKey fastForwardScript = 0;
    int fastForwardLine = 0;
    int fastForwardMode = 0; // 0 off, 1 until unread text, 2 back to a message, 4 until the target
};

extern ControlState g_control;

// Deepest gosub nesting allowed. Real games nest a few dozen levels at most; the limit stops
// endless recursion (a subroutine calling itself) long before it exhausts memory.
constexpr size_t kGosubDepthLimit = 100000;

// Pushes a frame returning after the current command and jumps to the label. The label must
// exist (callers check and report). At kGosubDepthLimit the call is reported and not made:
// returns false and the script goes on after the calling command.
bool gosubTo(NameHash label);
// As gosubTo, with the frame returning to (line, token) of the current script in the jump
// convention: a loaded save's label returns to the place the save resumes at.
bool gosubReturningTo(NameHash label, int line, int token);
// Jumps to the label named by text (an asterisk and the name). Reports when missing.
void jumpToLabelText(std::string_view text);

void controlReset();

// Fast-forward (fileJump, setJump). fastForwarding() is what stage commands ask to apply end
// states at once; the start of each message asks fastForwardArrived() (with the paragraph's
// already-read flag) and runs arriveFromFastForward() when it says so.
bool fastForwarding();
// popSave's fast-forward: runs without drawing until the message at line of script (0: the
// start script) begins, which is then shown again from its start.
void fastForwardToMessage(ScriptKey script, int line);
bool fastForwardArrived(bool paragraphRead);
void arriveFromFastForward();

// The arrival's steps in the other subsystems, connected by the module table: setJump turns
// auto and skip mode off; arriving ends skip mode with the ended-jump code, commits and draws
// the stage, restarts the endless sounds and hides the message window. A step whose subsystem
// has none yet (the endless sounds belong to the sound module) is null.
struct ArrivalHooks {
    void (*readingModesOff)() = nullptr;
    void (*endReadingModes)() = nullptr;
    void (*showStage)() = nullptr; // commit the staged sprites and draw
    void (*restartEndlessSounds)() = nullptr;
    void (*hideMessageWindow)() = nullptr;
    // Arriving back at a message: the page and the current backlog entry are emptied, so
    // the message starts again as new.
    void (*startMessageAgain)() = nullptr;
};
extern ArrivalHooks g_arrivalHooks;
