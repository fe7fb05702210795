#include "shell/event_wait.h"

#include "base/codepage.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/interpreter.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "stage/buttons.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"

#include <deque>

namespace {

constexpr uint32_t kPowerSaverPeriodMs = 30000;
constexpr size_t kMaxDropPath = 260;

int noModeEvent() { return 0; }
bool noModes() { return false; }

const ReadingModeHooks kNeutralHooks = {noModeEvent, noModes, noModes, noModes};

} // namespace

ReadingModeHooks g_readingModeHooks = kNeutralHooks;
int g_buttonPosition = 0;

namespace {

struct ShellEvent {
    int code;
    std::string textSjis;
};

struct PollState {
    int pressed = -1;                     // the focus when the left button went down
    int wheelSum = 0;                     // accumulated wheel delta
    int lastX = -100000, lastY = -100000; // cursor (stage) at the previous poll
    uint32_t lastMoveMs = 0;
    bool cursorHidden = false;
    uint32_t lastNudgeMs = 0;
    bool ctrlAdvance = false; // Ctrl went down in pass-through mode
};

PollState s_poll;
Tooltip s_tooltip;
std::deque<ShellEvent> s_shellEvents;

EventTriple triple(int a, int b, int c)
{
    EventTriple t;
    t.a = a;
    t.b = b;
    t.c = c;
    return t;
}

// Shows the button's tooltip (drawn over the picture with the next frame, which is requested).
void placeTooltip(int button)
{
    const ButtonRecord *b = buttonRecord(button);
    eventWaitClearTooltip();
    if (!b || !b->tooltip[0])
        return;
    stageRequestRedraw();
    s_tooltip.textSjis = b->tooltip;
    s_tooltip.button = button;
    s_tooltip.left = b->left;
    s_tooltip.top = b->top;
    s_tooltip.right = b->right;
    s_tooltip.bottom = b->bottom;
    displayStageToClient(s_tooltip.left, s_tooltip.top);
    displayStageToClient(s_tooltip.right, s_tooltip.bottom);
}

// Hides the cursor after CursorClear ms without movement and shows it again when it moves.
void updateCursorVisibility(int x, int y)
{
    uint32_t now = g_platform.ticks();
    if (x != s_poll.lastX || y != s_poll.lastY) {
        s_poll.lastX = x;
        s_poll.lastY = y;
        s_poll.lastMoveMs = now;
        if (s_poll.cursorHidden && g_platform.cursorShow)
            g_platform.cursorShow(true);
        s_poll.cursorHidden = false;
    } else if (!s_poll.cursorHidden && now - s_poll.lastMoveMs > uint32_t(g_settings.cursorClear)) {
        if (g_platform.cursorShow)
            g_platform.cursorShow(false);
        s_poll.cursorHidden = true;
    }
}

// Step 2: hover. True (with `out`) when the focus changed.
bool hover(EventTriple &out)
{
    int x = 0, y = 0;
    eventWaitCursorPos(x, y);
    if (g_settings.cursorClear != 0)
        updateCursorVisibility(x, y);
    if (displayEdgeScroll())
        stageRequestRedraw();
    int focus = buttonFocus();
    int hit = buttonHitTest(x, y, g_stageHooks.windowVisible());
    if (hit >= 0 && hit == focus)
        return false;
    if (focus >= 0) {
        // Leaving first; the button under the cursor is entered by the next poll.
        out = triple(focus, 0, 0);
        buttonSetFocus(-1);
        eventWaitClearTooltip();
        return true;
    }
    if (hit < 0)
        return false;
    placeTooltip(hit);
    buttonSetFocus(hit);
    out = triple(hit, 0, 1);
    return true;
}

int arrowPassBit(int vk)
{
    switch (vk) {
    case kVkUp:
        return kPassUp;
    case kVkDown:
        return kPassDown;
    case kVkLeft:
        return kPassLeft;
    default:
        return kPassRight;
    }
}

// An arrow key while buttons exist: passed through to the script or moving the focus.
bool arrowKey(int vk, EventTriple &out)
{
    int focus = buttonFocus();
    const ButtonRecord *f = buttonRecord(focus);
    if (f && (f->arrowPass & arrowPassBit(vk))) {
        out = triple(focus, vk, 2);
        return true;
    }
    int x = 0, y = 0;
    eventWaitCursorPos(x, y);
    int next = buttonNavigate(vk, x, y, g_display.logicalWidth, g_display.logicalHeight);
    const ButtonRecord *b = buttonRecord(next);
    if (!b)
        return false;
    windowSetCursorPos(b->centerX, b->centerY,
                       g_settings.cursorMove > 0 ? g_settings.cursorMove : 0);
    buttonSetFocus(next);
    placeTooltip(next);
    out = triple(next, vk, 0);
    return true;
}

bool keyEvent(const PlatformEvent &e, int flags, EventTriple &out)
{
    int focus = buttonFocus();
    bool down = e.kind == EventKind::KeyDown;
    if (e.system && e.vk != kVkF10)
        return false; // the window's own keys (Alt combinations)
    if (e.vk == kVkReturn) {
        out = triple(focus, focus < 0 ? 13 : 1, down ? 2 : 3);
        if (!down)
            buttonSetFocus(-1);
        return true;
    }
    if (e.vk == kVkControl && (flags & kPollPassThrough)) {
        if (down && g_window.active) {
            s_poll.ctrlAdvance = true;
            out = triple(-1, 1, 3);
            return true;
        }
        if (!down)
            s_poll.ctrlAdvance = false;
    }
    bool arrow = e.vk >= kVkLeft && e.vk <= kVkDown;
    if (down && arrow && buttonsExist() && !windowCursorMoving() &&
        g_stageHooks.windowVisible() != 2)
        return arrowKey(e.vk, out);
    out = triple(focus, e.vk, down ? 2 : 3);
    return true;
}

bool mouseButton(const PlatformEvent &e, int flags, EventTriple &out)
{
    int focus = buttonFocus();
    bool down = e.kind == EventKind::MouseDown;
    switch (e.button) {
    case kMouseLeft:
        if (down) {
            s_poll.pressed = focus;
            out = triple(focus, 1, 2);
            return true;
        }
        if (focus != s_poll.pressed)
            return false; // released somewhere else than where it was pressed
        s_poll.pressed = -1;
        out = triple(focus, 1, 3);
        buttonSetFocus(-1);
        return true;
    case kMouseRight:
        if (down) {
            out = triple(-1, 2, 2);
            return true;
        }
        if (g_readingModeHooks.rightClickEndsModes())
            return false; // the mode event follows with the next poll
        out = triple(-1, 2, 3);
        return true;
    case kMouseMiddle:
        if (down && (flags & kPollPassThrough))
            out = triple(-1, 1, 3);
        else
            out = triple(focus, 4, down ? 2 : 3);
        return true;
    default:
        return false;
    }
}

bool wheel(const PlatformEvent &e, EventTriple &out)
{
    s_poll.wheelSum += e.wheel;
    int threshold = g_window.wheelStep;
    if (threshold <= 0)
        return false;
    if (s_poll.wheelSum >= threshold) {
        s_poll.wheelSum = 0;
        out = triple(buttonFocus(), 0, 5);
        return true;
    }
    if (s_poll.wheelSum <= -threshold) {
        s_poll.wheelSum = 0;
        out = triple(buttonFocus(), 0, 4);
        return true;
    }
    return false;
}

// Step 5: what one message means to the script. False: nothing.
bool fromMessage(const PlatformEvent &e, int flags, EventTriple &out)
{
    switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp:
        return keyEvent(e, flags, out);
    case EventKind::MouseDown:
    case EventKind::MouseUp:
        return mouseButton(e, flags, out);
    case EventKind::Wheel:
        return wheel(e, out);
    case EventKind::MouseMove:
        // The cursor's new place is tested at once, so that what the move did (enter or leave)
        // is this poll's answer and a click right after it is the next poll's.
        return g_window.active && !windowCursorMoving() && hover(out);
    case EventKind::Drop:
        out = triple(259, 259, 259);
        if (flags & kPollDrops) {
            out.pathSjis = utf8ToSjis(e.path);
            if (out.pathSjis.size() > kMaxDropPath)
                out.pathSjis.resize(kMaxDropPath);
            out.hasPath = true;
        }
        return true;
    default:
        return false;
    }
}

// Step 6: states that changed since the last poll, in their order of precedence.
EventTriple fromStates(int flags)
{
    if (!s_shellEvents.empty()) {
        EventTriple t = triple(263, s_shellEvents.front().code, 0);
        t.pathSjis = s_shellEvents.front().textSjis;
        t.hasPath = true;
        s_shellEvents.pop_front();
        return t;
    }
    if (g_window.minimizedChanged) {
        g_window.minimizedChanged = false;
        return triple(261, 261, g_window.minimized ? 1 : 0);
    }
    if (g_aspectChanges > 0) {
        g_aspectChanges = 0;
        return triple(262, 262, g_settings.screenAspect);
    }
    if (g_readingModeHooks.skipping())
        return triple(-1, 1, 3);
    if (g_fullScreenChanges > 0) {
        g_fullScreenChanges = 0;
        return triple(258, 258, g_settings.fullScreen ? 1 : 0);
    }
    if ((flags & kPollPassThrough) && g_window.active && g_platform.keyHeld &&
        g_platform.keyHeld(kVkMButton))
        return triple(-1, 1, 3);
    if (g_window.closeRequest) {
        int request = g_window.closeRequest;
        g_window.closeRequest = 0;
        return triple(264, 264, request);
    }
    if (g_readingModeHooks.autoAdvanceDue())
        return triple(260, 260, 3);
    return triple(256, 256, 256);
}

// Step 1: while the window is inactive and the game pauses in the background, only the
// window's own messages are handled. False: the game must end.
bool waitWhileInactive()
{
    while (g_window.created && !g_window.active && (g_settings.systemActive & 1)) {
        PlatformEvent e;
        MessageResult r = windowTakeMessage(e);
        if (r == MessageResult::Quit || g_window.quit || interpreterDeadlinePassed())
            return false;
        if (g_window.closeRequest)
            return true; // the player wants out: let the script hear it
        g_platform.sleep(1);
    }
    return true;
}

} // namespace

void eventWaitInit()
{
    s_poll = PollState{};
    s_tooltip = Tooltip{};
    s_shellEvents.clear();
    g_readingModeHooks = kNeutralHooks;
    g_buttonPosition = 0;
}

void eventWaitReset() { eventWaitInit(); }

void eventWaitShutdown()
{
    eventWaitInit();
    s_shellEvents.shrink_to_fit();
}

EventTriple eventWaitPoll(int flags)
{
    if (!waitWhileInactive())
        return triple(256, 256, 256);
    EventTriple out;
    if (g_window.active && !windowCursorMoving() && hover(out))
        return out;
    if (g_settings.powerSaver && g_platform.keepAwake &&
        g_platform.ticks() - s_poll.lastNudgeMs >= kPowerSaverPeriodMs) {
        s_poll.lastNudgeMs = g_platform.ticks();
        g_platform.keepAwake();
    }
    if (int d = g_readingModeHooks.takeModeEvent())
        return triple(257, d >> 4, (d & 7) - 1);
    PlatformEvent e;
    MessageResult r = windowTakeMessage(e);
    if (r == MessageResult::Quit)
        return triple(256, 256, 256);
    if (r == MessageResult::Event && fromMessage(e, flags, out))
        return out;
    return fromStates(flags);
}

void eventWaitPostShellEvent(int code, const std::string &textSjis)
{
    s_shellEvents.push_back({code, textSjis});
}

const Tooltip &eventWaitTooltip() { return s_tooltip; }

void eventWaitClearTooltip()
{
    if (!s_tooltip.textSjis.empty())
        stageRequestRedraw();
    s_tooltip = Tooltip{};
}

void eventWaitCursorPos(int &x, int &y)
{
    x = y = 0;
    if (g_platform.cursorGetPos)
        g_platform.cursorGetPos(x, y);
    displayClientToStage(x, y);
}
