#pragma once
// Message boxes drawn inside the game window (confirm, inform, error reports): once the window
// and the renderer exist they replace the system's boxes, which need a second toolkit and, on
// an X server without core fonts, show nothing at all. A box is modal: the picture stays, the
// box is drawn over it with the window's own font, and the mouse or the keyboard answers it
// (Enter: the first button, Esc or the close button: the last, Left/Right/Tab: move, Y/N).
// Where no box can be drawn (no window yet, no font, a report from inside a frame) the message
// goes to standard error with the answer given.

#include "platform/platform.h"

struct DrawList;

// Puts the in-window box in place of g_platform.messageBox (not headless), and back.
void windowBoxInstall();
void windowBoxUninstall();
// True while a box waits for its answer.
bool windowBoxIsOpen();
// Draws the open box, if any, into the overlay.
void windowBoxDraw(DrawList &out, int winW, int winH);
