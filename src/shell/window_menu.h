#pragma once
// The window's menu "画面" (screen mode, window size, position, topmost, full-screen mode,
// output filter, vertical sync, menu bar), drawn by the renderer over the picture, and the
// keyboard shortcuts that reach the same commands:
//
//   Alt+Enter        window / full screen          Alt+1 ... Alt+0  window size preset 1-10
//   Alt+F            next full-screen mode         Alt+I            next output filter
//   Alt+V            next vertical sync mode       Alt+T            always on top
//   Alt+P            centre / keep position        Alt+A            16:9 / 4:3 (when allowed)
//   Alt+L            fixed window size             Alt (alone)      open / close the menu
//
// In the open menu: Up/Down choose, Enter runs the item, Esc or Alt closes; the mouse works as
// usual. Moving the mouse to the top edge of the window shows the menu bar.

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct DrawList;

struct MenuEntry {
    int command = 0; // 0: a heading (not selectable)
    std::string labelSjis;
    bool checked = false;
};

// The menu as it stands now (rebuilt from the settings every time).
void menuBuild(std::vector<MenuEntry> &out);
// Runs a menu command: 1/2 window / full screen, 3/4 aspect, 10 fixed size, 11-20 presets,
// 30/31 position, 32 topmost, 40-44 full-screen mode, 50-57 filter, 60-62 vertical sync,
// 99 menu bar fixed, 101 menu bar shown (the system menu's items).
void menuCommand(int command);

// Offers an event to the menu and the shortcuts. True when they used it (the event waits then
// report nothing for it).
bool menuHandleEvent(const PlatformEvent &event);
bool menuOpen();
// Where entry `index` of the open menu lies in a window of winW x winH pixels.
void menuEntryRect(int index, int winW, int winH, int &x, int &y, int &w, int &h);
void menuClose();
// Installs the overlay that draws the menu (after the renderer exists).
void menuInstallOverlay();
void menuReset();

// Drawing helpers of the window's own controls (menu, tool tip, message boxes), in window
// pixels, with the menu's font. Texts are Shift_JIS.
void overlayRect(DrawList &out, int winW, int winH, int x, int y, int w, int h, uint32_t argb);
void overlayText(DrawList &out, int winW, int winH, int x, int y, const std::string &textSjis,
                 uint32_t rgb);
// The size the text takes; false when no font could be loaded (nothing can be drawn).
bool overlayTextSize(const std::string &textSjis, int &width, int &height);
