// The main window: creation, the window procedure, message pumping, the timed wait, the custom
// cursor and its mover, the wallpaper.

#include "shell/main_window.h"

#include "base/codepage.h"
#include "base/hash.h"
#include "base/report.h"
#include "image/image.h"
#include "image/image_cache.h"
#include "persist/settings.h"
#include "platform/cursor_file.h"
#include "platform/files.h"
#include "platform/memory_info.h"
#include "platform/single_instance.h"
#include "render/render.h"
#include "resource/archive.h"
#include "runtime/interpreter.h"
#include "shell/display.h"
#include "shell/event_wait.h"
#include "shell/find_dialog.h"
#include "shell/image_link.h"
#include "shell/window_menu.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

WindowState g_window;
WindowHooks g_windowHooks;

namespace {

// The single-instance lock for this game; a lockFd below 0 means no claim is held, and raise
// requests are then ignored.
InstanceChannel s_instance;

// The running cursor move: from (x0, y0) to (x1, y1) in client pixels over `duration` ms.
struct CursorMove {
    bool running = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The position last given to the platform, so a step that lands on the same pixel sets
    // nothing.
    int lastX = 0, lastY = 0;
    uint32_t start = 0, duration = 0;
};
CursorMove s_move;

// A raise request of a second copy: the window comes back from the taskbar and to the front.
void answerInstanceRequests()
{
    if (s_instance.lockFd < 0 || !platformInstanceRaiseRequested(s_instance))
        return;
    // A minimized window is restored before it is raised; each platform hook is skipped when
    // absent.
    if (g_platform.windowState && (g_platform.windowState() & kWindowMinimized))
        g_platform.windowRestore();
    if (g_platform.windowRaise)
        g_platform.windowRaise();
}

void stageToClient(int &x, int &y) { displayStageToClient(x, y); }

// Only the string's bytes are lowered, so the suffix must be given in lower case; for example
// "ARROW.CUR" matches ".cur".
bool endsWithNoCase(const std::string &s, const char *suffix)
{
    size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// Reads a file from the game folder or the archives (Shift_JIS path).
bool readResource(const std::string &pathSjis, std::vector<uint8_t> &bytes)
{
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    // A failed load can still leave a buffer, which is freed before returning false; on success
    // the bytes are copied out before the buffer is released.
    if (!loadFile(pathSjis.c_str(), &buffer, &size, &capacity) || !buffer) {
        freeMemory(buffer);
        return false;
    }
    bytes.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    freeMemory(buffer);
    return true;
}

// A cursor or wallpaper picture: neither cached nor replaced by its high-resolution variant;
// null after the loader reported.
Image *loadPicture(const std::string &pathSjis) { return loadImageCached(pathSjis, false, false); }

// What the window does with a message before anyone else sees it. True: consumed.
bool windowProcedure(const PlatformEvent &e)
{
    switch (e.kind) {
    case EventKind::CloseRequest:
        // closeRequest is 2 when the close came while minimized, else 1; the event is not
        // consumed, so the event waits still see it.
        g_window.closeRequest = g_window.minimized ? 2 : 1;
        return false;
    case EventKind::Activate:
    case EventKind::Deactivate:
        g_window.active = e.kind == EventKind::Activate;
        // Bit 1 of systemActive follows the activation and bit 0 is kept; for example bit 0 set
        // and active gives 3.
        g_settings.systemActive = (g_settings.systemActive & 1) | (g_window.active ? 2 : 0);
        menuHandleEvent(e);
        return false;
    case EventKind::Minimized:
    case EventKind::Restored:
    case EventKind::Maximized: {
        bool minimized = e.kind == EventKind::Minimized;
        // minimizedChanged is set only on a change between minimized and not; Restored and
        // Maximized both count as not minimized.
        if (minimized != g_window.minimized)
            g_window.minimizedChanged = true;
        g_window.minimized = minimized;
        displayOnSizeState(e.kind);
        return false;
    }
    case EventKind::Resized:
        displayOnResized(e.x, e.y);
        return false;
    case EventKind::Moved:
        displayOnMoved(e.x, e.y);
        return false;
    case EventKind::DisplayChanged:
        refreshMonitorGeometry();
        return false;
    case EventKind::Expose:
        if (g_windowHooks.paint)
            g_windowHooks.paint();
        return false;
    case EventKind::Text:
        // Typed text goes only to the find dialog; text it does not take reaches the game.
        return findDialogHandleEvent(e);
    case EventKind::KeyDown:
        // While the menu is open the find dialog gets no keys; otherwise the dialog has first
        // pick.
        if (!menuOpen() && findDialogHandleEvent(e))
            return true;
        // Every key except Alt+Enter goes to the menu. Alt+Enter is still shown to the menu, then
        // toggles full screen unless the key repeats or the display mode is locked, and it is
        // always consumed.
        if (menuOpen() || !(e.system && e.vk == kVkReturn))
            return menuHandleEvent(e);
        menuHandleEvent(e); // Alt was not pressed alone
        if (!e.repeat && !g_displayModeLocked)
            displaySetFullScreen(g_settings.fullScreen == 0, true);
        return true;
    case EventKind::KeyUp:
        // Releases go to the dialog, then to the menu; a Shift or Tab release that neither took is
        // passed to readingKeyUp and still reaches the game.
        if ((!menuOpen() && findDialogHandleEvent(e)) || menuHandleEvent(e))
            return true;
        if ((e.vk == kVkShift || e.vk == kVkTab) && g_windowHooks.readingKeyUp)
            g_windowHooks.readingKeyUp(e.vk);
        return false;
    case EventKind::MouseDown:
    case EventKind::MouseUp:
        // Presses the dialog does not take go to the menu and, failing that, to the game.
        if (!menuOpen() && findDialogHandleEvent(e))
            return true;
        return menuHandleEvent(e);
    case EventKind::MouseMove:
        // Moves skip the find dialog and go only to the menu.
        return menuHandleEvent(e);
    default:
        return false;
    }
}

} // namespace

void windowReset()
{
    // Clears the window state and hooks, then each module that keeps window-side state; a running
    // cursor move is dropped without placing the cursor at its target.
    g_window = WindowState{};
    g_windowHooks = WindowHooks{};
    eventWaitReset();
    s_move = CursorMove{};
    menuReset();
    findDialogReset();
}

bool windowCreateMain(int clientWidth, int clientHeight)
{
    if (g_window.created)
        return true;
    // Headless runs (tests, benchmarks) run many copies of one game side by side.
    if (!g_platformConfig.headless && !windowClaimInstance("")) {
        windowRequestQuit();
        return false;
    }
    std::string error;
    if (!g_platform.windowCreate(sjisToUtf8(g_window.titleSjis), clientWidth, clientHeight,
                                 error)) {
        ReportError("CreateWindow Main");
        std::fprintf(stderr, "%s\n", error.c_str());
        windowRequestQuit();
        return false;
    }
    g_window.created = true;
    // A wheel step of 40 units, a third of 120; waitWithFrames stops once the wheel sum reaches
    // -40.
    g_window.wheelStep = 120 / 3;
    platformSetStageToClient(stageToClient);
    imageLinkWindowCreated(platformAvailableMemory()); // CacheAutoSize: free memory now
    return true;
}

void windowSetText(const std::string &textSjis)
{
    // The title is stored before any window exists, because windowCreateMain uses it both for the
    // window and for the instance identity; setting a title without a window creates a 640 x 480
    // one.
    g_window.titleSjis = textSjis;
    if (g_window.created) {
        g_platform.windowSetTitle(sjisToUtf8(textSjis));
        return;
    }
    if (!windowCreateMain(640, 480))
        windowRequestQuit();
}

void windowDestroyMain()
{
    // The destroy hook is optional; the created flag, the stage mapping, the image limit and the
    // instance lock are released either way.
    if (g_window.created && g_platform.windowDestroy)
        g_platform.windowDestroy();
    g_window.created = false;
    platformSetStageToClient(nullptr);
    imageLinkReset();
    platformInstanceRelease(s_instance);
}

bool windowClaimInstance(const std::string &folder)
{
    // The same game: the same window title (the class name of the check) in the same folder.
    std::string identity = g_window.titleSjis + '\0' + fileSystemCurrentFolder();
    // Only a claim held by another copy fails; every other outcome counts as ours.
    return platformInstanceClaim(s_instance, identity, folder) != InstanceClaim::Other;
}

void windowRequestQuit()
{
    g_window.quit = true;
    // Sets the interpreter's endRequested as well as the window's quit flag.
    g_interp.endRequested = true;
}

MessageResult windowTakeMessage(PlatformEvent &event)
{
    // Each call advances a running cursor move and answers raise requests first, even when no
    // message is waiting.
    windowStepCursorMove();
    answerInstanceRequests();
    // Without a poll hook there are never any messages.
    if (!g_platform.pollEvent || !g_platform.pollEvent(event))
        return MessageResult::None;
    if (event.kind == EventKind::Quit) {
        windowRequestQuit();
        return MessageResult::Quit;
    }
    // Consumed messages are hidden from callers; Event means the caller should handle the message.
    return windowProcedure(event) ? MessageResult::Consumed : MessageResult::Event;
}

bool pumpMessages()
{
    PlatformEvent event;
    // True while the run goes on: false on a Quit message or once a quit was requested anywhere.
    return windowTakeMessage(event) != MessageResult::Quit && !g_window.quit;
}

// Runs the drawFrame hook with the elapsed and total milliseconds for `duration` ms, pumping
// messages between frames. It returns early on a quit or when the interpreter deadline has passed.
// It breaks out on a close request or minimizing, and, when effectCancel is on, on Enter or
// Control pressed, a left click that began inside the wait, or the wheel turned down by one step.
void waitWithFrames(int drawArgument, uint32_t duration, int extra)
{
    uint32_t start = g_platform.ticks();
    bool pressed = false;
    int wheel = 0;
    while (g_platform.ticks() - start < duration) {
        PlatformEvent e;
        MessageResult r = windowTakeMessage(e);
        if (r == MessageResult::Quit || g_window.quit || interpreterDeadlinePassed())
            return;
        if (g_window.closeRequest || g_window.minimized)
            break;
        if (r == MessageResult::Event && g_settings.effectCancel) {
            if (e.kind == EventKind::KeyDown && (e.vk == kVkReturn || e.vk == kVkControl))
                break;
            if (e.kind == EventKind::MouseDown && e.button == kMouseLeft)
                pressed = true;
            if (e.kind == EventKind::MouseUp && e.button == kMouseLeft && pressed)
                break;
            if (e.kind == EventKind::Wheel) {
                wheel += e.wheel;
                // Upward turns add positive amounts that offset downward ones; for example +40
                // then -80 leaves -40 and breaks.
                if (g_window.wheelStep > 0 && wheel <= -g_window.wheelStep)
                    break;
            }
        }
        uint32_t elapsed = g_platform.ticks() - start;
        bool drawn = g_windowHooks.drawFrame &&
                     g_windowHooks.drawFrame(drawArgument, static_cast<int>(elapsed),
                                             static_cast<int>(duration), extra);
        if (!drawn)
            g_platform.sleep(1); // no frame to pace the wait: do not spin
    }
}

// The path is stored in the window state and the settings before anything is loaded, so it stays
// stored even when loading fails. The default cursor is set first, and an empty path stops there.
// .cur and .ani files are decoded by the platform with their own hot spot; any other file is
// loaded as a picture with its hot spot at 0,0.
void windowSetCursor(const std::string &pathSjis)
{
    g_window.cursorFileSjis = pathSjis;
    settingTextSet(g_settings.cursorFile, pathSjis);
    if (!g_platform.cursorSetDefault)
        return;
    g_platform.cursorSetDefault();
    if (pathSjis.empty())
        return;
    if (endsWithNoCase(pathSjis, ".cur") || endsWithNoCase(pathSjis, ".ani")) {
        std::vector<uint8_t> bytes;
        CursorPicture cursor;
        std::string error;
        if (!readResource(pathSjis, bytes) ||
            !platformDecodeCursor(bytes.data(), bytes.size(), cursor, error)) {
            ReportError("CreateAlphaCursor\n" + pathSjis + " " + (error.empty() ? "" : error));
            return;
        }
        // The decoded cursor is BGRA at 4 bytes per pixel, so a row is width * 4 bytes.
        if (!g_platform.cursorSetImage(cursor.bgra.data(), cursor.width, cursor.height,
                                       cursor.width * 4, cursor.hotX, cursor.hotY))
            ReportError("CreateAlphaCursor\n" + pathSjis);
        return;
    }
    Image *img = loadPicture(pathSjis);
    if (!img)
        return;
    // The picture is handed over at 4 bytes per pixel with the hot spot at the top-left, and is
    // freed once the hook returns.
    g_platform.cursorSetImage(reinterpret_cast<const uint8_t *>(img->pixels), img->width,
                              img->height, img->width * 4, 0, 0);
    freeImage(&img);
}

void windowSetCursorPos(int x, int y, int speed, bool convert)
{
    // A move still running is finished first.
    while (s_move.running && !g_window.quit) {
        // Pumping advances the move, because windowTakeMessage calls windowStepCursorMove; a quit
        // ends this loop even while the old move is still marked running.
        pumpMessages();
        if (s_move.running)
            g_platform.sleep(1);
    }
    int cx = x, cy = y;
    if (convert)
        displayStageToClient(cx, cy);
    int wx = 0, wy = 0;
    g_platform.windowGetPosition(wx, wy);
    // A target more than 3000 pixels off to the left or top of the screen is replaced by the
    // monitor's centre, converted back to client pixels.
    if (cx + wx < -3000 || cy + wy < -3000) {
        cx = g_display.monitor.x + g_display.monitor.w / 2 - wx;
        cy = g_display.monitor.y + g_display.monitor.h / 2 - wy;
    }
    // A zero or negative speed places the cursor at once, with no move.
    if (speed <= 0) {
        g_platform.cursorSetPos(cx, cy);
        return;
    }
    int sx = 0, sy = 0;
    g_platform.cursorGetPos(sx, sy);
    int distance = static_cast<int>(std::hypot(cx - sx, cy - sy));
    s_move.running = true;
    s_move.x0 = sx;
    s_move.y0 = sy;
    s_move.x1 = cx;
    s_move.y1 = cy;
    s_move.lastX = sx;
    s_move.lastY = sy;
    s_move.start = g_platform.ticks();
    // The duration grows with speed times distance, and OR-ing in 2 keeps it from being 0. For
    // example, speed 3 over 100 pixels gives 300 / 8 = 37, and 37 | 2 = 39 ms; a zero distance
    // gives 2 ms.
    s_move.duration = static_cast<uint32_t>(speed * distance / 8) | 2u;
}

void windowStepCursorMove()
{
    if (!s_move.running)
        return;
    uint32_t e = g_platform.ticks() - s_move.start;
    if (e >= s_move.duration) {
        g_platform.cursorSetPos(s_move.x1, s_move.y1);
        s_move.running = false;
        return;
    }
    // k = 1 - (1 - p)^3 starts fast and slows into the target; halfway through, p = 0.5 gives t =
    // 0.5 and k = 0.875.
    double t = 1.0 - static_cast<double>(e) / s_move.duration;
    double k = 1.0 - t * t * t;
    int x = s_move.x0 + static_cast<int>((s_move.x1 - s_move.x0) * k);
    int y = s_move.y0 + static_cast<int>((s_move.y1 - s_move.y0) * k);
    if (x != s_move.lastX || y != s_move.lastY) {
        g_platform.cursorSetPos(x, y);
        s_move.lastX = x;
        s_move.lastY = y;
    }
}

bool windowCursorMoving() { return s_move.running; }

// The path is stored first; without a renderer nothing is shown. An empty path and a picture that
// fails to load both give the black background.
void windowSetWallPaper(const std::string &pathSjis)
{
    g_window.wallPaperSjis = pathSjis;
    settingTextSet(g_settings.wallPaper, pathSjis);
    if (!renderReady())
        return;
    if (pathSjis.empty()) {
        renderSetWallpaper(nullptr, 0, 0, 0);
        return;
    }
    Image *img = loadPicture(pathSjis);
    if (!img) {
        renderSetWallpaper(nullptr, 0, 0, 0); // the black background
        return;
    }
    renderSetWallpaper(reinterpret_cast<const uint8_t *>(img->pixels), img->width, img->height,
                       img->width * 4);
    freeImage(&img);
}
