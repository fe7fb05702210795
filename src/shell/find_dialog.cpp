// The find dialog: its state, the keys and clicks that operate it, and its picture.

#include "shell/find_dialog.h"

#include "base/codepage.h"
#include "shell/event_wait.h"
#include "shell/shell_messages.h"
#include "shell/window_box.h"
#include "shell/window_menu.h"
#include "stage/stage_frame.h"

#include <algorithm>

namespace {

constexpr size_t kMaxTextBytes = 79; // the 80-byte search buffer holds a terminating zero
// Dialog size in window pixels. corner() centres the dialog horizontally and puts its top kTop
// pixels down, or higher when the window is too short.
constexpr int kWidth = 380;
constexpr int kHeight = 144;
constexpr int kTop = 40; // below the menu bar
// Bits of the shell-event code that search() posts. Find-next is always set; down and match case
// are added when chosen. For example, down without match case gives 8 | 1 = 9.
constexpr int kCodeDown = 1, kCodeMatchCase = 4, kCodeFindNext = 8;

// Control rectangles relative to the dialog's corner: field, match case, direction (the two
// choices together), find next, cancel.
struct Box {
    int x, y, w, h;
};
// findDialogRect indexes this by FindControl value, so the entries must keep the enum's order from
// Field to Cancel.
constexpr Box kControls[] = {
    {12, 52, 250, 24}, {12, 86, 250, 18}, {12, 110, 200, 22}, {272, 52, 96, 26}, {272, 86, 96, 26},
};
// The two direction choices inside the Direction box. mouse() uses them to tell which one a click
// hit, and findDialogDraw uses them to draw the choices.
constexpr Box kUp = {60, 110, 70, 22};
constexpr Box kDown = {136, 110, 70, 22};

FindDialogView s_view;
int s_pressed = -2;         // the control the left button went down on (-2 none)
bool s_swallowUp[256] = {}; // key-ups of keys whose key-down the dialog took

void windowSize(int &w, int &h)
{
    // Without a client-size function the size stays 0 x 0. corner() then gives x = max(0, -190) =
    // 0 and y = max(0, min(40, -144)) = 0.
    w = h = 0;
    if (g_platform.windowGetClientSize)
        g_platform.windowGetClientSize(w, h);
}

void corner(int winW, int winH, int &x, int &y)
{
    // For example, an 800 x 600 window gives x = (800 - 380) / 2 = 210 and y = min(40, 456) = 40,
    // while a 160-pixel-high one gives y = min(40, 16) = 16.
    x = std::max(0, (winW - kWidth) / 2);
    y = std::max(0, std::min(kTop, winH - kHeight));
}

bool inside(int px, int py, int x, int y, int w, int h)
{
    // Right and bottom edges are excluded, so adjacent boxes never both claim a pixel.
    return px >= x && px < x + w && py >= y && py < y + h;
}

// The byte where the last character of a Shift_JIS text starts.
size_t lastCharStart(const std::string &s)
{
    size_t start = 0;
    // The scan goes forward from the start, because in Shift_JIS a trail byte can also be a lead
    // byte value and only a forward walk finds the boundaries. Empty text gives 0, and a lone lead
    // byte at the end counts as one character.
    for (size_t i = 0; i < s.size();) {
        start = i;
        i += isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    return start;
}

// Appends typed characters (UTF-8) as long as whole characters fit the buffer.
void type(const std::string &utf8)
{
    std::string sjis = utf8ToSjis(utf8);
    for (size_t i = 0; i < sjis.size();) {
        size_t n = isLeadByte(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
        // A byte below 0x20 is skipped on its own. A character that would pass 79 bytes is
        // dropped, but the loop goes on: with 78 bytes stored, a two-byte character (80 > 79) is
        // skipped, yet a later one-byte character still fits.
        if (static_cast<unsigned char>(sjis[i]) < 0x20)
            n = 1; // control characters are not text
        else if (s_view.textSjis.size() + n <= kMaxTextBytes)
            s_view.textSjis.append(sjis, i, n);
        i += n;
    }
}

void search()
{
    // Empty text posts nothing, which matches the grey Find next button.
    if (s_view.textSjis.empty())
        return;
    int code =
        kCodeFindNext | (s_view.down ? kCodeDown : 0) | (s_view.matchCase ? kCodeMatchCase : 0);
    // The next polls report this as (263, code, 0) with the text.
    eventWaitPostShellEvent(code, s_view.textSjis);
}

// Space on a control, or a click on it.
void press(FindControl c)
{
    switch (c) {
    case FindControl::MatchCase:
        s_view.matchCase = !s_view.matchCase;
        break;
    case FindControl::Direction:
        s_view.down = !s_view.down;
        break;
    case FindControl::FindNext:
        search();
        break;
    case FindControl::Cancel:
        findDialogClose();
        break;
    case FindControl::Field:
        break;
    }
}

bool key(const PlatformEvent &e)
{
    int n = static_cast<int>(FindControl::Cancel) + 1;
    int focus = static_cast<int>(s_view.focus);
    switch (e.vk) {
    case kVkTab: {
        bool back = g_platform.keyHeld && g_platform.keyHeld(kVkShift);
        // Adding n - 1 modulo n steps backwards, so Shift+Tab on the first control wraps to (0 + n
        // - 1) % n, the last one, Cancel.
        s_view.focus = static_cast<FindControl>((focus + (back ? n - 1 : 1)) % n);
        break;
    }
    case kVkBack:
        if (s_view.focus == FindControl::Field && !s_view.textSjis.empty())
            s_view.textSjis.resize(lastCharStart(s_view.textSjis));
        break;
    case kVkEscape:
        findDialogClose();
        break;
    case kVkReturn:
        if (s_view.focus == FindControl::Cancel)
            findDialogClose();
        else
            search();
        break;
    case kVkSpace:
        if (s_view.focus != FindControl::Field)
            press(s_view.focus);
        break;
    case kVkUp:
    case kVkDown:
        if (s_view.focus == FindControl::Direction)
            s_view.down = e.vk == kVkDown;
        break;
    default:
        break;
    }
    // Every key-down that reaches here is taken, including keys with no meaning for the dialog, so
    // the game hears none of them.
    return true;
}

// The control under a window position (-1: the dialog's background, -2: outside).
int controlAt(int px, int py)
{
    int winW = 0, winH = 0;
    windowSize(winW, winH);
    int x = 0, y = 0, w = 0, h = 0;
    findDialogRect(-1, winW, winH, x, y, w, h);
    // -2 means a position outside the whole dialog; -1 means a point inside it that lies on no
    // control.
    if (!inside(px, py, x, y, w, h))
        return -2;
    for (int c = 0; c <= static_cast<int>(FindControl::Cancel); ++c) {
        findDialogRect(c, winW, winH, x, y, w, h);
        if (inside(px, py, x, y, w, h))
            return c;
    }
    return -1;
}

bool mouse(const PlatformEvent &e)
{
    int at = controlAt(e.x, e.y);
    if (e.kind == EventKind::MouseDown) {
        // A press outside the dialog belongs to the game. Any press inside is taken, but only the
        // left button records s_pressed and moves the focus.
        if (at == -2)
            return false;
        if (e.button == kMouseLeft) {
            s_pressed = at;
            if (at >= 0)
                s_view.focus = static_cast<FindControl>(at);
        }
        return true;
    }
    int pressed = s_pressed;
    // s_pressed is cleared on every release, so an old press never pairs with a later one.
    s_pressed = -2;
    if (e.button != kMouseLeft)
        return at != -2;
    if (pressed == -2)
        return false; // pressed outside: the game's release
    // A click acts only when press and release land on the same control. A press on the background
    // (-1) released anywhere inside does nothing but is still taken.
    if (pressed >= 0 && pressed == at) {
        if (at == static_cast<int>(FindControl::Direction)) {
            int winW = 0, winH = 0, x = 0, y = 0;
            windowSize(winW, winH);
            corner(winW, winH, x, y);
            // Inside Direction, the choice box that was hit decides the direction; a hit between
            // or beside the two boxes changes nothing.
            if (inside(e.x, e.y, x + kUp.x, y + kUp.y, kUp.w, kUp.h))
                s_view.down = false;
            else if (inside(e.x, e.y, x + kDown.x, y + kDown.y, kDown.w, kDown.h))
                s_view.down = true;
        } else {
            press(static_cast<FindControl>(at));
        }
    }
    return true;
}

bool handleNow(const PlatformEvent &e)
{
    switch (e.kind) {
    case EventKind::Text:
        type(e.text);
        return true;
    case EventKind::KeyDown:
        if (e.system)
            return false;
        // The key is marked before key() runs, so when Esc closes the dialog, the first check in
        // findDialogHandleEvent still swallows its release. vk & 255 keeps the index inside the
        // table.
        s_swallowUp[e.vk & 255] = true;
        return key(e);
    case EventKind::KeyUp:
        // A release whose key-down the dialog did not take goes on to the game.
        if (!s_swallowUp[e.vk & 255])
            return false;
        s_swallowUp[e.vk & 255] = false;
        return true;
    case EventKind::MouseDown:
    case EventKind::MouseUp:
        return mouse(e);
    default:
        return false;
    }
}

void drawFrame(DrawList &out, int winW, int winH, int x, int y, int w, int h, uint32_t argb)
{
    // Four one-pixel rectangles draw the outline: top, bottom, left, right.
    overlayRect(out, winW, winH, x, y, w, 1, argb);
    overlayRect(out, winW, winH, x, y + h - 1, w, 1, argb);
    overlayRect(out, winW, winH, x, y, 1, h, argb);
    overlayRect(out, winW, winH, x + w - 1, y, 1, h, argb);
}

// The field shows the end of a text too long for it.
std::string visibleTail(const std::string &textSjis, int width)
{
    std::string shown = textSjis;
    int tw = 0, th = 0;
    // Drops leading characters until the text fits. It also stops when overlayTextSize fails, and
    // then draws whatever is left.
    while (!shown.empty() && overlayTextSize(shown, tw, th) && tw > width) {
        // A lead byte takes its trail byte with it, so the cut never splits a character.
        size_t n = isLeadByte(static_cast<unsigned char>(shown[0])) && shown.size() > 1 ? 2 : 1;
        shown.erase(0, n);
    }
    return shown;
}

} // namespace

void findDialogOpen()
{
    // Text input is switched on only when the dialog goes from closed to open. Focus still returns
    // to the field every time this is called.
    if (!s_view.open && g_platform.textInput)
        g_platform.textInput(true);
    s_view.open = true;
    s_view.focus = FindControl::Field;
    s_pressed = -2;
    stageRequestRedraw();
}

void findDialogClose()
{
    // Closing a closed dialog does nothing, so findDialogReset can call this without checking
    // first.
    if (!s_view.open)
        return;
    s_view.open = false;
    s_pressed = -2;
    if (g_platform.textInput)
        g_platform.textInput(false);
    stageRequestRedraw();
}

bool findDialogIsOpen() { return s_view.open; }

const FindDialogView &findDialogView() { return s_view; }

bool findDialogHandleEvent(const PlatformEvent &e)
{
    // The release of the key that closed the dialog (Esc, Enter on Cancel) is the dialog's too.
    if (e.kind == EventKind::KeyUp && s_swallowUp[e.vk & 255]) {
        s_swallowUp[e.vk & 255] = false;
        return true;
    }
    // While the window box is open, or the dialog is closed, events go on to others.
    if (!s_view.open || windowBoxIsOpen())
        return false;
    // A copy of the view before handling, so any visible change can be detected afterwards.
    FindDialogView before = s_view;
    bool used = handleNow(e);
    if (before.open != s_view.open || before.textSjis != s_view.textSjis ||
        before.matchCase != s_view.matchCase || before.down != s_view.down ||
        before.focus != s_view.focus)
        stageRequestRedraw(); // a game waiting in a draw2 loop draws only when asked
    return used;
}

void findDialogRect(int control, int winW, int winH, int &x, int &y, int &w, int &h)
{
    corner(winW, winH, x, y);
    // A value outside the control range, -1 in the callers, gives the rectangle of the whole
    // dialog.
    if (control < 0 || control > static_cast<int>(FindControl::Cancel)) {
        w = kWidth;
        h = kHeight;
        return;
    }
    const Box &b = kControls[control];
    x += b.x;
    y += b.y;
    w = b.w;
    h = b.h;
}

void findDialogDraw(DrawList &out, int winW, int winH)
{
    // A window with no area draws nothing.
    if (!s_view.open || winW <= 0 || winH <= 0)
        return;
    int x = 0, y = 0, w = 0, h = 0, lw = 0, lh = 0;
    findDialogRect(-1, winW, winH, x, y, w, h);
    overlayRect(out, winW, winH, x, y, w, h, 0xF4282C34u);
    overlayRect(out, winW, winH, x, y, w, 24, 0xFF3A4A66u);
    drawFrame(out, winW, winH, x, y, w, h, 0xFF6A7A96u);
    overlayText(out, winW, winH, x + 10, y + 4, shell_msg::kFindTitle, 0xFFFFFF);
    overlayText(out, winW, winH, x + 12, y + 32, shell_msg::kFindWhat, 0xFFFFFF);
    auto focusRing = [&](FindControl c) {
        if (s_view.focus != c)
            return;
        int fx = 0, fy = 0, fw = 0, fh = 0;
        findDialogRect(static_cast<int>(c), winW, winH, fx, fy, fw, fh);
        drawFrame(out, winW, winH, fx - 2, fy - 2, fw + 4, fh + 4, 0xFF7FB2F0u);
    };
    // The field, with a caret after the text while it has the focus.
    findDialogRect(static_cast<int>(FindControl::Field), winW, winH, x, y, w, h);
    overlayRect(out, winW, winH, x, y, w, h, 0xFFFFFFFFu);
    std::string shown = visibleTail(s_view.textSjis, w - 10);
    int tw = 0;
    // For empty text tw stays 0, so the caret sits at x + 5 near the field's left edge; otherwise
    // it follows the width of the drawn text.
    if (!shown.empty() && overlayTextSize(shown, tw, lh))
        overlayText(out, winW, winH, x + 4, y + (h - lh) / 2, shown, 0x000000);
    if (s_view.focus == FindControl::Field)
        overlayRect(out, winW, winH, x + 5 + tw, y + 4, 1, h - 8, 0xFF000000u);
    focusRing(FindControl::Field);
    // Match case: a check box.
    findDialogRect(static_cast<int>(FindControl::MatchCase), winW, winH, x, y, w, h);
    overlayRect(out, winW, winH, x, y + 2, 14, 14, 0xFFFFFFFFu);
    if (s_view.matchCase)
        overlayRect(out, winW, winH, x + 3, y + 5, 8, 8, 0xFF202020u);
    overlayText(out, winW, winH, x + 20, y, shell_msg::kMatchCase, 0xFFFFFF);
    focusRing(FindControl::MatchCase);
    // Direction: two round choices, drawn square.
    findDialogRect(static_cast<int>(FindControl::Direction), winW, winH, x, y, w, h);
    overlayText(out, winW, winH, x, y + 2, shell_msg::kDirection, 0x9FC4F0);
    int cx = 0, cy = 0;
    corner(winW, winH, cx, cy);
    for (const Box *b : {&kUp, &kDown}) {
        // A choice is filled when it matches s_view.down: kDown when down is set, kUp otherwise.
        bool chosen = (b == &kDown) == s_view.down;
        overlayRect(out, winW, winH, cx + b->x, cy + b->y + 5, 12, 12, 0xFFFFFFFFu);
        if (chosen)
            overlayRect(out, winW, winH, cx + b->x + 3, cy + b->y + 8, 6, 6, 0xFF202020u);
        overlayText(out, winW, winH, cx + b->x + 16, cy + b->y + 2,
                    b == &kDown ? shell_msg::kDown : shell_msg::kUp, 0xFFFFFF);
    }
    focusRing(FindControl::Direction);
    // The two buttons; Find next is grey while there is nothing to search for.
    for (FindControl c : {FindControl::FindNext, FindControl::Cancel}) {
        findDialogRect(static_cast<int>(c), winW, winH, x, y, w, h);
        // Cancel is always enabled.
        bool enabled = c == FindControl::Cancel || !s_view.textSjis.empty();
        overlayRect(out, winW, winH, x, y, w, h, s_view.focus == c ? 0xFF3A6EA5u : 0xFF4A505Cu);
        const char *label = c == FindControl::Cancel ? shell_msg::kCancel : shell_msg::kFindNext;
        overlayTextSize(label, lw, lh);
        overlayText(out, winW, winH, x + (w - lw) / 2, y + (h - lh) / 2, label,
                    enabled ? 0xFFFFFF : 0x8890A0);
    }
}

void findDialogReset()
{
    // Closing first switches text input off if the dialog was open; then every field and every
    // swallowed key-up mark is restored.
    findDialogClose();
    s_view = FindDialogView{};
    s_pressed = -2;
    for (bool &b : s_swallowUp)
        b = false;
}
