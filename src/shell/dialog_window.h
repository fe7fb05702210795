#pragma once
// Small dialogs made of the usual controls (group boxes, radio buttons, check boxes, push
// buttons, static texts and a one-column list), drawn by the renderer inside the game window
// and operated with the mouse and the keyboard: the start-up settings and the settings
// inheritance. While one runs the window takes the dialog's title and size, its picture is the
// dialog and nothing else reaches the game.
//
// Keyboard: Tab / Shift+Tab and the arrow keys move the focus between the enabled controls
// (Up/Down inside a list move its selection), Space or Enter operates the focused control,
// Esc closes the dialog like its close box. Texts are Shift_JIS.
//
// Controls are placed in dialog units; the dialog is drawn at kDialogScale pixels per unit,
// so that the window's 16-pixel font has the room the dialog's 12-unit texts had.

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct DrawList;

constexpr int kDialogScaleNum = 5, kDialogScaleDen = 4; // 1.25 pixels per unit

enum class ControlKind : uint8_t { Group, Radio, Check, Button, Static, List };

struct DialogControl {
    ControlKind kind = ControlKind::Static;
    std::string textSjis;           // Static: lines separated by '\n'
    int x = 0, y = 0, w = 0, h = 0; // dialog units, relative to the client area
    bool enabled = true;
    // Radio: checked when *binding == value, clicking stores value. Check: checked when
    // *binding == 1, clicking stores 1 or 0.
    int32_t *binding = nullptr;
    int32_t value = 0;
    int action = 0; // reported to the owner when the control is operated (0: none)
};

struct DialogWindow {
    std::string titleSjis;
    int width = 0, height = 0; // client size in units
    std::vector<DialogControl> controls;
    std::vector<std::string> rowsSjis; // the list's rows
    int selectedRow = -1;              // -1: none
    int focus = -1;                    // index into controls
    int pressed = -1;                  // button held down by the mouse
    bool done = false;
    bool closed = false; // the close box or Esc
    // Set by the owner's action handler.
    int lastAction = 0;
};

// What happened to a dialog by one event.
enum class DialogEvent { None, Redraw, Action, Close };

// Applies one window event to the dialog (window pixels; the dialog drawn at originX/originY).
// Radios and check boxes store their values; an operated control with an action makes the
// result Action with d.lastAction set; Esc and the close request give Close.
DialogEvent dialogHandleEvent(DialogWindow &d, const PlatformEvent &e, int originX, int originY);
// Moves the focus to the next (step 1) or previous (step -1) enabled control that can take it.
void dialogMoveFocus(DialogWindow &d, int step);
// The control under a window position, or -1.
int dialogControlAt(const DialogWindow &d, int x, int y, int originX, int originY);
// The list row under a window position, or -1.
int dialogRowAt(const DialogWindow &d, int x, int y, int originX, int originY);
// Whether the control shows a check mark.
bool dialogChecked(const DialogControl &c);

// Draws the dialog into the overlay (window pixels).
void dialogDraw(const DialogWindow &d, DrawList &out, int winW, int winH);
// Where the dialog's top-left corner lies in a window of that size (centred, never negative).
void dialogOrigin(const DialogWindow &d, int winW, int winH, int &x, int &y);
int dialogPixels(int units);

// Runs the dialog's message loop in the game window: the window takes the dialog's title and
// size and is shown, a renderer is made if none exists, frames are drawn when something
// changed. onAction is called for every Action (it may set d.done); a Close event calls it
// with action 0 after setting d.closed. Returns when d.done is set, the quit flag is set or a
// quit message arrives (false for the last two). While input is replayed, only replayed events
// operate the dialog; once the replay has none left, `answer` is called (headless runs) and
// must set d.done.
using DialogActionFn = void (*)(DialogWindow &d, int action);
using DialogAnswerFn = void (*)(DialogWindow &d);
bool dialogRun(DialogWindow &d, DialogActionFn onAction, DialogAnswerFn answer);
// The dialog being run (null when none): the screenshot of a run that ends inside one shows it.
const DialogWindow *dialogActive();
// True from the end of a dialog until the game's own renderer takes the window
// (dialogForgetLastPicture): the window still shows the dialog.
bool dialogWasLastPicture();
void dialogForgetLastPicture();
