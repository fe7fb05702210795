/*
 * Replaces the platform's message box hook with a modal box drawn inside the game window.
 * windowBoxInstall saves the system hook and puts inWindowBox in its place; inWindowBox fills the
 * single shared s_box, then loops taking window messages and redrawing until handle, a quit or a
 * close gives an answer. windowBoxDraw lays the box out and stores its position and size in s_box,
 * and buttonAt reuses that stored layout for mouse hit tests, so hits follow the last drawn frame.
 * When the window, renderer or font is not available, the message goes to the saved system box or
 * to standard error.
 */
#include "shell/window_box.h"

#include "base/codepage.h"
#include "render/render.h"
#include "shell/main_window.h"
#include "shell/window_menu.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Layout sizes are in window pixels; kRedrawMs makes the wait loop draw a frame at least every 100
// ms even when no message arrives.
constexpr int kPad = 16;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr uint32_t kRedrawMs = 100;

struct BoxButton {
    std::string labelSjis;
    BoxAnswer answer;
};

// selected is the index of the highlighted button; pressed is the button under the last left
// press, or -1 for none.
struct OpenBox {
    bool open = false;
    std::string titleSjis;
    std::vector<std::string> linesSjis;
    std::vector<BoxButton> buttons;
    int selected = 0;
    int pressed = -1;
    // The default of 16 is replaced by the font's height measured when a box opens.
    int lineHeight = 16;
    // Layout in window pixels, computed by each draw.
    int x = 0, y = 0, w = 0, h = 0;
};

OpenBox s_box;
// The hook that was in place before install; used when the window or renderer is not ready.
BoxAnswer (*s_systemBox)(BoxKind, const std::string &, const std::string &, const std::string &,
                         const std::string &) = nullptr;

// Any answer other than yes, no or cancel is printed as "ok".
const char *answerName(BoxAnswer a)
{
    return a == BoxAnswer::Yes      ? "yes"
           : a == BoxAnswer::No     ? "no"
           : a == BoxAnswer::Cancel ? "cancel"
                                    : "ok";
}

// Where no box can be shown: the terminal gets the message and the answer taken.
BoxAnswer toTerminal(BoxKind kind, const std::string &title, const std::string &text,
                     const char *why)
{
    // Confirm kinds are answered No and every other kind Ok, so an unseen question declines.
    BoxAnswer answer =
        kind == BoxKind::Confirm || kind == BoxKind::ConfirmCancel ? BoxAnswer::No : BoxAnswer::Ok;
    std::fprintf(stderr, "[%s] %s\n(no message box could be shown: %s; answered %s)\n",
                 title.c_str(), text.c_str(), why, answerName(answer));
    return answer;
}

// Repeats windowBoxDraw's button row from the last layout; with two buttons rowWidth is 2*88+10 =
// 186, and a box at x 100, width 300 puts them at 157–244 and 255–342, with -1 for the gap.
int buttonAt(int x, int y)
{
    int count = static_cast<int>(s_box.buttons.size());
    int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    int left = s_box.x + (s_box.w - rowWidth) / 2;
    int top = s_box.y + s_box.h - kPad - kButtonHeight;
    for (int i = 0; i < count; ++i) {
        int bx = left + i * (kButtonWidth + kButtonGap);
        if (x >= bx && x < bx + kButtonWidth && y >= top && y < top + kButtonHeight)
            return i;
    }
    return -1;
}

// One message for the box. True (with `answer`) when it answers the box.
bool handle(const PlatformEvent &e, BoxAnswer &answer, bool &dirty)
{
    // Adding count before the modulo keeps a left step from 0 positive: with two buttons (0-1+2)%2
    // gives 1.
    int count = static_cast<int>(s_box.buttons.size());
    switch (e.kind) {
    case EventKind::KeyDown:
        if (e.vk == kVkReturn || e.vk == kVkSpace) {
            answer = s_box.buttons[s_box.selected].answer;
            return true;
        }
        // Escape picks the last button: No, Cancel, or OK on a one-button box.
        if (e.vk == kVkEscape) {
            answer = s_box.buttons.back().answer;
            return true;
        }
        if (e.vk == kVkLeft || e.vk == kVkRight || e.vk == kVkTab) {
            int step = e.vk == kVkLeft ? -1 : 1;
            s_box.selected = (s_box.selected + step + count) % count;
            dirty = true;
        }
        // Y and N answer only when a button carries that answer, so on an OK box they do nothing.
        for (const BoxButton &b : s_box.buttons)
            if ((e.vk == 'Y' && b.answer == BoxAnswer::Yes) ||
                (e.vk == 'N' && b.answer == BoxAnswer::No)) {
                answer = b.answer;
                return true;
            }
        return false;
    case EventKind::MouseMove: {
        int over = buttonAt(e.x, e.y);
        if (over >= 0 && over != s_box.selected) {
            s_box.selected = over;
            dirty = true;
        }
        return false;
    }
    case EventKind::MouseDown:
        if (e.button == kMouseLeft)
            s_box.pressed = buttonAt(e.x, e.y);
        return false;
    case EventKind::MouseUp:
        // A release answers only over the same button the press began on; any other release clears
        // the press.
        if (e.button == kMouseLeft && s_box.pressed >= 0 && buttonAt(e.x, e.y) == s_box.pressed) {
            answer = s_box.buttons[s_box.pressed].answer;
            return true;
        }
        s_box.pressed = -1;
        return false;
    case EventKind::CloseRequest:
        answer = s_box.buttons.back().answer;
        return true;
    // Every other event marks the picture for redrawing.
    default:
        dirty = true; // size, exposure, activation: draw again
        return false;
    }
}

BoxAnswer inWindowBox(BoxKind kind, const std::string &title, const std::string &text,
                      const std::string &yesLabel, const std::string &noLabel)
{
    int w = 0, h = 0;
    // Without a window or renderer the saved system box answers, or the terminal when there is
    // none.
    if (!g_window.created || !renderReady())
        return s_systemBox ? s_systemBox(kind, title, text, yesLabel, noLabel)
                           : toTerminal(kind, title, text, "no window");
    // A second box while one is open, or one raised during drawing, would re-enter the render
    // loop, so it goes to the terminal.
    if (s_box.open || renderDrawing())
        return toTerminal(kind, title, text, "reported while the window was drawing");
    // Measuring an empty string gives the line height; failure means no font to draw with.
    if (!overlayTextSize("", w, h))
        return toTerminal(kind, title, text, "no font for the window's own texts");
    s_box = OpenBox{};
    s_box.open = true;
    s_box.lineHeight = h;
    s_box.titleSjis = utf8ToSjis(title);
    std::string textSjis = utf8ToSjis(text);
    // Splits on '\n' and drops a trailing '\r'; "a\r\nb" gives "a" and "b", a trailing newline
    // gives an empty last line, and empty text gives one empty line.
    for (size_t start = 0;;) {
        size_t end = textSjis.find('\n', start);
        std::string line = textSjis.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        s_box.linesSjis.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Custom labels apply only when both are given; one alone is ignored.
    bool relabel = !yesLabel.empty() && !noLabel.empty();
    if (kind == BoxKind::Error || kind == BoxKind::Information) {
        s_box.buttons = {{"OK", BoxAnswer::Ok}};
    } else {
        s_box.buttons = {{relabel ? utf8ToSjis(yesLabel) : "Yes", BoxAnswer::Yes},
                         {relabel ? utf8ToSjis(noLabel) : "No", BoxAnswer::No}};
        if (kind == BoxKind::ConfirmCancel)
            s_box.buttons.push_back({"Cancel", BoxAnswer::Cancel});
    }
    menuClose();
    int closeRequest = g_window.closeRequest; // closing the window answers the box instead
    // The last button is the answer when a quit ends the wait.
    BoxAnswer answer = s_box.buttons.back().answer;
    bool dirty = true;
    uint32_t lastDraw = g_platform.ticks();
    for (;;) {
        if (dirty || g_platform.ticks() - lastDraw >= kRedrawMs) {
            renderFrame(0, 0, 0, 0);
            lastDraw = g_platform.ticks();
            dirty = false;
        }
        PlatformEvent e;
        MessageResult r = windowTakeMessage(e);
        // Quit ends the wait with the default answer, and the quit flag stays set for the caller.
        if (r == MessageResult::Quit || g_window.quit)
            break;
        // With no message waiting, a 10 ms sleep keeps the loop from spinning.
        if (r == MessageResult::None) {
            g_platform.sleep(10);
            continue;
        }
        if (r == MessageResult::Event && handle(e, answer, dirty))
            break;
    }
    // Restores the window's close flag, so a close that answered the box does not also reach the
    // game.
    g_window.closeRequest = closeRequest;
    // Resetting clears open, so windowBoxIsOpen turns false and windowBoxDraw draws nothing on the
    // next frame.
    s_box = OpenBox{};
    renderFrame(0, 0, 0, 0); // the picture without the box
    return answer;
}

} // namespace

void windowBoxInstall()
{
    // Headless runs keep the platform hook; a repeated install returns early, so s_systemBox never
    // holds inWindowBox itself.
    if (g_platformConfig.headless || g_platform.messageBox == inWindowBox)
        return;
    s_systemBox = g_platform.messageBox;
    g_platform.messageBox = inWindowBox;
}

void windowBoxUninstall()
{
    // The system hook is restored only while inWindowBox is still installed.
    if (g_platform.messageBox == inWindowBox && s_systemBox)
        g_platform.messageBox = s_systemBox;
    s_systemBox = nullptr;
}

bool windowBoxIsOpen() { return s_box.open; }

void windowBoxDraw(DrawList &out, int winW, int winH)
{
    if (!s_box.open || winW <= 0 || winH <= 0)
        return;
    int textW = 0, tw = 0, th = 0;
    for (const std::string &line : s_box.linesSjis)
        if (!line.empty() && overlayTextSize(line, tw, th) && tw > textW)
            textW = tw;
    int titleW = 0;
    overlayTextSize(s_box.titleSjis, titleW, th);
    int count = static_cast<int>(s_box.buttons.size());
    int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    int lines = static_cast<int>(s_box.linesSjis.size());
    // Width is the widest of text, title and button row plus padding on both sides: text 200,
    // title 120 and two buttons (186) give 232.
    s_box.w = std::max(std::max(textW, titleW), rowWidth) + 2 * kPad;
    // Height stacks padding, title, an 8-pixel gap, the text lines, padding, buttons and padding;
    // line height 16 with two lines gives 130.
    s_box.h = kPad + s_box.lineHeight + 8 + lines * s_box.lineHeight + kPad + kButtonHeight + kPad;
    // The box is centred and may start at a negative position when it is larger than the window.
    s_box.x = (winW - s_box.w) / 2;
    s_box.y = (winH - s_box.h) / 2;
    overlayRect(out, winW, winH, 0, 0, winW, winH, 0x60000000u); // the game waits behind it
    overlayRect(out, winW, winH, s_box.x, s_box.y, s_box.w, s_box.h, 0xF4282C34u);
    overlayRect(out, winW, winH, s_box.x, s_box.y, s_box.w, s_box.lineHeight + kPad, 0xFF3A4A66u);
    overlayText(out, winW, winH, s_box.x + kPad, s_box.y + kPad / 2, s_box.titleSjis, 0xFFFFFF);
    int y = s_box.y + kPad + s_box.lineHeight + 8;
    for (const std::string &line : s_box.linesSjis) {
        if (!line.empty())
            overlayText(out, winW, winH, s_box.x + kPad, y, line, 0xFFFFFF);
        y += s_box.lineHeight;
    }
    // The same row formula as buttonAt, so the hit tests match what is drawn.
    int left = s_box.x + (s_box.w - rowWidth) / 2;
    int top = s_box.y + s_box.h - kPad - kButtonHeight;
    for (int i = 0; i < count; ++i) {
        int bx = left + i * (kButtonWidth + kButtonGap);
        bool selected = i == s_box.selected;
        overlayRect(out, winW, winH, bx, top, kButtonWidth, kButtonHeight,
                    selected ? 0xFF3A6EA5u : 0xFF4A505Cu);
        int lw = 0, lh = 0;
        // Each label is measured to centre it in its button.
        overlayTextSize(s_box.buttons[i].labelSjis, lw, lh);
        overlayText(out, winW, winH, bx + (kButtonWidth - lw) / 2, top + (kButtonHeight - lh) / 2,
                    s_box.buttons[i].labelSjis, 0xFFFFFF);
    }
}
