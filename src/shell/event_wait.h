#pragma once
// The event waits: one poll of the player's input and the window's state, turned into the event
// triple (a, b, c) scripts read (eventWait and its variants). A poll never blocks and never
// draws; it takes at most one window message. The button table it drives lives in the stage
// (stage/buttons.h). Texts are Shift_JIS.
//
// Triples, in the order a poll looks for them:
//   (button, 0, 0) left a button        (button, 0, 1) entered a button
//   (257, d >> 4, (d & 7) - 1)          a reading-mode change d of the message window
//   (focus, key, 2) / (focus, key, 3)   key down / up (Enter: 13 without focus, else 1)
//   (button, arrow, 0)                  an arrow key moved the focus to the button
//   (focus, 1, 2) / (focus, 1, 3)       left button down / up (up only over the pressed one)
//   (-1, 2, 2) / (-1, 2, 3)             right button down / up
//   (focus, 4, 2) / (focus, 4, 3)       middle button down / up
//   (focus, 0, 5) / (focus, 0, 4)       the wheel turned away from / towards the player
//   (259, 259, 259)                     a file was dropped (its path for the DD/PD variants)
//   (263, code, 0)                      a shell event (find request, ...) with its text
//   (261, 261, minimised ? 1 : 0)       the window was minimised or restored
//   (262, 262, aspect)                  the player changed the screen aspect
//   (-1, 1, 3)                          advance: skip or jump mode, Ctrl or the middle button
//                                       in pass-through mode
//   (258, 258, full screen ? 1 : 0)     the player switched window / full screen
//   (264, 264, 1 or 2)                  the player asked to close the window (2: minimised)
//   (260, 260, 3)                       the automatic advance of the message window is due
//   (256, 256, 256)                     nothing

#include <string>

struct EventTriple {
    int a = 256, b = 256, c = 256;
    std::string pathSjis; // a dropped file (only filled for the variants that want it)
    bool hasPath = false; // argument 4 is written
};

// Pass-through mode: a held Ctrl key or middle button reports the advance event.
enum : int { kPollPassThrough = 1, kPollDrops = 2 };

// What the poll reads from the message window's reading modes (auto, skip, jump). The message
// module installs them (after eventWaitReset, which restores the defaults); the defaults
// report nothing.
struct ReadingModeHooks {
    // The pending mode-change event (0 none); taking it clears it.
    int (*takeModeEvent)();
    // The right button was released: when auto or skip mode is on and no mode event is pending,
    // switches auto mode, skip mode and user skip off, stores the mode event
    // (skip * 2 + auto) * 16 + 1 for the next poll and returns true.
    bool (*rightClickEndsModes)();
    // Skip mode or jump mode is on.
    bool (*skipping)();
    // The automatic advance of the message window is due.
    bool (*autoAdvanceDue)();
};
extern ReadingModeHooks g_readingModeHooks;

void eventWaitInit();
void eventWaitReset(); // poll state, pending shell events and the hooks back to the start
void eventWaitShutdown();

// One poll (flags: kPollPassThrough, kPollDrops).
EventTriple eventWaitPoll(int flags);

// A shell event (a menu or dialog result such as a find request) for the next polls to report
// as (263, code, 0) with its text; kept in order.
void eventWaitPostShellEvent(int code, const std::string &textSjis);

// The tooltip the hover test placed: text and the button's rectangle in window pixels. Empty
// text: none shown.
struct Tooltip {
    std::string textSjis;
    int button = -1; // shown only while this button has the focus
    int left = 0, top = 0, right = 0, bottom = 0;
};
const Tooltip &eventWaitTooltip();
void eventWaitClearTooltip();

// Cursor position in script (stage) coordinates.
void eventWaitCursorPos(int &x, int &y);

// setPosition's value: stored, read by nothing.
extern int g_buttonPosition;
