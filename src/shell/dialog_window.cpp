// The in-window dialogs: controls, their drawing, mouse and keyboard, and the message loop.

#include "shell/dialog_window.h"

#include "base/codepage.h"
#include "base/report.h"
#include "render/render.h"
#include "runtime/interpreter.h"
#include "shell/main_window.h"
#include "shell/window_box.h"
#include "shell/window_menu.h"

#include <algorithm>

namespace {

// Both values pass through dialogPixels: 16 units are 20 pixels and 10 units are 12 (50 / 4
// truncated).
constexpr int kRowUnits = 16;  // list row height
constexpr int kMarkUnits = 10; // radio and check box square
// Frames are redrawn at least this often even without events; see dialogRun.
constexpr uint32_t kRedrawMs = 250;
constexpr uint32_t kFace = 0xFFECE9E2u;
constexpr uint32_t kShadow = 0xFF9A968Cu;
constexpr uint32_t kLight = 0xFFFFFFFFu;
constexpr uint32_t kFocus = 0xFF3A6EA5u;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0x9A968C;

// This is the dialog that drawOverlay paints. It is set only while dialogRun loops.
const DialogWindow *s_active = nullptr;
// This flag stays true after dialogRun returns, until dialogForgetLastPicture.
bool s_lastPicture = false;

// Groups and static texts never take focus, and neither does any disabled control.
bool takesFocus(const DialogControl &c)
{
    return c.enabled && (c.kind == ControlKind::Radio || c.kind == ControlKind::Check ||
                         c.kind == ControlKind::Button || c.kind == ControlKind::List);
}

// Operates control i as a click does.
DialogEvent operate(DialogWindow &d, int i)
{
    DialogControl &c = d.controls[i];
    if (!c.enabled)
        return DialogEvent::None;
    d.focus = i;
    if (c.kind == ControlKind::Radio && c.binding)
        *c.binding = c.value;
    else if (c.kind == ControlKind::Check && c.binding)
        *c.binding = *c.binding == 1 ? 0 : 1;
    else if (c.kind != ControlKind::Button)
        return DialogEvent::Redraw;
    if (c.action == 0)
        return DialogEvent::Redraw;
    d.lastAction = c.action;
    return DialogEvent::Action;
}

// Only the first List control is used for keyboard handling and row hit tests.
int listIndex(const DialogWindow &d)
{
    for (size_t i = 0; i < d.controls.size(); ++i)
        if (d.controls[i].kind == ControlKind::List)
            return static_cast<int>(i);
    return -1;
}

// Draws a one-pixel outline as four strips inside x .. x + w - 1.
void frameRect(DrawList &out, int winW, int winH, int x, int y, int w, int h, uint32_t argb)
{
    overlayRect(out, winW, winH, x, y, w, 1, argb);
    overlayRect(out, winW, winH, x, y + h - 1, w, 1, argb);
    overlayRect(out, winW, winH, x, y, 1, h, argb);
    overlayRect(out, winW, winH, x + w - 1, y, 1, h, argb);
}

// This is the renderer's overlay builder while a dialog runs. The window box is drawn after the
// dialog so it lies on top.
void drawOverlay(DrawList &out, int winW, int winH)
{
    if (s_active)
        dialogDraw(*s_active, out, winW, winH);
    windowBoxDraw(out, winW, winH); // a question asked from the dialog
}

} // namespace

// Integer scaling truncates: 12 units give 15 pixels, and 7 units give 8 (35 / 4).
int dialogPixels(int units) { return units * kDialogScaleNum / kDialogScaleDen; }

// A dialog larger than the window is pinned at 0 instead of going negative.
void dialogOrigin(const DialogWindow &d, int winW, int winH, int &x, int &y)
{
    x = std::max(0, (winW - dialogPixels(d.width)) / 2);
    y = std::max(0, (winH - dialogPixels(d.height)) / 2);
}

bool dialogChecked(const DialogControl &c)
{
    if (!c.binding)
        return false;
    if (c.kind == ControlKind::Radio)
        return *c.binding == c.value;
    return c.kind == ControlKind::Check && *c.binding == 1;
}

// When rectangles overlap, the first control in vector order wins. Groups and statics are skipped,
// so clicks reach the controls inside a group box.
int dialogControlAt(const DialogWindow &d, int x, int y, int originX, int originY)
{
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const DialogControl &c = d.controls[i];
        if (c.kind == ControlKind::Group || c.kind == ControlKind::Static)
            continue;
        int cx = originX + dialogPixels(c.x), cy = originY + dialogPixels(c.y);
        if (x >= cx && x < cx + dialogPixels(c.w) && y >= cy && y < cy + dialogPixels(c.h))
            return static_cast<int>(i);
    }
    return -1;
}

int dialogRowAt(const DialogWindow &d, int x, int y, int originX, int originY)
{
    int li = listIndex(d);
    if (li < 0 || dialogControlAt(d, x, y, originX, originY) != li)
        return -1;
    const DialogControl &c = d.controls[li];
    // Row 0 is the column heading.
    int row = (y - originY - dialogPixels(c.y)) / dialogPixels(kRowUnits) - 1;
    return row >= 0 && row < static_cast<int>(d.rowsSjis.size()) ? row : -1;
}

// With no focus, step 1 starts at control 0 ((-1 + 1 + n) % n) and step -1 at control n - 1. At
// most n controls are tried, so if none can take focus, the focus is left unchanged.
void dialogMoveFocus(DialogWindow &d, int step)
{
    int n = static_cast<int>(d.controls.size());
    int i = d.focus;
    for (int k = 0; k < n; ++k) {
        i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + n) % n;
        if (takesFocus(d.controls[i])) {
            d.focus = i;
            return;
        }
    }
}

DialogEvent dialogHandleEvent(DialogWindow &d, const PlatformEvent &e, int originX, int originY)
{
    switch (e.kind) {
    case EventKind::CloseRequest:
        d.closed = true;
        return DialogEvent::Close;
    case EventKind::KeyDown: {
        int li = listIndex(d);
        // Keys act on the list only while it holds the focus.
        bool inList = li >= 0 && d.focus == li;
        int rows = static_cast<int>(d.rowsSjis.size());
        if (e.vk == kVkEscape) {
            d.closed = true;
            return DialogEvent::Close;
        }
        if (e.vk == kVkTab) {
            bool back = g_platform.keyHeld && g_platform.keyHeld(kVkShift);
            dialogMoveFocus(d, back ? -1 : 1);
            return DialogEvent::Redraw;
        }
        // With no selection, Down picks the first row and Up the last. Otherwise the selection
        // moves and clamps at the ends. An empty list lets Up and Down fall through to moving the
        // focus.
        if (inList && (e.vk == kVkUp || e.vk == kVkDown) && rows > 0) {
            int step = e.vk == kVkUp ? -1 : 1;
            d.selectedRow = d.selectedRow < 0 ? (step > 0 ? 0 : rows - 1)
                                              : std::clamp(d.selectedRow + step, 0, rows - 1);
            return DialogEvent::Redraw;
        }
        // Left and Up go backwards, Right and Down go forwards, wrapping around.
        if (e.vk == kVkLeft || e.vk == kVkUp || e.vk == kVkRight || e.vk == kVkDown) {
            dialogMoveFocus(d, e.vk == kVkLeft || e.vk == kVkUp ? -1 : 1);
            return DialogEvent::Redraw;
        }
        // Space and Enter do nothing while the list has the focus.
        if ((e.vk == kVkSpace || e.vk == kVkReturn) && d.focus >= 0 && !inList)
            return operate(d, d.focus);
        return DialogEvent::None;
    }
    // A press only records the control, and buttons act on release. A press on the list focuses it
    // and selects the row under the mouse at once; a press on the heading or below the rows clears
    // the selection.
    case EventKind::MouseDown: {
        if (e.button != kMouseLeft)
            return DialogEvent::None;
        int i = dialogControlAt(d, e.x, e.y, originX, originY);
        d.pressed = i;
        if (i >= 0 && d.controls[i].kind == ControlKind::List) {
            d.focus = i;
            d.selectedRow = dialogRowAt(d, e.x, e.y, originX, originY);
        }
        return DialogEvent::Redraw;
    }
    case EventKind::MouseUp: {
        if (e.button != kMouseLeft)
            return DialogEvent::None;
        int i = dialogControlAt(d, e.x, e.y, originX, originY);
        int pressed = d.pressed;
        d.pressed = -1;
        // Releasing over a different control cancels, and the list never acts on release.
        if (i < 0 || i != pressed || d.controls[i].kind == ControlKind::List)
            return DialogEvent::Redraw;
        return operate(d, i);
    }
    // These window changes only need a fresh frame.
    case EventKind::Expose:
    case EventKind::Resized:
    case EventKind::Restored:
    case EventKind::Activate:
        return DialogEvent::Redraw;
    default:
        return DialogEvent::None;
    }
}

// The whole window is blacked out first, then the dialog face is drawn. th starts at 16 and is
// passed to overlayTextSize with an empty text; it spaces static lines and centres marks and list
// rows.
void dialogDraw(const DialogWindow &d, DrawList &out, int winW, int winH)
{
    int ox = 0, oy = 0;
    dialogOrigin(d, winW, winH, ox, oy);
    overlayRect(out, winW, winH, 0, 0, winW, winH, 0xFF000000u);
    overlayRect(out, winW, winH, ox, oy, dialogPixels(d.width), dialogPixels(d.height), kFace);
    int tw = 0, th = 16;
    overlayTextSize("", tw, th);
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const DialogControl &c = d.controls[i];
        int x = ox + dialogPixels(c.x), y = oy + dialogPixels(c.y);
        int w = dialogPixels(c.w), h = dialogPixels(c.h);
        uint32_t text = c.enabled ? kText : kGreyText;
        bool focused = d.focus == static_cast<int>(i);
        switch (c.kind) {
        case ControlKind::Group: {
            int labelW = 0, labelH = 0;
            overlayTextSize(c.textSjis, labelW, labelH);
            // The frame starts half a line down, so the label, drawn on a face-coloured patch,
            // sits across the top edge.
            frameRect(out, winW, winH, x, y + th / 2, w, h - th / 2, kShadow);
            overlayRect(out, winW, winH, x + 8, y, labelW + 6, th, kFace);
            overlayText(out, winW, winH, x + 11, y, c.textSjis, text);
            break;
        }
        case ControlKind::Radio:
        case ControlKind::Check: {
            int mark = dialogPixels(kMarkUnits);
            // The mark is centred vertically on the first text line.
            int my = y + (th - mark) / 2;
            overlayRect(out, winW, winH, x, my, mark, mark, c.enabled ? kLight : kFace);
            frameRect(out, winW, winH, x, my, mark, mark, kShadow);
            // The filled square is inset 3 pixels on each side.
            if (dialogChecked(c))
                overlayRect(out, winW, winH, x + 3, my + 3, mark - 6, mark - 6,
                            c.enabled ? 0xFF202020u : 0xFF9A968Cu);
            overlayText(out, winW, winH, x + mark + 4, y, c.textSjis, text);
            if (focused) {
                int labelW = 0, labelH = 0;
                overlayTextSize(c.textSjis, labelW, labelH);
                frameRect(out, winW, winH, x + mark + 2, y - 1, labelW + 4, th + 2, kFocus);
            }
            break;
        }
        case ControlKind::Button: {
            // The button is drawn darker while the mouse holds it; pressed is cleared on release.
            bool down = d.pressed == static_cast<int>(i);
            overlayRect(out, winW, winH, x, y, w, h, down ? 0xFFD4D0C8u : kFace);
            frameRect(out, winW, winH, x, y, w, h, focused ? kFocus : kShadow);
            if (focused)
                frameRect(out, winW, winH, x + 1, y + 1, w - 2, h - 2, kFocus);
            int labelW = 0, labelH = 0;
            overlayTextSize(c.textSjis, labelW, labelH);
            overlayText(out, winW, winH, x + (w - labelW) / 2, y + (h - labelH) / 2, c.textSjis,
                        text);
            break;
        }
        case ControlKind::Static: {
            int line = 0;
            // The loop runs up to size inclusive, so a trailing '\n' still counts a last line.
            // Empty parts draw nothing but keep their line height, so blank lines leave gaps.
            for (size_t start = 0; start <= c.textSjis.size();) {
                size_t end = c.textSjis.find('\n', start);
                if (end == std::string::npos)
                    end = c.textSjis.size();
                std::string part = c.textSjis.substr(start, end - start);
                if (!part.empty())
                    overlayText(out, winW, winH, x, y + line * th, part, text);
                ++line;
                start = end + 1;
            }
            break;
        }
        case ControlKind::List: {
            // Row 0 is the heading and data row r sits at y + (r + 1) rows. The first row that
            // would cross the bottom edge stops drawing, so the list does not scroll.
            int row = dialogPixels(kRowUnits);
            overlayRect(out, winW, winH, x, y, w, h, kLight);
            overlayRect(out, winW, winH, x, y, w, row, kFace);
            overlayText(out, winW, winH, x + 4, y + (row - th) / 2, c.textSjis, kText);
            for (size_t r = 0; r < d.rowsSjis.size(); ++r) {
                int ry = y + row * static_cast<int>(r + 1);
                if (ry + row > y + h)
                    break;
                bool selected = d.selectedRow == static_cast<int>(r);
                if (selected)
                    overlayRect(out, winW, winH, x, ry, w, row, kFocus);
                overlayRect(out, winW, winH, x, ry + row - 1, w, 1, 0xFFD0D0D0u); // grid line
                overlayText(out, winW, winH, x + 4, ry + (row - th) / 2, d.rowsSjis[r],
                            selected ? 0xFFFFFF : kText);
            }
            // The frame is drawn last so it stays on top of the selected row's fill.
            frameRect(out, winW, winH, x, y, w, h, focused ? kFocus : kShadow);
            break;
        }
        }
    }
}

const DialogWindow *dialogActive() { return s_active; }
bool dialogWasLastPicture() { return s_lastPicture; }
void dialogForgetLastPicture() { s_lastPicture = false; }

// The window is sized to the dialog before any renderer is made, so a renderer created here gets a
// stage of exactly that size. An existing renderer is reused with only its presentation changed.
bool dialogRun(DialogWindow &d, DialogActionFn onAction, DialogAnswerFn answer)
{
    int pw = dialogPixels(d.width), ph = dialogPixels(d.height);
    g_platform.windowSetTitle(sjisToUtf8(d.titleSjis));
    g_platform.windowSetClientSize(pw, ph);
    g_platform.windowShow();
    if (!renderReady()) {
        RenderConfig config;
        config.stageWidth = pw;
        config.stageHeight = ph;
        std::string error;
        if (!renderInit(config, error)) {
            ReportError("CreateDevice " + error);
            return false;
        }
    }
    PresentationInput in;
    in.filter = renderConfig().interpolation;
    in.clientWidth = pw;
    in.clientHeight = ph;
    renderSetPresentation(in);
    // From here on, drawOverlay paints this dialog on every frame.
    s_active = &d;
    s_lastPicture = true;
    renderSetOverlayBuilder(drawOverlay);
    // If the caller set no focus, the first control that can take it is focused.
    if (d.focus < 0)
        dialogMoveFocus(d, 1);
    bool dirty = true, ok = true;
    uint32_t lastDraw = g_platform.ticks();
    while (!d.done) {
        if (dirty || g_platform.ticks() - lastDraw >= kRedrawMs) {
            renderFrame(0, 0, 0, 0);
            lastDraw = g_platform.ticks();
            dirty = false;
        }
        // An expired interpreter deadline ends the dialog with false, as a quit does.
        if (interpreterDeadlinePassed()) {
            ok = false;
            break;
        }
        // answer runs only in headless runs with no input pending, and again on every pass while
        // the dialog stays open.
        if (answer && g_platformConfig.headless && platformPendingInput() == 0) {
            answer(d);
            if (d.done)
                break;
        }
        PlatformEvent e;
        MessageResult r = windowTakeMessage(e);
        if (r == MessageResult::Quit || g_window.quit) {
            ok = false;
            break;
        }
        // When there is no message, the loop sleeps a millisecond instead of spinning.
        if (r == MessageResult::None) {
            g_platform.sleep(1);
            continue;
        }
        if (r != MessageResult::Event)
            continue;
        // The origin is recomputed from the current client size for each event, so hit tests match
        // what dialogDraw drew.
        int ox = 0, oy = 0, ww = 0, wh = 0;
        g_platform.windowGetClientSize(ww, wh);
        dialogOrigin(d, ww, wh, ox, oy);
        DialogEvent what = dialogHandleEvent(d, e, ox, oy);
        // Close reports action 0 after dialogHandleEvent set d.closed; the loop ends only if
        // onAction sets d.done.
        if (what == DialogEvent::Action)
            onAction(d, d.lastAction);
        else if (what == DialogEvent::Close)
            onAction(d, 0);
        if (what != DialogEvent::None)
            dirty = true;
    }
    // The last picture stays on the window until the game draws its own.
    renderFrame(0, 0, 0, 0);
    // The final frame above still contained the dialog. After this, the builder is removed, the
    // window's close request is dropped and the game's title is restored, while s_lastPicture
    // stays true.
    s_active = nullptr;
    renderSetOverlayBuilder(nullptr);
    g_window.closeRequest = 0;
    g_platform.windowSetTitle(sjisToUtf8(g_window.titleSjis));
    return ok;
}
