#pragma once
// The display geometry: the logical size scripts use, the stage resolution, the window's client
// and outer size, the ten window-size presets, the five full-screen modes and their picture
// rectangles, aspect-keeping window sizing, the 16:9 / 4:3 switch, the frame interval from the
// refresh rate, and the mappings between window and stage coordinates. The settings it keeps
// (window size, full screen, filter, ...) live in g_settings.

#include "platform/platform.h"

#include <cstdint>
#include <vector>

struct DisplayPreset {
    int width = 0, height = 0;
    char label[16] = {}; // "%4dx%4d", with "(等倍)" when the width is the stage width
};

struct DisplayGeometry {
    int logicalWidth = 0, logicalHeight = 0; // Lw, Lh: the coordinates scripts use
    int baseWidth = 0;                       // the width images were authored for
    float stageScale = 1, altScale = 1;      // Resolution / Lw, Resolution / base width
    float baseRatio = 1, inverseBaseRatio = 1;
    int stageWidth = 0, stageHeight = 0; // W, H
    float halfLogicalWidth = 0, halfLogicalHeight = 0, halfStageWidth = 0, halfStageHeight = 0;
    float aspect = 1; // W / H
    int stagePixels = 0;
    int frameWidth = 0, frameHeight = 0; // outer size minus client size
    int outerWidth = 0, outerHeight = 0;
    PlatformRect monitor;
    PlatformRect source[5], dest[5]; // full-screen modes 1-4 (dest relative to the monitor)
    int fitWidth = 0, fitHeight = 0, coverWidth = 0, coverHeight = 0;
    int zoomLimitX = 0, zoomLimitY = 0; // MW - cover width, MH - cover height
    int maxClientWidth = 0, maxClientHeight = 0;
    DisplayPreset presets[10];
    bool aspectSwitching = true; // screen flag 8 not given
    int sizeState = 0;           // 0 normal, 1 minimised, 2 maximised, 4 restored from maximised
    int backBufferWidth = 0, backBufferHeight = 0;
    bool ready = false; // setupDisplay has run
};

extern DisplayGeometry g_display;

// Hooks to the modules the display reaches (null = skipped).
struct DisplayHooks {
    void (*transformsDirty)(); // the aspect switch: every sprite recomputes its transform
    void (*redraw)();          // draw a frame now (filter change, restored window)
};
extern DisplayHooks g_displayHooks;

// While set (a transition runs), the window / full-screen switch is ignored.
extern bool g_displayModeLocked;

void displayReset();

// Builds the presets for Lw x Lh (aspect switching allowed or not); may set ScreenAspect to 1.
void displayBuildPresets(int logicalWidth, int logicalHeight, bool aspectSwitching);

// The display step of `screen`: settings, scales, stage size, window size, monitor geometry and
// the "Src"/"Dest" lines of Information.txt. False when the run must end.
[[nodiscard]] bool setupDisplay(int logicalWidth, int logicalHeight, int baseWidth, int flags);
// Lw, Lh and the flag: presets, the 4:3 height, stage size, client size, monitor geometry.
void displaySizesStep(int logicalWidth, int logicalHeight, bool aspectSwitching);
// A zero argument keeps that dimension. Recomputes the presentation.
void setClientSize(int width, int height);
// Re-reads the monitor: rectangles of the full-screen modes, fit and cover sizes, the largest
// client size, and the frame interval from the refresh rate.
void refreshMonitorGeometry();
// Where the windowed form puts the window's outer top-left corner on a monitor: centred when
// placing is allowed and WindowPos is 0; a maximised window centred horizontally at the
// monitor's top; otherwise the kept position (ClientLeft, ClientTop) - unless no monitor of the
// desktop would show enough of the window's top edge to grab it (the position was saved on a
// monitor that is gone, say): the window is then centred on `monitor`.
struct WindowPlacement {
    PlatformRect monitor;
    std::vector<PlatformRect> desktop; // every monitor; empty: not known, nothing is checked
    int outerWidth = 0, outerHeight = 0;
    int windowPos = 0; // 0 centre, 1 keep the position
    int clientLeft = 0, clientTop = 0;
    bool placeFlag = true; // the caller allows centring
    bool maximized = false;
};
void displayPlaceWindow(const WindowPlacement &in, int &x, int &y);
// Puts the window into its full-screen or windowed form as FullScreen says.
void applyDisplayMode(bool resetFlag, bool placeFlag, bool styleFlag);
// The back buffer's size (W x H for "Driver" and Full1, the monitor otherwise); recomputes the
// presentation.
bool displayBackBufferStep(bool resetFlag);
// Hands the current display state to the renderer's presentation set-up.
void displayUpdatePresentation();
// Recomputes the outer frame from the window's style.
void displayFrameMetrics();

// ---- actions of the menu, the keys and the display commands ----
// fromPlayer: the menu or a key (counts as a full-screen change the event waits report).
void displaySetFullScreen(bool fullScreen, bool fromPlayer);
void displaySetAspect(int flag); // 1 = 4:3, 0 = 16:9
void displayToggleFixedSize();
void displaySelectPreset(int index); // 0-9
void displaySetWindowPos(int value); // 0 centre, 1 keep
void displayToggleTopmost();
void displaySetFullMode(int mode); // 0-4
void displaySetFilter(int filter); // 0-7
void displaySetVSync(int value);   // 0-2

// Counts the event waits report and reset (full-screen and aspect changes by the player).
extern int g_fullScreenChanges;
extern int g_aspectChanges;

// ---- window messages ----
// The player resized the window to a client size (cw, ch): keeps the aspect and the limits and
// returns the size the window must have (equal to the input when nothing changed). widthMoved
// / heightMoved say which edges the drag moved (both for a corner).
void displaySizingAdjust(int &cw, int &ch, bool widthMoved, bool heightMoved);
void displayOnResized(int cw, int ch);
void displayOnMoved(int x, int y);
void displayOnSizeState(EventKind kind); // Minimized, Maximized or Restored

// Full-screen mode 4: moves the picture when the cursor rests at a monitor edge. True when it
// moved (the caller requests a redraw).
bool displayEdgeScroll();

// ---- coordinates ----
// Window client position -> script coordinates (authored resolution), and back.
void displayClientToStage(int &x, int &y);
void displayStageToClient(int &x, int &y);
