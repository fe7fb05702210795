#pragma once
// The button table: 255 records that turn sprites (or bare rectangles) into buttons, the
// sprite-to-button map that orders hover tests, the focus, hit testing with an optional alpha
// threshold on the sprite's own pixels, and keyboard navigation between buttons. Coordinates
// are stage (script) coordinates; rectangles exclude their right and bottom edges.
//
// The event waits (in the shell) drive this table; it never touches the window itself.

#include <string>
#include <utility>
#include <vector>

constexpr int kButtonCount = 255;

struct ButtonRecord {
    int number;
    int alphaThreshold; // 0: the rectangle alone decides a hit
    int arrowPass; // arrow keys reported instead of moving the focus: 1 up 2 down 4 left 8 right
    int extra;     // stored only
    int sprite;    // -1: a rectangle-only button
    int left, top, right, bottom;
    int centerX, centerY; // where keyboard navigation puts the cursor
    char tooltip[256];    // Shift_JIS; empty: none
};

// Arrow pass-through bits of ButtonRecord::arrowPass.
enum : int { kPassUp = 1, kPassDown = 2, kPassLeft = 4, kPassRight = 8 };

void buttonsInit();
void buttonsReset(); // every record and the map cleared, no focus (as at start)
void buttonsShutdown();

// nullptr outside 0..254.
ButtonRecord *buttonRecord(int number);

// setBtn: links the button to sprite n (flags: threshold, pass-through bits, extra). False
// (nothing registered) when the sprite has no instance; the caller reports.
[[nodiscard]] bool buttonSet(int number, int sprite, int flags);
// setBtnRect: a rectangle-only button (keyboard navigation only).
void buttonSetRect(int number, int left, int right, int top, int bottom);
// setBtnTool: false when the button's sprite has no map entry.
[[nodiscard]] bool buttonSetTooltip(int number, const std::string &textSjis);
// getBtn: the linked sprite, or -1 when there is none or it is gone or going.
int buttonSprite(int number);
// eraseBtn: the sprite's button loses its sprite and map entry; the sprite's tracks end.
void buttonErase(int sprite);
// clearBtn: every record, the map and the focus.
void buttonClearAll();

// The map, ascending sprite number (rectangle-only buttons under -1): (sprite, button).
const std::vector<std::pair<int, int>> &buttonMap();
bool buttonsExist();

// The sprite moved (sp_x and kin): its button's rectangle is computed again.
void buttonSpriteMoved(int sprite);
// The sprite is being deleted: its map entry goes, the record stays.
void buttonSpriteDeleted(int sprite);

// Focus (the hovered or keyboard-selected button), -1 none.
int buttonFocus();
void buttonSetFocus(int number);

// Hover test at a stage point: the first sprite button in map order whose rectangle holds the
// point and whose pixel there is opaque enough. windowVisible: bit 0 of the window-visible
// state (buttons on sprites with flag bit 0 are skipped while it is clear). -1: none.
int buttonHitTest(int x, int y, int windowVisible);

// Keyboard navigation from the focus (or from a box around the cursor when there is none) in
// the direction of an arrow virtual-key code (37-40), within a stage of the given size.
// Returns the chosen button or -1.
int buttonNavigate(int arrowVk, int cursorX, int cursorY, int stageWidth, int stageHeight);
