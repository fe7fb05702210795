// The reading modes: auto, skip and jump, and the mode-change codes the next event wait reports.
//
// A code is (mode bits before the change) x 16 + (new mode + 1), the new mode being 0 none,
// 1 auto, 2 skip. Every path that stops a mode also clears the "started automatically" bit of
// AlreadyReadAutoSkip.

#include "message/message_window.h"

#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

namespace {

int currentModeBits() { return g_reading.skipMode * 2 + g_reading.autoMode; }

void clearAutoSkipStarted() { g_settings.alreadyReadAutoSkip &= ~2; }

// Stops both modes and records the stop code.
void stopAll()
{
    g_reading.modeEvent = currentModeBits() * 16 + 1;
    g_reading.autoMode = 0;
    g_reading.skipMode = 0;
    g_reading.userSkip = 0;
    clearAutoSkipStarted();
}

// setAuto 0 / setSkip 0: stops both modes unless a mode event is still waiting to be reported;
// returns that stop's event code, or 0.
int stopByCommand()
{
    if (g_reading.modeEvent != 0)
        return 0;
    stopAll();
    return g_reading.modeEvent;
}

bool skipAllowed() { return g_reading.lineAlreadyRead != 0 || g_settings.alreadyReadSkip != 0; }

} // namespace

int readingSetAuto(int mode)
{
    bool visible = g_messageWindow.visible != 0;
    switch (mode) {
    case 0:
        return stopByCommand();
    case 1:
        if (!visible)
            return 0;
        g_reading.modeEvent = g_reading.skipMode * 32 + 2;
        g_reading.autoMode = 1;
        g_reading.skipMode = 0;
        g_reading.userSkip = 0;
        clearAutoSkipStarted();
        return g_reading.modeEvent;
    case 2:
        if (!visible)
            return 1;
        g_reading.skipMode = 0;
        g_reading.userSkip = 0;
        clearAutoSkipStarted();
        g_reading.modeEvent = g_reading.autoMode ? 17 : 2;
        g_reading.autoMode = !g_reading.autoMode;
        return 1;
    default:
        return 0;
    }
}

int readingSetSkip(int mode)
{
    bool visible = g_messageWindow.visible != 0;
    switch (mode) {
    case 0:
        return stopByCommand();
    case 1:
        if (!visible || !skipAllowed())
            return 0;
        g_reading.modeEvent = g_reading.autoMode * 16 + 3;
        g_reading.skipMode = 1;
        g_reading.userSkip = 1;
        g_reading.autoMode = 0;
        return g_reading.modeEvent;
    case 2:
        if (visible && !g_reading.skipMode && skipAllowed()) {
            g_reading.skipMode = 1;
            g_reading.userSkip = 1;
            g_reading.autoMode = 0;
            g_reading.modeEvent = 3;
        } else if (visible && g_reading.skipMode) {
            g_reading.modeEvent = 33;
            g_reading.autoMode = 0;
            g_reading.skipMode = 0;
            g_reading.userSkip = 0;
            clearAutoSkipStarted();
        }
        return 1;
    default:
        return 0;
    }
}

int readingStopMode()
{
    bool selected = (g_reading.skipMode && g_settings.selectSkipMode) ||
                    (g_reading.autoMode && g_settings.selectAutoMode);
    if (selected && g_reading.modeEvent == 0)
        stopAll();
    if (g_control.fastForwardMode == 0)
        return 0;
    // The arrival commits and draws the stage, ends the jump and continues in slot 0 (with the
    // load_lb subroutine when the game has one); resume flag 2 runs that gosub before the
    // switch, as loading a save does.
    arriveFromFastForward();
    g_interp.resumeFlag = 2;
    return 1;
}

int readingMode()
{
    int targetSet = g_control.fastForwardScript != 0 ? 1 : 0;
    return g_reading.autoMode + 2 * g_reading.skipMode + 4 * g_reading.userSkip + 8 * targetSet +
           16 * g_control.fastForwardMode;
}

int readingSkip() { return g_reading.userSkip * 2 + g_reading.skipMode; }

bool readingRightClickStop()
{
    if (!(g_reading.autoMode || g_reading.skipMode) || g_reading.modeEvent != 0)
        return false;
    stopAll();
    return true;
}

int readingTakeModeEvent()
{
    int event = g_reading.modeEvent;
    g_reading.modeEvent = 0;
    return event;
}

bool readingSkipping() { return g_reading.skipMode != 0 || g_control.fastForwardMode != 0; }

bool readingAutoAdvanceDue()
{
    g_reading.autoPollParity ^= 1;
    if (!g_reading.autoPollParity || !g_reading.autoMode || g_messageWindow.autoDeadline == 0)
        return false;
    if (static_cast<int32_t>(g_platform.ticks() - g_messageWindow.autoDeadline) <= 0)
        return false;
    g_reading.userSkip = 0;
    return true;
}

void readingUnreadText()
{
    if (!g_reading.skipMode)
        return;
    if (g_settings.alreadyReadAutoSkip & 2) {
        g_settings.alreadyReadAutoSkip = 1;
    } else if (g_settings.alreadyReadSkip != 0) {
        return; // the player lets skip mode run on unread text
    }
    g_reading.modeEvent = 33;
    g_reading.skipMode = 0;
    g_reading.userSkip = 0;
}

void readingReadText()
{
    if (g_reading.skipMode || g_reading.autoMode || g_settings.alreadyReadAutoSkip == 0)
        return;
    g_reading.skipMode = 1;
    g_reading.modeEvent = 3;
    g_settings.alreadyReadAutoSkip = 3;
}

void readingJumpStarts()
{
    g_reading.autoMode = 0;
    g_reading.skipMode = 0;
    g_reading.userSkip = 0;
    clearAutoSkipStarted();
}

void readingJumpEnds()
{
    g_reading.userSkip = 0;
    g_reading.skipMode = 0;
    g_reading.modeEvent = kModeEventJumpEnded;
    clearAutoSkipStarted();
}
