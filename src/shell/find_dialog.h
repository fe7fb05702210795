#pragma once
// The find dialog that findText opens, drawn by the renderer over the picture like the screen
// menu. It is modeless: the game keeps running and polling while it is open. Every search
// ("次を検索", or Enter) reaches the event waits as the shell event (263, code, 0) with the
// searched text in argument 4 (Shift_JIS, at most 79 bytes: the dialog's 80-byte buffer), where
// code = 8 (find next) | 1 when searching downward | 4 when upper and lower case must match.
// Searching needs text: with an empty field nothing is reported.
//
// While it is open the dialog takes the keyboard: typed characters go into the field,
// Backspace deletes the last character, Tab and Shift+Tab move between the controls, Space
// toggles or presses the focused control, Up and Down choose the direction while it has the
// focus, Enter searches (or cancels when Cancel has the focus), Esc closes. Alt combinations
// stay with the window (menu, full screen). The mouse works on the controls; presses outside
// the dialog reach the game as usual.

#include "platform/platform.h"

#include <string>

struct DrawList;

// The controls in the order Tab visits them.
enum class FindControl : int { Field, MatchCase, Direction, FindNext, Cancel };

// What the dialog shows, and where (window pixels; computed from the window size).
struct FindDialogView {
    bool open = false;
    std::string textSjis;
    bool matchCase = false;
    bool down = true;
    FindControl focus = FindControl::Field;
};

// Opens the dialog (an open one keeps its text and gets the focus on the field again).
void findDialogOpen();
void findDialogClose();
bool findDialogIsOpen();
const FindDialogView &findDialogView();

// Offers a window message to the open dialog. True when the dialog used it (the event waits
// then report nothing for it).
bool findDialogHandleEvent(const PlatformEvent &event);

// Where a control lies in a window of winW x winH pixels: x, y, w, h. The dialog itself is
// control -1.
void findDialogRect(int control, int winW, int winH, int &x, int &y, int &w, int &h);

// Draws the open dialog into the overlay.
void findDialogDraw(DrawList &out, int winW, int winH);

void findDialogReset();
