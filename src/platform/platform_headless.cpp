// The headless implementation: no window on screen and no system input. A GL context still
// exists (SDL's offscreen driver over Mesa), the window is a record that the calls change, the
// monitor is a fixed 1920x1080 at 60 Hz, input comes only from the --input file and the
// clipboard is a string in memory. Everything is deterministic.

#include "platform/platform_internal.h"

namespace platform_detail {

namespace {

constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;
constexpr int kMonitorRate = 60;

// The whole window as the headless calls see it. state holds kWindow flag bits. The clipboard is
// carried across create and destroy, while every other field is reset.
struct HeadlessWindow {
    bool exists = false;
    std::string title;
    int width = 0, height = 0;           // client size
    int savedWidth = 0, savedHeight = 0; // client size before full screen
    int x = 0, y = 0;                    // outer top-left
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    uint32_t state = 0;
    WindowStyle style = WindowStyle::Resizable;
    bool topmost = false;
    FullscreenKind fullscreen = FullscreenKind::Off;
    // Follows the resolution of a ModeChange full screen, and otherwise stays at the fixed monitor
    // size.
    int monitorW = kMonitorWidth, monitorH = kMonitorHeight;
    bool cursorShown = true;
    bool customCursor = false;
    std::string clipboard;
};

// The one main window. create refuses a second window while this one exists.
HeadlessWindow s_win;

// Queues the event through pushSyntheticEvent. poll delivers these before replayed input, so a
// call's consequences appear in the order the calls were made.
void push(EventKind kind, int x = 0, int y = 0)
{
    PlatformEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    pushSyntheticEvent(e);
}

// Limits apply only when windowed, and a limit of 0 means none. Max is applied after min, so max
// wins when they conflict. For example, with minW 640, a width of 500 becomes 640. Resized is
// pushed only when the size really changes.
void resize(int width, int height)
{
    if (s_win.fullscreen == FullscreenKind::Off) {
        if (s_win.minW > 0 && width < s_win.minW)
            width = s_win.minW;
        if (s_win.minH > 0 && height < s_win.minH)
            height = s_win.minH;
        if (s_win.maxW > 0 && width > s_win.maxW)
            width = s_win.maxW;
        if (s_win.maxH > 0 && height > s_win.maxH)
            height = s_win.maxH;
    }
    if (width == s_win.width && height == s_win.height)
        return;
    s_win.width = width;
    s_win.height = height;
    push(EventKind::Resized, width, height);
}

// The real GL window is only 16x16, while the recorded client size is the one asked for, with
// non-positive sizes raised to 1. No Resized event is pushed for the first size.
bool create(const std::string &title, int width, int height, std::string &error)
{
    if (s_win.exists) {
        error = "the main window exists already";
        return false;
    }
    if (!sdlCreateGlWindow(true, title, 16, 16, error))
        return false;
    std::string clipboard = s_win.clipboard; // the clipboard outlives windows
    s_win = HeadlessWindow{};
    s_win.clipboard = clipboard;
    s_win.exists = true;
    s_win.title = title;
    s_win.width = width > 0 ? width : 1;
    s_win.height = height > 0 ? height : 1;
    return true;
}

// Resets the record even when no window exists, which leaves exists false.
void destroy()
{
    sdlDestroyGlWindow();
    std::string clipboard = s_win.clipboard;
    s_win = HeadlessWindow{};
    s_win.clipboard = clipboard;
}

bool exists() { return s_win.exists; }
void setTitle(const std::string &title) { s_win.title = title; }

// Activate is pushed only when the window goes from inactive to active.
void show()
{
    bool wasActive = s_win.state & kWindowActive;
    s_win.state |= kWindowVisible | kWindowActive;
    s_win.state &= ~kWindowMinimized;
    if (!wasActive)
        push(EventKind::Activate);
}

// A second minimize does nothing, so the pair Minimized then Deactivate is pushed once.
void minimize()
{
    if (s_win.state & kWindowMinimized)
        return;
    s_win.state |= kWindowMinimized;
    s_win.state &= ~kWindowActive;
    push(EventKind::Minimized);
    push(EventKind::Deactivate);
}

// Clears the minimized and maximized flags together. Restored comes first, then Activate if the
// window was inactive.
void restore()
{
    if (!(s_win.state & (kWindowMinimized | kWindowMaximized)))
        return;
    s_win.state &= ~(kWindowMinimized | kWindowMaximized);
    push(EventKind::Restored);
    if (!(s_win.state & kWindowActive)) {
        s_win.state |= kWindowActive;
        push(EventKind::Activate);
    }
}

void raise()
{
    if (!(s_win.state & kWindowActive)) {
        s_win.state |= kWindowActive;
        push(EventKind::Activate);
    }
}

// Reports 0 while there is no window, whatever flags the record holds.
uint32_t state() { return s_win.exists ? s_win.state : 0; }
void setStyle(WindowStyle style) { s_win.style = style; }
void setTopmost(bool topmost) { s_win.topmost = topmost; }

// Ignored in full screen and for non-positive sizes. Otherwise the size goes through the same
// limits as any resize.
void setClientSize(int width, int height)
{
    if (width > 0 && height > 0 && s_win.fullscreen == FullscreenKind::Off)
        resize(width, height);
}

void getClientSize(int &width, int &height)
{
    width = s_win.width;
    height = s_win.height;
}

// The current size is not touched; the limits take effect at the next resize.
void setSizeLimits(int minW, int minH, int maxW, int maxH)
{
    s_win.minW = minW;
    s_win.minH = minH;
    s_win.maxW = maxW;
    s_win.maxH = maxH;
}

void setPosition(int x, int y)
{
    if (x == s_win.x && y == s_win.y)
        return;
    s_win.x = x;
    s_win.y = y;
    push(EventKind::Moved, x, y);
}

void getPosition(int &x, int &y)
{
    x = s_win.x;
    y = s_win.y;
}

// A frame like a common desktop theme's, so window geometry has borders to account for.
void frame(int &left, int &top, int &right, int &bottom)
{
    if (s_win.fullscreen != FullscreenKind::Off || s_win.style == WindowStyle::Borderless) {
        left = top = right = bottom = 0;
    } else if (s_win.style == WindowStyle::Fixed) {
        left = right = bottom = 3;
        top = 26;
    } else {
        left = right = bottom = 4;
        top = 27;
    }
}

// A repeat of the current kind changes nothing, except ModeChange, which reapplies with the new
// resolution. The windowed size is saved only when leaving windowed mode, so moving between
// full-screen kinds keeps it. For example, windowed 800x600 to ModeChange 1280x720 gives a
// 1280x720 monitor and client, and Off gives back 800x600.
bool setFullscreen(FullscreenKind kind, int width, int height)
{
    if (kind == s_win.fullscreen && kind != FullscreenKind::ModeChange)
        return true;
    if (kind == FullscreenKind::Off) {
        s_win.fullscreen = kind;
        s_win.state &= ~kWindowFullscreen;
        s_win.monitorW = kMonitorWidth;
        s_win.monitorH = kMonitorHeight;
        resize(s_win.savedWidth, s_win.savedHeight);
        return true;
    }
    if (s_win.fullscreen == FullscreenKind::Off) {
        s_win.savedWidth = s_win.width;
        s_win.savedHeight = s_win.height;
    }
    s_win.fullscreen = kind;
    s_win.state |= kWindowFullscreen;
    if (kind == FullscreenKind::ModeChange && width > 0 && height > 0) {
        s_win.monitorW = width;
        s_win.monitorH = height;
    } else {
        s_win.monitorW = kMonitorWidth;
        s_win.monitorH = kMonitorHeight;
    }
    resize(s_win.monitorW, s_win.monitorH);
    return true;
}

// Always succeeds, reporting one monitor at the origin whose size follows the full-screen mode.
bool monitorRect(PlatformRect &rect)
{
    rect = {0, 0, s_win.monitorW, s_win.monitorH};
    return true;
}

void monitorRects(std::vector<PlatformRect> &rects)
{
    rects.assign(1, PlatformRect{0, 0, s_win.monitorW, s_win.monitorH});
}

int refreshRate() { return kMonitorRate; }

void modes(std::vector<DisplayMode> &out)
{
    static const DisplayMode kModes[] = {{1920, 1080, 60}, {1600, 900, 60}, {1280, 1024, 60},
                                         {1280, 720, 60},  {1024, 768, 60}, {800, 600, 60},
                                         {640, 480, 60}};
    out.assign(std::begin(kModes), std::end(kModes));
}

// A frame swap is one frame: it advances the stepped clock by one step.
void swap() { advanceFrameClock(); }
void gather() {}
void keepAwake() {}
void setSwapInterval(int) {}

// The recorded client size, not the 16x16 size of the real GL window.
void drawableSize(int &width, int &height)
{
    width = s_win.width;
    height = s_win.height;
}

bool offscreen() { return true; }

// The window's own consequences of earlier calls come first, then the replayed input, then a
// posted quit (takeSyntheticEvent keeps that for last).
bool poll(PlatformEvent &event)
{
    // A quit signal comes before all queued and replayed events.
    if (takeQuitSignal()) {
        event = PlatformEvent{};
        event.kind = EventKind::Quit;
        return true;
    }
    if (hasSyntheticEvent())
        return takeSyntheticEvent(event);
    if (nextScriptedEvent(event))
        return true;
    return takeSyntheticEvent(event);
}

bool keyHeld(int vk) { return virtualKeyHeld(vk); }
void cursorGet(int &x, int &y) { virtualCursor(x, y); }
void cursorSet(int x, int y) { setVirtualCursor(x, y); }

// Only checks the arguments and notes that a custom cursor is set. The pixels and hot spot are not
// kept.
bool cursorImage(const uint8_t *bgra, int width, int height, int, int, int)
{
    if (!bgra || width <= 0 || height <= 0)
        return false;
    s_win.customCursor = true;
    return true;
}

void cursorDefault() { s_win.customCursor = false; }
void cursorShow(bool shown) { s_win.cursorShown = shown; }
void textInput(bool) {} // replayed text events come regardless

// Always succeeds, since the clipboard is only the string held in the record.
bool clipboardGet(std::string &text)
{
    text = s_win.clipboard;
    return true;
}

bool clipboardSet(const std::string &text)
{
    s_win.clipboard = text;
    return true;
}

} // namespace

// Fills only the window, monitor, GL, event, input, cursor and clipboard slots. platformInit sets
// ticks, sleep, messageBox and audio afterwards. The native id is 0 and the monitor depth is a
// fixed 32.
void installHeadless(PlatformOps &ops)
{
    ops.windowCreate = create;
    ops.windowDestroy = destroy;
    ops.windowExists = exists;
    ops.windowSetTitle = setTitle;
    ops.windowShow = show;
    ops.windowMinimize = minimize;
    ops.windowRestore = restore;
    ops.windowRaise = raise;
    ops.windowState = state;
    ops.windowSetStyle = setStyle;
    ops.windowSetTopmost = setTopmost;
    ops.windowSetClientSize = setClientSize;
    ops.windowGetClientSize = getClientSize;
    ops.windowSetSizeLimits = setSizeLimits;
    ops.windowSetPosition = setPosition;
    ops.windowGetPosition = getPosition;
    ops.windowFrame = frame;
    ops.windowSetFullscreen = setFullscreen;
    ops.monitorRect = monitorRect;
    ops.monitorRects = monitorRects;
    ops.monitorRefreshRate = refreshRate;
    ops.monitorModes = modes;
    ops.glSwap = swap;
    ops.glSetSwapInterval = setSwapInterval;
    ops.glDrawableSize = drawableSize;
    ops.glOffscreen = offscreen;
    ops.pollEvent = poll;
    ops.gatherEvents = gather;
    ops.keepAwake = keepAwake;
    ops.postQuit = postQuitEvent;
    ops.keyHeld = keyHeld;
    ops.cursorGetPos = cursorGet;
    ops.cursorSetPos = cursorSet;
    ops.cursorSetImage = cursorImage;
    ops.cursorSetDefault = cursorDefault;
    ops.cursorShow = cursorShow;
    ops.textInput = textInput;
    ops.windowNativeId = [] { return uint64_t(0); };
    ops.monitorBitsPerPixel = [] { return 32; };
    ops.clipboardGetText = clipboardGet;
    ops.clipboardSetText = clipboardSet;
}

} // namespace platform_detail
