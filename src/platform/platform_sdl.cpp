// The SDL implementation: a real window with an OpenGL 3.3 core context, its events, the
// cursor, the clipboard and the monitors. The GL window creation is shared with the headless
// implementation, which runs it on SDL's offscreen driver.

#include "platform/platform_internal.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <link.h>

namespace platform_detail {

namespace {

// The main window, null before sdlCreateGlWindow succeeds and after sdlDestroyGlWindow; the window
// operations below do nothing, or report zeros, while it is null.
SDL_Window *s_window = nullptr;
// The GL context made current on s_window at creation; sdlGlContext hands it out, and
// platformGlProcAddress answers null while it is null.
SDL_GLContext s_context = nullptr;
// The colour cursor set by sdlCursorImage, owned here; a replaced one is freed only after its
// successor is active, so SDL never keeps a freed cursor as the current one.
SDL_Cursor *s_cursor = nullptr;
// Set by videoInit, cleared by sdlShutdown; the monitor, event, cursor and clipboard functions
// check it, so they answer before any window exists as long as video is up.
bool s_videoUp = false;
// A quit requested through postQuit, reported by sdlPoll or takeSyntheticEvent only after every
// other pending event, then cleared.
bool s_quitPosted = false;
// First-in first-out: sdlPoll returns these after a quit signal but before scripted and system
// events.
std::deque<PlatformEvent> s_synthetic;
// Full screen as a borderless window covering the monitor (see coverDisplay).
bool s_emulatedFullscreen = false;
// The last verdict of noWindowManager, reused while the window is borderless or full screen, when
// its missing frame proves nothing.
bool s_noWindowManager = false;
// The bordered window's position and size, saved by the first coverDisplay and restored by
// uncoverDisplay.
SDL_Rect s_windowedRect{};

// The GL driver and its loaders are loaded and unloaded at run time. Keeping every library
// mapped until the process ends lets leak checkers attribute (and suppress) the driver's own
// allocations, which would otherwise be reported from an unloaded module.
void pinGlDriver()
{
    // Each loaded object is re-opened with RTLD_NOLOAD, which only adds a reference to a library
    // already mapped, and RTLD_NODELETE, which keeps it mapped past later dlclose calls. The main
    // program has an empty name and is skipped; returning 0 continues the walk.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const char *name = info->dlpi_name;
            if (name && name[0])
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Initialises only SDL's video subsystem, once: later calls return true without setting the hints
// again, so the driver chosen by the first call stays.
bool videoInit(bool offscreen, std::string &error)
{
    if (s_videoUp)
        return true;
    // The headless implementation passes offscreen, which selects SDL's offscreen driver; a real
    // window leaves the choice to SDL.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, offscreen ? "offscreen" : "");
    // Closing the window is a request the script answers, never an automatic quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A full-screen window stays up when focus leaves it, and the click that focuses the window is
    // also delivered as a mouse event.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Quit signals are ours (platformCatchQuitSignals): they must reach the interpreter even
    // while nobody reads SDL's queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // Dropped files arrive as SDL_DROPFILE events, which translate turns into Drop events.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // sdlTextInput turns it back on; until then no SDL_TEXTINPUT events arrive.
    SDL_StopTextInput(); // on only while a text field wants characters
    s_videoUp = true;
    return true;
}

// Falls back to monitor 0 when no window exists or SDL reports an error (a negative index), so the
// monitor queries always ask with a valid index.
int displayIndex()
{
    int index = s_window ? SDL_GetWindowDisplayIndex(s_window) : 0;
    return index < 0 ? 0 : index;
}

// The frame around the client area: SDL knows it only once the window is mapped.
void sdlFrame(int &left, int &top, int &right, int &bottom)
{
    // Zeroed first and again on failure, so callers can always add the values; without a frame all
    // four stay 0. SDL takes them in the order top, left, bottom, right.
    left = top = right = bottom = 0;
    if (s_window && SDL_GetWindowBordersSize(s_window, &top, &left, &bottom, &right) != 0)
        left = top = right = bottom = 0;
}

// Other buttons, such as the side buttons, map to 0, and translate drops those events.
int mouseButton(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return kMouseLeft;
    case SDL_BUTTON_RIGHT:
        return kMouseRight;
    case SDL_BUTTON_MIDDLE:
        return kMouseMiddle;
    default:
        return 0;
    }
}

// Turns one SDL event into ours; false for events the engine has no use for.
bool translate(const SDL_Event &sdl, PlatformEvent &event)
{
    // Cleared first so that no field of an earlier event reaches this one.
    event = PlatformEvent{};
    switch (sdl.type) {
    case SDL_QUIT:
        event.kind = EventKind::Quit;
        return true;
    case SDL_WINDOWEVENT:
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = EventKind::CloseRequest;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event.kind = EventKind::Activate;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.kind = EventKind::Deactivate;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = EventKind::Minimized;
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
            event.kind = EventKind::Maximized;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = EventKind::Restored;
            return true;
        // Resized carries the new client width in x and its height in y.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event.kind = EventKind::Resized;
            event.x = sdl.window.data1;
            event.y = sdl.window.data2;
            return true;
        // SDL gives the client area's position; subtracting the frame's left and top gives the
        // outer window's, the same convention as sdlGetPosition. Example: client at (110, 130)
        // with left 10 and top 30 reports (100, 100).
        case SDL_WINDOWEVENT_MOVED: {
            int l, t, r, b;
            sdlFrame(l, t, r, b);
            event.kind = EventKind::Moved;
            event.x = sdl.window.data1 - l;
            event.y = sdl.window.data2 - t;
            return true;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = EventKind::Expose;
            return true;
        default:
            return false;
        }
    case SDL_DISPLAYEVENT:
        event.kind = EventKind::DisplayChanged;
        return true;
    case SDL_MOUSEMOTION:
        event.kind = EventKind::MouseMove;
        event.x = sdl.motion.x;
        event.y = sdl.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
        event.button = mouseButton(sdl.button.button);
        event.x = sdl.button.x;
        event.y = sdl.button.y;
        // Buttons that mouseButton maps to 0 are dropped.
        return event.button != 0;
    case SDL_MOUSEWHEEL: {
        // preciseY keeps fractional scrolling; a flipped direction is negated so one sign always
        // means one physical direction. A notch becomes 120 units: 0.5 gives 60, while 0.004
        // rounds to 0 and the event is dropped.
        float notches = sdl.wheel.preciseY;
        if (sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        event.kind = EventKind::Wheel;
        event.wheel = static_cast<int>(std::lround(notches * 120.0f));
        return event.wheel != 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Keys without a virtual-key code are dropped.
        event.vk = vkFromSdlKey(sdl.key.keysym.sym);
        if (event.vk == 0)
            return false;
        event.kind = sdl.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        event.repeat = sdl.key.repeat != 0;
        // A key is a system key while Alt is held, or when it is kVkMenu or kVkF10 itself.
        event.system =
            (sdl.key.keysym.mod & KMOD_ALT) != 0 || event.vk == kVkMenu || event.vk == kVkF10;
        return true;
    }
    case SDL_TEXTINPUT:
        event.kind = EventKind::Text;
        event.text = sdl.text.text;
        return !event.text.empty();
    case SDL_DROPFILE:
        event.kind = EventKind::Drop;
        // SDL allocates the dropped path; it is copied and then released with SDL_free.
        if (sdl.drop.file) {
            event.path = sdl.drop.file;
            SDL_free(sdl.drop.file);
        }
        return !event.path.empty();
    default:
        return false;
    }
}

// Always a real window: the offscreen flag is false here.
bool sdlWindowCreate(const std::string &title, int width, int height, std::string &error)
{
    return sdlCreateGlWindow(false, title, width, height, error);
}

void sdlWindowDestroy() { sdlDestroyGlWindow(); }
bool sdlWindowExists() { return s_window != nullptr; }

void sdlSetTitle(const std::string &title)
{
    if (s_window)
        SDL_SetWindowTitle(s_window, title.c_str());
}

void sdlShow()
{
    if (s_window) {
        SDL_ShowWindow(s_window);
        SDL_RaiseWindow(s_window);
    }
}

void sdlMinimize()
{
    if (s_window)
        SDL_MinimizeWindow(s_window);
}

void sdlRestore()
{
    if (s_window)
        SDL_RestoreWindow(s_window);
}

void sdlRaise()
{
    if (s_window)
        SDL_RaiseWindow(s_window);
}

// Builds our state bits from SDL's window flags; emulated full screen also counts as full screen,
// though SDL sees only a borderless window.
uint32_t sdlState()
{
    if (!s_window)
        return 0;
    Uint32 f = SDL_GetWindowFlags(s_window);
    uint32_t state = 0;
    if (f & SDL_WINDOW_SHOWN)
        state |= kWindowVisible;
    if (f & SDL_WINDOW_MINIMIZED)
        state |= kWindowMinimized;
    if (f & SDL_WINDOW_MAXIMIZED)
        state |= kWindowMaximized;
    if (f & SDL_WINDOW_INPUT_FOCUS)
        state |= kWindowActive;
    if ((f & SDL_WINDOW_FULLSCREEN) || s_emulatedFullscreen)
        state |= kWindowFullscreen;
    return state;
}

void sdlSetStyle(WindowStyle style)
{
    if (!s_window)
        return;
    // Every style other than Borderless keeps the frame, and only Resizable lets the user resize.
    SDL_SetWindowBordered(s_window, style == WindowStyle::Borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(s_window, style == WindowStyle::Resizable ? SDL_TRUE : SDL_FALSE);
}

void sdlSetTopmost(bool topmost)
{
    if (s_window)
        SDL_SetWindowAlwaysOnTop(s_window, topmost ? SDL_TRUE : SDL_FALSE);
}

void sdlSetClientSize(int width, int height)
{
    // Zero or negative sizes are ignored.
    if (s_window && width > 0 && height > 0)
        SDL_SetWindowSize(s_window, width, height);
}

void sdlGetClientSize(int &width, int &height)
{
    width = height = 0;
    if (s_window)
        SDL_GetWindowSize(s_window, &width, &height);
}

void sdlSetSizeLimits(int minW, int minH, int maxW, int maxH)
{
    if (!s_window)
        return;
    // Zero or negative limits mean no limit: the minimum falls back to 1 pixel and the maximum to
    // 16384.
    SDL_SetWindowMinimumSize(s_window, minW > 0 ? minW : 1, minH > 0 ? minH : 1);
    SDL_SetWindowMaximumSize(s_window, maxW > 0 ? maxW : 16384, maxH > 0 ? maxH : 16384);
}

// Callers give the outer window's position while SDL places the client area, so the frame's left
// and top are added: x 100 with a left frame of 10 puts the client at 110.
void sdlSetPosition(int x, int y)
{
    if (!s_window)
        return;
    int l, t, r, b;
    sdlFrame(l, t, r, b);
    SDL_SetWindowPosition(s_window, x + l, y + t);
}

// The inverse of sdlSetPosition: the frame's left and top are subtracted from SDL's client
// position.
void sdlGetPosition(int &x, int &y)
{
    x = y = 0;
    if (!s_window)
        return;
    int l, t, r, b;
    sdlFrame(l, t, r, b);
    SDL_GetWindowPosition(s_window, &x, &y);
    x -= l;
    y -= t;
}

// Full screen without a window manager. SDL asks the window manager to make the window full
// screen; with none running on an X server nobody does, and the window keeps its place and size
// while the picture is laid out for the whole monitor (shifted and cut off). There the window
// becomes a borderless window that covers its monitor instead.

// A window manager frames the bordered windows it manages; a bordered X window without a frame
// means there is none. Decided while the window is bordered and remembered.
bool noWindowManager()
{
    // Only the X11 driver is checked; elsewhere a window manager is assumed.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    // A borderless or full-screen window has no frame either way, so the answer from the last
    // bordered check is reused.
    if (SDL_GetWindowFlags(s_window) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN))
        return s_noWindowManager;
    int top = 0, left = 0, bottom = 0, right = 0;
    // When the frame cannot be read, a window manager is assumed.
    if (SDL_GetWindowBordersSize(s_window, &top, &left, &bottom, &right) != 0)
        return s_noWindowManager = false;
    return s_noWindowManager = top == 0 && left == 0 && bottom == 0 && right == 0;
}

// Fails when the monitor's bounds are unknown. The windowed geometry is saved only on first entry,
// so a second call while already covering does not overwrite it with the monitor's bounds.
bool coverDisplay()
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(displayIndex(), &bounds) != 0)
        return false;
    if (!s_emulatedFullscreen) {
        SDL_GetWindowPosition(s_window, &s_windowedRect.x, &s_windowedRect.y);
        SDL_GetWindowSize(s_window, &s_windowedRect.w, &s_windowedRect.h);
    }
    s_emulatedFullscreen = true;
    SDL_SetWindowBordered(s_window, SDL_FALSE);
    SDL_SetWindowPosition(s_window, bounds.x, bounds.y);
    SDL_SetWindowSize(s_window, bounds.w, bounds.h);
    SDL_RaiseWindow(s_window);
    return true;
}

// Puts back the frame and the geometry saved by the first coverDisplay.
void uncoverDisplay()
{
    s_emulatedFullscreen = false;
    SDL_SetWindowBordered(s_window, SDL_TRUE);
    SDL_SetWindowSize(s_window, s_windowedRect.w, s_windowedRect.h);
    SDL_SetWindowPosition(s_window, s_windowedRect.x, s_windowedRect.y);
}

// Off leaves emulated or SDL full screen; otherwise an active emulation or a missing window
// manager means covering the monitor, Desktop uses SDL's desktop full screen, and any other kind
// switches the monitor to the mode nearest width by height. Returns false when a step fails.
bool sdlSetFullscreen(FullscreenKind kind, int width, int height)
{
    if (!s_window)
        return false;
    if (kind == FullscreenKind::Off) {
        if (s_emulatedFullscreen) {
            uncoverDisplay();
            return true;
        }
        return SDL_SetWindowFullscreen(s_window, 0) == 0;
    }
    // No display mode changes without a window manager either: the monitor keeps its mode.
    if (s_emulatedFullscreen || noWindowManager())
        return coverDisplay();
    if (kind == FullscreenKind::Desktop)
        return SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    // The zero format and refresh rate in want let SDL choose those; SDL_GetClosestDisplayMode
    // returns null when no mode fits, and the call then fails.
    SDL_DisplayMode want{}, got{};
    want.w = width;
    want.h = height;
    if (!SDL_GetClosestDisplayMode(displayIndex(), &want, &got))
        return false;
    if (SDL_SetWindowDisplayMode(s_window, &got) != 0)
        return false;
    return SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN) == 0;
}

// Bounds of the monitor holding the window, or monitor 0 without one.
bool sdlMonitorRect(PlatformRect &rect)
{
    SDL_Rect r;
    if (!s_videoUp || SDL_GetDisplayBounds(displayIndex(), &r) != 0)
        return false;
    rect = {r.x, r.y, r.w, r.h};
    return true;
}

// Monitors whose bounds cannot be read are skipped, so an index into rects need not equal SDL's
// display index.
void sdlMonitorRects(std::vector<PlatformRect> &rects)
{
    rects.clear();
    int count = s_videoUp ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0)
            rects.push_back({r.x, r.y, r.w, r.h});
    }
}

int sdlRefreshRate()
{
    SDL_DisplayMode mode;
    if (!s_videoUp || SDL_GetCurrentDisplayMode(displayIndex(), &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

// Bits per pixel of the current mode's pixel format; 0 when video is down or the mode is unknown.
int sdlBitsPerPixel()
{
    SDL_DisplayMode mode;
    if (!s_videoUp || SDL_GetCurrentDisplayMode(displayIndex(), &mode) != 0)
        return 0;
    return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

void sdlModes(std::vector<DisplayMode> &modes)
{
    modes.clear();
    if (!s_videoUp)
        return;
    int index = displayIndex();
    int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(index, i, &m) != 0)
            continue;
        // Only adjacent entries are compared, so this relies on SDL listing the modes of one size
        // together.
        if (!modes.empty() && modes.back().width == m.w && modes.back().height == m.h)
            continue; // the same size at a lower rate: SDL lists the best rate first
        modes.push_back({m.w, m.h, m.refresh_rate});
    }
}

// Pumping moves the system's events into SDL's queue and refreshes the keyboard and mouse state
// that sdlKeyHeld reads.
void sdlGather()
{
    if (s_videoUp)
        SDL_PumpEvents();
}

void sdlKeepAwake()
{
    if (s_videoUp)
        SDL_DisableScreenSaver(); // also resets the X server's idle timer on the next pump
}

void sdlTextInput(bool on)
{
    if (!s_videoUp)
        return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// The stepped clock advances once per presented frame, after the frame's events have been
// gathered.
void sdlSwap()
{
    if (s_window)
        SDL_GL_SwapWindow(s_window);
    sdlGather();
    advanceFrameClock();
}

void sdlSetSwapInterval(int interval)
{
    if (s_window)
        SDL_GL_SetSwapInterval(interval);
}

void sdlDrawableSize(int &width, int &height)
{
    width = height = 0;
    if (s_window)
        SDL_GL_GetDrawableSize(s_window, &width, &height);
}

// Always false here: this implementation never runs offscreen.
bool sdlOffscreen() { return false; }

// Returns at most one event per call, in this priority: a quit signal, synthetic events, due
// scripted events, SDL's events, and a posted quit last.
bool sdlPoll(PlatformEvent &event)
{
    if (takeQuitSignal()) {
        event = PlatformEvent{};
        event.kind = EventKind::Quit;
        return true;
    }
    if (!s_synthetic.empty()) {
        event = std::move(s_synthetic.front());
        s_synthetic.pop_front();
        return true;
    }
    if (nextScriptedEvent(event)) {
        // The real pointer follows scripted moves, so sdlCursorGet, which reads the global mouse
        // state, agrees with the script.
        if (event.kind == EventKind::MouseMove && s_window)
            SDL_WarpMouseInWindow(s_window, event.x, event.y);
        return true;
    }
    if (s_videoUp) {
        SDL_Event sdl;
        // Events that translate drops are skipped, so one call keeps reading until it finds a
        // usable event or the queue is empty.
        while (SDL_PollEvent(&sdl))
            if (translate(sdl, event))
                return true;
    }
    if (s_quitPosted) {
        s_quitPosted = false;
        event = PlatformEvent{};
        event.kind = EventKind::Quit;
        return true;
    }
    return false;
}

// Only flagged: sdlPoll reports the quit once nothing else is pending.
void sdlPostQuit() { s_quitPosted = true; }

// Scripted presses count first, even without video. Otherwise SDL's live state is read after a
// pump, so a press made since the last poll is seen.
bool sdlKeyHeld(int vk)
{
    if (virtualKeyHeld(vk))
        return true;
    if (!s_videoUp)
        return false;
    SDL_PumpEvents();
    // Mouse buttons come from the global mouse state, so they count as held even while the pointer
    // is outside the window.
    if (vk == kVkLButton || vk == kVkRButton || vk == kVkMButton) {
        Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
        Uint32 mask = vk == kVkLButton   ? SDL_BUTTON_LMASK
                      : vk == kVkRButton ? SDL_BUTTON_RMASK
                                         : SDL_BUTTON_MMASK;
        return (buttons & mask) != 0;
    }
    int count = 0;
    const Uint8 *keys = SDL_GetKeyboardState(&count);
    // Every pressed scancode is mapped through the current layout, so either side's Shift
    // satisfies the generic code while each satisfies only its own side-specific code.
    for (int sc = 0; sc < count; ++sc) {
        if (!keys[sc])
            continue;
        SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
        if (vkFromSdlKey(key) == vk || vkSideFromSdlKey(key) == vk)
            return true;
    }
    return false;
}

// Without a window this is the virtual cursor; otherwise the global pointer position minus the
// window's position gives client coordinates.
void sdlCursorGet(int &x, int &y)
{
    if (!s_window) {
        virtualCursor(x, y);
        return;
    }
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(s_window, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
}

// The virtual cursor is updated as well as the real pointer, so both report the same position.
void sdlCursorSet(int x, int y)
{
    setVirtualCursor(x, y);
    if (s_window)
        SDL_WarpMouseInWindow(s_window, x, y);
}

// Rows are read with the caller's stride and written with the surface's pitch, which may differ.
// Pixels with alpha below 128 become fully transparent black and the rest keep their colour and
// alpha: alpha 100 gives 0,0,0,0 and alpha 200 keeps the pixel.
bool sdlCursorImage(const uint8_t *bgra, int width, int height, int stride, int hotX, int hotY)
{
    if (!s_videoUp || !bgra || width <= 0 || height <= 0)
        return false;
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
    if (!surface)
        return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t *src = bgra + static_cast<size_t>(y) * stride;
        uint8_t *dst =
            static_cast<uint8_t *>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < width; ++x) {
            uint8_t a = src[x * 4 + 3];
            bool clear = a < 128; // the mask bit: transparent
            dst[x * 4 + 0] = clear ? 0 : src[x * 4 + 0];
            dst[x * 4 + 1] = clear ? 0 : src[x * 4 + 1];
            dst[x * 4 + 2] = clear ? 0 : src[x * 4 + 2];
            dst[x * 4 + 3] = clear ? 0 : a;
        }
    }
    SDL_Cursor *cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (!cursor)
        return false;
    // The new cursor is made current before the old one is freed.
    SDL_SetCursor(cursor);
    if (s_cursor)
        SDL_FreeCursor(s_cursor);
    s_cursor = cursor;
    return true;
}

void sdlCursorDefault()
{
    if (!s_videoUp)
        return;
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (s_cursor)
        SDL_FreeCursor(s_cursor);
    s_cursor = nullptr;
}

void sdlCursorShow(bool shown)
{
    if (s_videoUp)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// text is cleared first, so on failure it is empty; SDL's copy is released with SDL_free.
bool sdlClipboardGet(std::string &text)
{
    text.clear();
    if (!s_videoUp)
        return false;
    char *got = SDL_GetClipboardText();
    if (!got)
        return false;
    text = got;
    SDL_free(got);
    return true;
}

bool sdlClipboardSet(const std::string &text)
{
    return s_videoUp && SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace

bool sdlCreateGlWindow(bool offscreen, const std::string &title, int width, int height,
                       std::string &error)
{
    if (s_window) {
        error = "the main window exists already";
        return false;
    }
    if (!videoInit(offscreen, error))
        return false;
    // Clears attributes that an earlier creation may have set.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    s_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width > 0 ? width : 1, height > 0 ? height : 1,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_window) {
        error = std::string("CreateWindow Main: ") + SDL_GetError();
        return false;
    }
    s_context = SDL_GL_CreateContext(s_window);
    if (!s_context) {
        error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        // Without a context the window is destroyed too, so a failed call leaves no window behind.
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(s_window, s_context);
    // Runs once the context exists, when the driver's libraries are loaded.
    pinGlDriver();
    // Events and quit requests from an earlier window are discarded.
    s_synthetic.clear();
    s_quitPosted = false;
    return true;
}

// Leaves the video subsystem up; only sdlShutdown takes it down. The emulation flag is cleared so
// the next window starts windowed.
void sdlDestroyGlWindow()
{
    s_emulatedFullscreen = false;
    if (s_context)
        SDL_GL_DeleteContext(s_context);
    s_context = nullptr;
    if (s_cursor) {
        // The default cursor is made current before ours is freed.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(s_cursor);
        s_cursor = nullptr;
    }
    if (s_window)
        SDL_DestroyWindow(s_window);
    s_window = nullptr;
}

void *sdlWindowHandle() { return s_window; }

// Takes down the window, the video subsystem and all pending events, so a later creation starts
// from scratch.
void sdlShutdown()
{
    sdlDestroyGlWindow();
    if (s_videoUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoUp = false;
    s_synthetic.clear();
    s_quitPosted = false;
}

// Appended as given, with no check for duplicates.
void pushSyntheticEvent(const PlatformEvent &event) { s_synthetic.push_back(event); }

bool hasSyntheticEvent() { return !s_synthetic.empty(); }

// The same order as the end of sdlPoll: synthetic events first, a posted quit only after them.
bool takeSyntheticEvent(PlatformEvent &event)
{
    if (!s_synthetic.empty()) {
        event = std::move(s_synthetic.front());
        s_synthetic.pop_front();
        return true;
    }
    if (s_quitPosted) {
        s_quitPosted = false;
        event = PlatformEvent{};
        event.kind = EventKind::Quit;
        return true;
    }
    return false;
}

void postQuitEvent() { s_quitPosted = true; }

// Assigns the slots listed below; the audio slots are assigned by installAudio.
void installSdl(PlatformOps &ops)
{
    ops.windowCreate = sdlWindowCreate;
    ops.windowDestroy = sdlWindowDestroy;
    ops.windowExists = sdlWindowExists;
    ops.windowSetTitle = sdlSetTitle;
    ops.windowShow = sdlShow;
    ops.windowMinimize = sdlMinimize;
    ops.windowRestore = sdlRestore;
    ops.windowRaise = sdlRaise;
    ops.windowState = sdlState;
    ops.windowSetStyle = sdlSetStyle;
    ops.windowSetTopmost = sdlSetTopmost;
    ops.windowSetClientSize = sdlSetClientSize;
    ops.windowGetClientSize = sdlGetClientSize;
    ops.windowSetSizeLimits = sdlSetSizeLimits;
    ops.windowSetPosition = sdlSetPosition;
    ops.windowGetPosition = sdlGetPosition;
    ops.windowFrame = sdlFrame;
    ops.windowSetFullscreen = sdlSetFullscreen;
    ops.monitorRect = sdlMonitorRect;
    ops.monitorRects = sdlMonitorRects;
    ops.monitorRefreshRate = sdlRefreshRate;
    ops.monitorModes = sdlModes;
    ops.monitorBitsPerPixel = sdlBitsPerPixel;
    ops.glSwap = sdlSwap;
    ops.glSetSwapInterval = sdlSetSwapInterval;
    ops.glDrawableSize = sdlDrawableSize;
    ops.glOffscreen = sdlOffscreen;
    ops.pollEvent = sdlPoll;
    ops.gatherEvents = sdlGather;
    ops.keepAwake = sdlKeepAwake;
    ops.postQuit = sdlPostQuit;
    ops.keyHeld = sdlKeyHeld;
    ops.cursorGetPos = sdlCursorGet;
    ops.cursorSetPos = sdlCursorSet;
    ops.cursorSetImage = sdlCursorImage;
    ops.cursorSetDefault = sdlCursorDefault;
    ops.cursorShow = sdlCursorShow;
    ops.textInput = sdlTextInput;
    ops.windowNativeId = sdlWindowNativeId;
    ops.clipboardGetText = sdlClipboardGet;
    ops.clipboardSetText = sdlClipboardSet;
}

void *sdlGlContext() { return s_context; }

} // namespace platform_detail

// Null when no context exists or name is null.
void *platformGlProcAddress(const char *name)
{
    return platform_detail::sdlGlContext() && name ? SDL_GL_GetProcAddress(name) : nullptr;
}

void *platformGlContext() { return platform_detail::sdlGlContext(); }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The suppressed leaks are the system libraries' own: nothing worth a line on standard error,
// where a game's own reports go.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

// Allocations the system's GL and windowing libraries keep until exit are theirs, not ours.
extern "C" const char *__lsan_default_suppressions()
{
    // Each entry suppresses leaks reported from a module whose name contains the given text.
    return "leak:_dri.so\nleak:libLLVM\nleak:libgallium\nleak:libEGL_mesa\nleak:libGLX_mesa\n"
           "leak:libX11\nleak:libdbus\nleak:libfontconfig\n";
}
#endif
#endif
