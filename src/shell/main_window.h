#pragma once
// The main window and its message handling: creation, the window procedure (close requests,
// activation, size states, the Alt+Enter and menu keys), the two pumping operations every
// waiting command relies on, the custom cursor and its mover, and the wallpaper around the
// picture in full-screen modes 2 and 3. Texts are Shift_JIS unless the name says otherwise.

#include "platform/platform.h"

#include <cstdint>
#include <string>

struct WindowState {
    std::string titleSjis = "Script Engine";
    bool created = false;
    bool active = false;
    int closeRequest = 0; // 0 none, 1 asked to close, 2 asked to close while minimised
    bool quit = false;    // the application must end
    bool findRequest = false;
    int wheelStep = 40;            // 120 / the system's wheel scroll lines (3)
    int menuShown = 0;             // 0 hidden, 1 shown by the mouse, 2 by the Alt key
    bool minimizedChanged = false; // the minimised state changed since the event wait looked
    bool minimized = false;
    std::string cursorFileSjis;
    std::string wallPaperSjis;
};

extern WindowState g_window;

// Connections to modules this one drives (null = skipped).
struct WindowHooks {
    // Key-up of Shift or Tab while the reading-mode keys are enabled (the message window).
    void (*readingKeyUp)(int vk);
    // Draws one frame: renderFrame(mode, a, b, c) plus anything the caller's module adds.
    bool (*drawFrame)(int mode, int a, int b, int c);
    // The renderer is about to be used by a paint or a mode change (draw the current frame).
    void (*paint)();
};
extern WindowHooks g_windowHooks;

void windowReset();

// Creates the main window (hidden; the display mode shows it) with the current title as its
// class name. Fails when another copy of the same title runs (that copy is brought forward) or
// the system refuses; failures are reported and set the quit flag.
[[nodiscard]] bool windowCreateMain(int clientWidth, int clientHeight);
// setWindowText: the title of the window, or before it exists the title and class name of the
// window that will be created now.
void windowSetText(const std::string &textSjis);
void windowDestroyMain();
// Takes the game's single-instance channel (folder "" = the user's runtime folder). False when
// another copy of the same game (title and folder) runs: it was asked to come to the front and
// this copy should end. Raise requests of later copies are answered by every message pump.
[[nodiscard]] bool windowClaimInstance(const std::string &folder);

// Sets the quit flag: the interpreter ends after the current command.
void windowRequestQuit();

// One message: taken from the queue and handled by the window procedure.
enum class MessageResult {
    None,     // nothing was pending
    Event,    // an event for the caller to look at (the window procedure has run)
    Consumed, // the window used it (menu, window keys); callers report nothing for it
    Quit,     // a quit message: the quit flag is set
};
MessageResult windowTakeMessage(PlatformEvent &event);

// Removes and handles one pending message. False when the application must quit.
bool pumpMessages();
// The timed wait of transitions and timed commands: pumps messages and draws frames with
// (drawArgument, elapsed, duration, extra) until `duration` ms have passed, a close request is
// pending, the window is minimised, the quit flag is set, or (EffectCancel on) the player skips it
// with Enter, Ctrl, a left click or the wheel turned towards the player by one step.
void waitWithFrames(int drawArgument, uint32_t duration, int extra);

// ---- cursor ----
// setCursor: "" restores the arrow; ".cur"/".ani" files are read as cursor files; any other
// name is an image whose pixels (alpha below 128 transparent) become the cursor, hot spot 0,0.
// A file that cannot be used leaves the arrow (reported).
void windowSetCursor(const std::string &pathSjis);
// setCursorPos: moves the cursor to stage (script) coordinates, at once (speed 0) or over
// speed * distance / 8 ms (at least 2) along an ease-out curve. A move still running is
// finished first. Without `convert`, (x, y) are window client coordinates.
void windowSetCursorPos(int x, int y, int speed, bool convert = true);
// Advances a running cursor move; called by every pump.
void windowStepCursorMove();
bool windowCursorMoving();

// ---- wallpaper ----
void windowSetWallPaper(const std::string &pathSjis);
