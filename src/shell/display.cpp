// Display geometry: presets, stage size, window size, full-screen rectangles, aspect-keeping
// sizing and the coordinate mappings. Window placement goes through g_platform; the picture
// itself is drawn by the renderer from the presentation this file hands it.

#include "shell/display.h"
#include "shell/system_report.h"

#include "base/report.h"
#include "persist/settings.h"
#include "render/render.h"
#include "shell/dialog_window.h"
#include "shell/shell_messages.h"
#include "shell/startup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

// Computes the display geometry from the logical size, the Resolution setting and the monitor, and
// keeps it in g_display next to the settings in g_settings. setupDisplay runs once: it builds the
// presets and the scales, then calls displaySizesStep. That sets the stage size, tells the
// renderer, sets the client size and calls refreshMonitorGeometry, which derives the full-screen
// rectangles, the fit and cover sizes and the largest client size. Player actions and window
// events change settings, then go through applyDisplayMode, setClientSize or
// displayUpdatePresentation, which hand a PresentationInput to the renderer once renderReady. The
// coordinate mappings at the end read the same state.
DisplayGeometry g_display;
DisplayHooks g_displayHooks;
// Blocks only player-initiated switches in displaySetFullScreen; displayReset clears it.
bool g_displayModeLocked = false;
// Raised only by displaySetFullScreen with fromPlayer. g_aspectChanges is raised on every real
// change in displaySetAspect, whoever calls it.
int g_fullScreenChanges = 0;
int g_aspectChanges = 0;

namespace {

// The display-mode size for full-screen mode 0, and the picture rectangle pictureRect falls back
// to.
constexpr int kFull1Width = 800, kFull1Height = 600;

struct PresetTable {
    int ratioW, ratioH;
    int sizes[10][2];
};

// Each table holds ten sizes of one ratio, smallest first. presets[0] becomes the smallest client
// size, both in displaySizingAdjust and in the window size limits.
const int k169[10][2] = {{480, 270},  {640, 360},  {800, 450},  {960, 540},  {1024, 576},
                         {1280, 720}, {1366, 768}, {1440, 810}, {1600, 900}, {1920, 1080}};
const int k43[10][2] = {{400, 300},  {640, 480},  {800, 600},   {960, 720},   {1024, 768},
                        {1200, 900}, {1280, 960}, {1400, 1050}, {1440, 1080}, {1600, 1200}};
const int k34[10][2] = {{300, 400},  {480, 640},  {600, 800},   {720, 960},   {768, 1024},
                        {900, 1200}, {960, 1280}, {1050, 1400}, {1080, 1440}, {1200, 1600}};
const int k916[10][2] = {{270, 480},  {360, 640},  {450, 800},  {540, 960},  {576, 1024},
                         {720, 1280}, {768, 1366}, {810, 1440}, {900, 1600}, {1080, 1920}};

// Rounds half up only for non-negative values; a negative v truncates toward zero, so -1.7 gives
// -1.
int roundPositive(double v) { return static_cast<int>(v + 0.5); }

bool fullScreen() { return g_settings.fullScreen != 0; }

// The text is dropped without notice when the file cannot be opened.
void appendInformation(const std::string &text)
{
    std::string path = reportLogFolder() + "Information.txt";
    if (FILE *f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// Writes left, top, right, bottom (right = x + w), not the width and height: {0, 0, 1280, 720} as
// Src1 gives "Src1    0,    0, 1280,  720".
std::string rectLine(const char *name, int n, const PlatformRect &r)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s%d %4d, %4d, %4d, %4d", name, n, r.x, r.y, r.x + r.w,
                  r.y + r.h);
    return buffer;
}

// The place of the picture in full-screen mode k (client coordinates = monitor coordinates).
PlatformRect pictureRect(int k)
{
    // Mode 0 and any value outside 1-4 fall through to the 800x600 rectangle at the origin.
    if (k >= 1 && k <= 4)
        return g_display.dest[k];
    return PlatformRect{0, 0, kFull1Width, kFull1Height};
}

} // namespace

// Restores the default-built geometry (ready false, sizeState 0) and zeroes the lock and the
// counters; g_settings is left as it is.
void displayReset()
{
    g_display = DisplayGeometry{};
    g_displayModeLocked = false;
    g_fullScreenChanges = 0;
    g_aspectChanges = 0;
}

void displayBuildPresets(int lw, int lh, bool aspectSwitching)
{
    // Reduces Lw:Lh by their gcd: 1280x720 gives g 80, so 16:9. 0x0 gives g 0, and the guards
    // leave rw = rh = 0.
    int g = std::gcd(lw, lh);
    int rw = g ? lw / g : 0, rh = g ? lh / g : 0;
    const int(*table)[2] = nullptr;
    // A 16:9 stage takes the 4:3 table while ScreenAspect is 1. A ratio with no table, such as
    // 1000x700 (10:7), makes all ten presets Lw x Lh.
    if (rw == 16 && rh == 9)
        table = g_settings.screenAspect == 1 ? k43 : k169;
    else if (rw == 4 && rh == 3)
        table = k43;
    else if (rw == 3 && rh == 4)
        table = k34;
    else if (rw == 9 && rh == 16)
        table = k916;
    // With switching allowed, any ratio but 16:9 and 9:16 forces ScreenAspect to 1.
    // displaySizesStep then uses 3/4 of the width as the height.
    if (aspectSwitching && !(rw == 16 && rh == 9) && !(rw == 9 && rh == 16))
        g_settings.screenAspect = 1;
    for (int i = 0; i < 10; ++i) {
        DisplayPreset &p = g_display.presets[i];
        p.width = table ? table[i][0] : lw;
        p.height = table ? table[i][1] : lh;
        int n = std::snprintf(p.label, sizeof p.label, "%4dx%4d", p.width, p.height);
        // The one-to-one suffix is added only to the preset whose width equals Resolution, and
        // only when it fits after the formatted size; otherwise the plain size stays.
        if (p.width == g_settings.resolution && n > 0 &&
            static_cast<size_t>(n) + sizeof shell_msg::kOneToOne <= sizeof p.label)
            std::snprintf(p.label + n, sizeof p.label - n, "%s", shell_msg::kOneToOne);
    }
}

bool setupDisplay(int lw, int lh, int baseWidth, int flags)
{
    // Returns before anything is written or logged.
    if (lw <= 0 || lh <= 0)
        return false;
    systemReportWrite(reportLogFolder());
    // A Resolution of 0 or less means the logical width, so stageScale becomes 1.
    if (g_settings.resolution <= 0)
        g_settings.resolution = lw;
    // Bits used: 1 is passed to the dialog, 2 skips the dialog, 4 fixes the window style, 8 turns
    // aspect switching off.
    g_display.aspectSwitching = !(flags & 8);
    displayBuildPresets(lw, lh, g_display.aspectSwitching);
    // The dialog runs only when startingSetUp is set and bit 2 is clear; a false return from it
    // ends setup after the log line.
    if (g_settings.startingSetUp && !(flags & 2) &&
        !startupDialogRun(lw, lh, baseWidth > 0 ? baseWidth : lw, (flags & 1) != 0)) {
        // The player ended the program in the dialog: its settings as they stand, then fail.
        char lines[320];
        std::snprintf(lines, sizeof lines,
                      "FullScreen%d FullMode%d WindowWidth%d VSyncWait%d\n"
                      "Resolution%d ScreenAspect%d CacheMaxSize%d LookaHead%d\n"
                      "Interpolation%d TextureMax%d ColorMode%d ColorBlend%d\n",
                      g_settings.fullScreen, g_settings.fullMode, g_settings.windowWidth,
                      g_settings.vSyncWait, g_settings.resolution, g_settings.screenAspect,
                      static_cast<int>(g_settings.cacheMaxSize >> 20), g_settings.lookaHead,
                      g_settings.interpolation, g_settings.textureMax, g_settings.colorMode,
                      g_settings.colorBlend);
        appendInformation(lines);
        return false;
    }
    // The window width follows Resolution. For a 16:9 or 4:3 stage the height uses 4:3 when
    // ScreenAspect is 1, else 16:9: Resolution 1280 gives 960 or 720. Other ratios keep Lw:Lh.
    if (g_settings.resolutionWindow) {
        g_settings.windowWidth = g_settings.resolution;
        int g = std::gcd(lw, lh);
        int rw = lw / g, rh = lh / g;
        int p = lw, q = lh;
        if ((rw == 16 && rh == 9) || (rw == 4 && rh == 3)) {
            p = g_settings.screenAspect == 1 ? 4 : 16;
            q = g_settings.screenAspect == 1 ? 3 : 9;
        } else if ((rw == 9 && rh == 16) || (rw == 3 && rh == 4)) {
            p = g_settings.screenAspect == 1 ? 3 : 9;
            q = g_settings.screenAspect == 1 ? 4 : 16;
        }
        g_settings.windowHeight = g_settings.windowWidth * q / p;
    }
    // Bit 4 sets WindowChange to 1, which applyDisplayMode turns into the fixed style, and clears
    // windowMenu and menuLock1.
    if (flags & 4) {
        g_settings.windowChange = 1;
        g_settings.windowMenu = 0;
        g_settings.menuLock1 = 0;
    }
    // An authored width of 0 (or less) would divide by zero: the logical width stands in.
    if (baseWidth <= 0)
        baseWidth = lw;
    g_display.logicalWidth = lw;
    g_display.logicalHeight = lh;
    g_display.baseWidth = baseWidth;
    // Halved in integers before conversion: Lw 1279 gives 639, not 639.5.
    g_display.halfLogicalWidth = static_cast<float>(lw / 2);
    g_display.halfLogicalHeight = static_cast<float>(lh / 2);
    // Resolution 1920 with Lw 1280 gives 1.5; altScale divides by the base width instead.
    g_display.stageScale = static_cast<float>(g_settings.resolution) / lw;
    g_display.altScale = static_cast<float>(g_settings.resolution) / baseWidth;
    g_display.baseRatio = static_cast<float>(baseWidth) / lw;
    g_display.inverseBaseRatio = static_cast<float>(lw) / baseWidth;
    // Rebuilds the presets again and may replace logicalHeight with the 4:3 height.
    displaySizesStep(lw, lh, g_display.aspectSwitching);
    std::string lines;
    // Logged after refreshMonitorGeometry has filled the Src and Dest rectangles of modes 1-4.
    for (int n = 1; n <= 4; ++n)
        lines += rectLine("Src", n, g_display.source[n]) + "\t" +
                 rectLine("Dest", n, g_display.dest[n]) + "\n";
    appendInformation(lines);
    // Set only on success; both failure paths leave it false.
    g_display.ready = true;
    return true;
}

void displaySizesStep(int lw, int lh, bool aspectSwitching)
{
    displayBuildPresets(lw, lh, aspectSwitching);
    // 1280 becomes 960 here when 4:3 is chosen.
    if (aspectSwitching && g_settings.screenAspect == 1)
        lh = lw * 3 / 4;
    g_display.logicalWidth = lw;
    g_display.logicalHeight = lh;
    g_display.halfLogicalHeight = static_cast<float>(lh / 2);
    // Logical 1280x720 at stageScale 1.5 gives a 1920x1080 stage.
    g_display.stageWidth = roundPositive(lw * static_cast<double>(g_display.stageScale));
    g_display.stageHeight = roundPositive(lh * static_cast<double>(g_display.stageScale));
    g_display.halfStageWidth = static_cast<float>(g_display.stageWidth / 2);
    g_display.halfStageHeight = static_cast<float>(g_display.stageHeight / 2);
    g_display.aspect = static_cast<float>(g_display.stageWidth) / g_display.stageHeight;
    // The renderer's stage is resized only when it exists and its size differs.
    if (renderReady() && (renderStageWidth() != g_display.stageWidth ||
                          renderStageHeight() != g_display.stageHeight))
        renderResizeStage(g_display.stageWidth, g_display.stageHeight);
    // A saved window size wins; if either part is zero, the client takes the stage size.
    if (g_settings.windowWidth && g_settings.windowHeight)
        setClientSize(g_settings.windowWidth, g_settings.windowHeight);
    else
        setClientSize(g_display.stageWidth, g_display.stageHeight);
    // Frame metrics need the client size, and the monitor geometry needs the stage size and frame,
    // so this order matters.
    displayFrameMetrics();
    refreshMonitorGeometry();
    g_display.stagePixels = g_display.stageWidth * g_display.stageHeight;
}

void displayFrameMetrics()
{
    int l = 0, t = 0, r = 0, b = 0;
    // Without a window the frame counts as zero, so the outer size equals the client size.
    if (g_platform.windowFrame && g_platform.windowExists && g_platform.windowExists())
        g_platform.windowFrame(l, t, r, b);
    g_display.frameWidth = l + r;
    g_display.frameHeight = t + b;
    g_display.outerWidth = g_settings.windowWidth + g_display.frameWidth;
    g_display.outerHeight = g_settings.windowHeight + g_display.frameHeight;
}

void setClientSize(int width, int height)
{
    // A zero argument keeps that dimension. The presentation is updated even for (0, 0), which
    // displayBackBufferStep relies on to refresh it.
    if (width) {
        g_settings.windowWidth = width;
        g_display.outerWidth = width + g_display.frameWidth;
    }
    if (height) {
        g_settings.windowHeight = height;
        g_display.outerHeight = height + g_display.frameHeight;
    }
    displayUpdatePresentation();
}

void refreshMonitorGeometry()
{
    PlatformRect m;
    // On failure it keeps the last monitor, or 1920x1080 when none is known yet.
    if (!g_platform.monitorRect || !g_platform.monitorRect(m)) {
        ReportError("GetMonitorInfo");
        m = g_display.monitor.w > 0 ? g_display.monitor : PlatformRect{0, 0, 1920, 1080};
    }
    g_display.monitor = m;
    int W = g_display.stageWidth, H = g_display.stageHeight;
    // With no stage size yet, it returns before any rectangle, limit or refresh rate changes.
    if (W <= 0 || H <= 0)
        return;
    int MW = m.w, MH = m.h;
    for (int k = 1; k <= 4; ++k)
        g_display.source[k] = PlatformRect{0, 0, W, H};
    // Mode 1 stretches to the whole monitor. Mode 2 centres the stage at 1:1: a 1280-wide stage on
    // 1920 gives x 320, and a stage larger than the monitor gets negative offsets.
    g_display.dest[1] = PlatformRect{0, 0, MW, MH};
    g_display.dest[2] = PlatformRect{(MW - W) >> 1, (MH - H) >> 1, W, H};
    // Monitor 1920x1200 with stage 1280x720: 1.5 is not above 1.667, so fit is 1920x1080 and cover
    // is round(1200/720*1280) = 2133 by 1200.
    bool wider = static_cast<double>(MW) / W > static_cast<double>(MH) / H;
    if (wider) {
        g_display.fitWidth = MH * W / H;
        g_display.fitHeight = MH;
        g_display.coverWidth = MW;
        g_display.coverHeight = roundPositive(static_cast<double>(MW) / W * H);
    } else {
        g_display.fitWidth = MW;
        g_display.fitHeight = MW * H / W;
        g_display.coverWidth = roundPositive(static_cast<double>(MH) / H * W);
        g_display.coverHeight = MH;
    }
    // Mode 3 centres the fit size (y 60 in the example). Mode 4 centres the cover size, so it
    // overhangs the monitor on one axis.
    g_display.dest[3] =
        PlatformRect{(MW - g_display.fitWidth) >> 1, (MH - g_display.fitHeight) >> 1,
                     g_display.fitWidth, g_display.fitHeight};
    g_display.dest[4] =
        PlatformRect{(MW - g_display.coverWidth) >> 1, (MH - g_display.coverHeight) >> 1,
                     g_display.coverWidth, g_display.coverHeight};
    // These are the most negative offsets edge scrolling may reach: 1920 - 2133 = -213, so
    // dest[4].x stays within -213..0.
    g_display.zoomLimitX = MW - g_display.coverWidth;
    g_display.zoomLimitY = MH - g_display.coverHeight;

    // The largest client size whose window still fits the monitor, in the stage's aspect.
    int fw = g_display.frameWidth, fh = g_display.frameHeight;
    // Subtracts the frame from the fit size, adding 1 when a frame size is odd. A frame of 16x39
    // on a 1920x1080 fit gives K 1904 and M 1040.
    int K = g_display.fitWidth - fw - (fw % 2), M = g_display.fitHeight - fh - (fh % 2);
    // Takes the tighter dimension, rounds the other to nearest with +half, then checks it plus the
    // frame fits the monitor. Example: 1040/720 is not above 1904/1280, so r = (1904*720+640)/1280
    // = 1071. 1200 is not below 39+1071, so the result is 1904x1071.
    if (static_cast<double>(M) / H > static_cast<double>(K) / W) {
        int c = (M * W + H / 2) / H;
        if (MW < fw + c) {
            g_display.maxClientWidth = K;
            g_display.maxClientHeight = (K * H + W / 2) / W;
        } else {
            g_display.maxClientWidth = c;
            g_display.maxClientHeight = M;
        }
    } else {
        int r = (K * H + W / 2) / W;
        if (MH < fh + r) {
            g_display.maxClientWidth = (M * W + H / 2) / H;
            g_display.maxClientHeight = M;
        } else {
            g_display.maxClientWidth = K;
            g_display.maxClientHeight = r;
        }
    }
    // A window whose outer size reaches the monitor on either axis is shrunk to the largest client
    // size.
    if (!fullScreen() && (g_display.outerWidth >= MW || g_display.outerHeight >= MH))
        setClientSize(g_display.maxClientWidth, g_display.maxClientHeight);
    // LimitFps 0 paces the renderer by the monitor rate, and 0 when the platform cannot tell;
    // otherwise the set limit is used.
    if (g_settings.limitFps == 0) {
        int rate = g_platform.monitorRefreshRate ? g_platform.monitorRefreshRate() : 0;
        renderSetRefreshRate(rate);
    } else {
        renderSetLimitFps(g_settings.limitFps);
    }
    // The size limits run from the smallest preset to the largest client size.
    if (g_platform.windowSetSizeLimits && g_platform.windowExists && g_platform.windowExists())
        g_platform.windowSetSizeLimits(g_display.presets[0].width, g_display.presets[0].height,
                                       g_display.maxClientWidth, g_display.maxClientHeight);
    displayUpdatePresentation();
}

void displayUpdatePresentation()
{
    // Does nothing until the renderer is ready, so early calls from setup are harmless.
    if (!renderReady())
        return;
    PresentationInput in;
    in.filter = g_settings.interpolation;
    in.fullScreen = fullScreen();
    in.fullMode = g_settings.fullMode;
    if (in.fullScreen) {
        // In full screen the client is 800x600 for mode 0, else the monitor size.
        PlatformRect whole = g_settings.fullMode == 0
                                 ? PlatformRect{0, 0, kFull1Width, kFull1Height}
                                 : PlatformRect{0, 0, g_display.monitor.w, g_display.monitor.h};
        in.clientWidth = whole.w;
        in.clientHeight = whole.h;
    } else {
        in.clientWidth = g_settings.windowWidth;
        in.clientHeight = g_settings.windowHeight;
        // A maximised window can be larger than the kept aspect: centre the picture in it.
        int dw = 0, dh = 0;
        if (g_platform.windowGetClientSize)
            g_platform.windowGetClientSize(dw, dh);
        // Actual client 1920x1017 with set width 1808 gives offsetX 56.
        if (dw > in.clientWidth)
            in.offsetX = (dw - in.clientWidth) / 2;
        if (dh > in.clientHeight)
            in.offsetY = (dh - in.clientHeight) / 2;
    }
    for (int k = 1; k <= 4; ++k) {
        const PlatformRect &d = g_display.dest[k];
        // Includes dest[4] as moved by displayEdgeScroll.
        in.dest[k] = RenderRect{d.x, d.y, d.w, d.h};
    }
    renderSetPresentation(in);
    // Only in modes 2 and 3, the centred 1:1 and fit rectangles, which can leave parts of the
    // monitor outside the picture.
    renderSetWallpaperShown(in.fullScreen && (in.fullMode == 2 || in.fullMode == 3));
}

bool displayBackBufferStep(bool resetFlag)
{
    // Stage-sized for full-screen mode 0 or filter 0; monitor-sized otherwise.
    bool stageSized = (fullScreen() && g_settings.fullMode == 0) || g_settings.interpolation == 0;
    int w = stageSized ? g_display.stageWidth : g_display.monitor.w;
    int h = stageSized ? g_display.stageHeight : g_display.monitor.h;
    // With an unchanged size and resetFlag, only the presentation is refreshed. Every path returns
    // true.
    if (w == g_display.backBufferWidth && h == g_display.backBufferHeight && resetFlag) {
        setClientSize(0, 0);
        return true;
    }
    // The GL window presents whatever size it has: storing the size and recomputing the
    // presentation is the whole of the "reset".
    g_display.backBufferWidth = w;
    g_display.backBufferHeight = h;
    displayUpdatePresentation();
    return true;
}

void applyDisplayMode(bool resetFlag, bool placeFlag, bool styleFlag)
{
    // Does nothing without a window.
    if (!g_platform.windowExists || !g_platform.windowExists())
        return;
    if (fullScreen()) {
        // Mode 0 changes the display mode to 800x600; the other modes use desktop full screen. The
        // monitor is re-read afterwards because its size may have changed.
        if (g_settings.fullMode == 0) {
            if (!g_platform.windowSetFullscreen(FullscreenKind::ModeChange, kFull1Width,
                                                kFull1Height))
                ReportError("ChangeDisplaySettings FULLSCREEN");
        } else if (!g_platform.windowSetFullscreen(FullscreenKind::Desktop, 0, 0)) {
            ReportError("ChangeDisplaySettings FULLSCREEN");
        }
        refreshMonitorGeometry();
        g_platform.windowSetTopmost(g_settings.windowMost != 0);
        g_platform.windowShow();
        displayBackBufferStep(resetFlag);
        return;
    }
    // Full screen is left first, so the frame and monitor read below belong to the windowed form.
    if (g_platform.windowState() & kWindowFullscreen)
        g_platform.windowSetFullscreen(FullscreenKind::Off, 0, 0);
    g_platform.windowSetStyle(g_settings.windowChange == 1 ? WindowStyle::Fixed
                                                           : WindowStyle::Resizable);
    displayFrameMetrics();
    refreshMonitorGeometry();
    // Filled after displayFrameMetrics and refreshMonitorGeometry, so the outer size includes the
    // new style's frame.
    WindowPlacement place;
    place.monitor = g_display.monitor;
    place.outerWidth = g_display.outerWidth;
    place.outerHeight = g_display.outerHeight;
    place.windowPos = g_settings.windowPos;
    place.clientLeft = g_settings.clientLeft;
    place.clientTop = g_settings.clientTop;
    place.placeFlag = placeFlag;
    place.maximized = g_platform.windowState() & kWindowMaximized;
    if (g_platform.monitorRects)
        g_platform.monitorRects(place.desktop);
    bool maximised = place.maximized;
    int x = 0, y = 0;
    displayPlaceWindow(place, x, y);
    (void)styleFlag; // the style is set every time: SDL keeps no separate z-order step
    // A maximised window keeps the size the platform gave it; only its position is set.
    if (!maximised)
        g_platform.windowSetClientSize(g_settings.windowWidth, g_settings.windowHeight);
    g_platform.windowSetPosition(x, y);
    // The chosen position is stored, so later placements start from it.
    g_settings.clientLeft = x;
    g_settings.clientTop = y;
    g_platform.windowSetTopmost(g_settings.windowMost != 0);
    g_platform.windowShow();
    displayBackBufferStep(resetFlag);
}

namespace {

// Whether some monitor shows a piece of the window's top edge (where the caption is) large
// enough for the player to take hold of it.
bool topEdgeReachable(const std::vector<PlatformRect> &monitors, int x, int y, int outerWidth)
{
    // The grip is 8 px tall and min(48, outer width) wide. A window at x -1900, 1920 wide, on a
    // monitor at 0..1920 overlaps only 20 px, so that monitor fails.
    constexpr int kGripWidth = 48, kGripHeight = 8;
    for (const PlatformRect &m : monitors) {
        int left = std::max(x, m.x), right = std::min(x + outerWidth, m.x + m.w);
        int top = std::max(y, m.y), bottom = std::min(y + kGripHeight, m.y + m.h);
        if (right - left >= std::min(kGripWidth, outerWidth) && bottom - top >= kGripHeight)
            return true;
    }
    return false;
}

} // namespace

void displayPlaceWindow(const WindowPlacement &in, int &x, int &y)
{
    const PlatformRect &m = in.monitor;
    x = in.clientLeft;
    y = in.clientTop;
    // Checked in order: explicit centring, maximised, then the reachability fallback. Centring an
    // outer width of 1296 on a monitor at x 1920, width 1920, gives 1920 + 312 = 2232.
    if (in.placeFlag && in.windowPos == 0) {
        x = m.x + ((m.w - in.outerWidth) >> 1);
        y = m.y + ((m.h - in.outerHeight) >> 1);
    } else if (in.maximized) {
        x = m.x + ((m.w - in.outerWidth) >> 1);
        y = m.y;
    } else if (!in.desktop.empty() && !topEdgeReachable(in.desktop, x, y, in.outerWidth)) {
        x = m.x + ((m.w - in.outerWidth) >> 1);
        y = m.y + ((m.h - in.outerHeight) >> 1);
    }
}

void displaySetFullScreen(bool on, bool fromPlayer)
{
    // While locked, player requests are dropped. A request for the current state returns early, so
    // the counter counts only real changes.
    if (g_displayModeLocked && fromPlayer)
        return;
    if ((g_settings.fullScreen != 0) == on)
        return;
    g_settings.fullScreen = on ? 1 : 0;
    // resetFlag is true only for full mode 1; placement is always allowed.
    applyDisplayMode(g_settings.fullMode == 1, true, false);
    if (fromPlayer)
        ++g_fullScreenChanges;
    if (g_displayHooks.redraw)
        g_displayHooks.redraw();
}

void displaySetAspect(int flag)
{
    // Any non-zero flag means 4:3.
    flag = flag ? 1 : 0;
    if (g_settings.screenAspect == flag)
        return;
    ++g_aspectChanges;
    g_settings.screenAspect = flag;
    // When maximised the height is kept and the width derived; otherwise the width is kept: 1280
    // gives 960 for 4:3 or 720 for 16:9.
    if (g_display.sizeState == 2)
        g_settings.windowWidth =
            flag ? g_settings.windowHeight * 4 / 3 : g_settings.windowHeight * 16 / 9;
    else
        g_settings.windowHeight =
            flag ? g_settings.windowWidth * 3 / 4 : g_settings.windowWidth * 9 / 16;
    int lw = g_display.logicalWidth;
    // The height is passed in already converted, with switching off, so displayBuildPresets leaves
    // ScreenAspect alone and picks the table from the new ratio.
    displaySizesStep(lw, flag ? lw * 3 / 4 : lw * 9 / 16, false);
    applyDisplayMode(g_settings.interpolation == 0, false, false);
    // Sprites are told only after the geometry and window are final.
    if (g_displayHooks.transformsDirty)
        g_displayHooks.transformsDirty();
}

void displayToggleFixedSize()
{
    // The frame is read before the style changes, so the difference can be measured.
    int oldFw = g_display.frameWidth, oldFh = g_display.frameHeight;
    g_settings.windowChange = g_settings.windowChange ? 0 : 1;
    // In full screen only the setting flips; the style is applied on the next windowed
    // applyDisplayMode.
    if (fullScreen())
        return;
    g_platform.windowSetStyle(g_settings.windowChange == 1 ? WindowStyle::Fixed
                                                           : WindowStyle::Resizable);
    displayFrameMetrics();
    // The client area stays in place: the corner moves by the change of the frame.
    g_settings.clientLeft += (oldFw - g_display.frameWidth) / 2;
    g_settings.clientTop += oldFh - g_display.frameHeight;
    refreshMonitorGeometry();
    applyDisplayMode(true, false, true);
}

void displaySelectPreset(int index)
{
    // Indexes outside 0-9 are ignored.
    if (index < 0 || index > 9)
        return;
    setClientSize(g_display.presets[index].width, g_display.presets[index].height);
    refreshMonitorGeometry();
    // In full screen the size is only stored, for use when the window returns.
    if (!fullScreen())
        applyDisplayMode(true, true, false);
}

// Any non-zero value is stored as 1.
void displaySetWindowPos(int value) { g_settings.windowPos = value ? 1 : 0; }

void displayToggleTopmost()
{
    g_settings.windowMost = g_settings.windowMost ? 0 : 1;
    if (g_platform.windowSetTopmost)
        g_platform.windowSetTopmost(g_settings.windowMost != 0);
}

void displaySetFullMode(int mode)
{
    // Modes outside 0-4 and the current mode are ignored. Only full screen re-applies the display
    // mode; a window just updates the presentation.
    if (mode < 0 || mode > 4 || mode == g_settings.fullMode)
        return;
    g_settings.fullMode = mode;
    if (fullScreen())
        applyDisplayMode(false, false, false);
    else
        displayUpdatePresentation();
}

void displaySetFilter(int filter)
{
    if (filter < 0 || filter > 7 || filter == g_settings.interpolation)
        return;
    // Filters 3 and above are refused unless pixelShader is set; the setting stays unchanged.
    if (filter >= 3 && !g_settings.pixelShader)
        return;
    g_settings.interpolation = filter;
    renderSetFilter(filter);
    // Run with reset because filter 0 versus the others decides the back buffer size.
    displayBackBufferStep(true);
    if (g_displayHooks.redraw)
        g_displayHooks.redraw();
}

void displaySetVSync(int value)
{
    // Values outside 0-2 and the current value are ignored.
    if (value < 0 || value > 2 || value == g_settings.vSyncWait)
        return;
    g_settings.vSyncWait = value;
    renderSetVSyncWait(value);
}

void displaySizingAdjust(int &cw, int &ch, bool widthMoved, bool heightMoved)
{
    const DisplayPreset &min = g_display.presets[0];
    // The aspect falls back to 1 before the stage size is known.
    double A = g_display.aspect > 0 ? g_display.aspect : 1;
    // State 4, just restored from maximised, is used once: the height is re-derived from the width
    // and the state returns to 0.
    if (g_display.sizeState == 4) {
        g_display.sizeState = 0;
        ch = roundPositive(cw / A);
    }
    // A size under the minimum on either axis snaps to presets[0] whole; a size over the limit
    // snaps to the largest client size.
    if (cw < min.width || ch < min.height) {
        cw = min.width;
        ch = min.height;
        return;
    }
    if (g_display.maxClientWidth > 0 &&
        (cw > g_display.maxClientWidth || ch > g_display.maxClientHeight)) {
        cw = g_display.maxClientWidth;
        ch = g_display.maxClientHeight;
        return;
    }
    // A drag on one edge derives the other. For a corner drag, 1000x700 with aspect 1.778 is too
    // narrow, so the width becomes round(700*1.778) = 1244.
    if (widthMoved && !heightMoved) {
        ch = roundPositive(cw / A);
    } else if (heightMoved && !widthMoved) {
        cw = roundPositive(ch * A);
    } else {
        double v = static_cast<double>(cw) / ch;
        if (v < A)
            cw = roundPositive(ch * A);
        else if (v > A)
            ch = roundPositive(cw / A);
    }
}

void displayOnResized(int cw, int ch)
{
    // While a dialog owns the window, the window has the dialog's size.
    if (fullScreen() || cw <= 0 || ch <= 0 || g_display.sizeState == 1 || dialogActive())
        return;
    if (g_display.sizeState == 2) {
        // Maximised: the picture keeps its aspect inside the larger client area.
        double A = g_display.aspect;
        int w = cw, h = ch;
        // A maximised 1920x1017 client, wider than 1.778, gives w round(1017*1.778) = 1808.
        if (static_cast<double>(w) / h > A)
            w = roundPositive(h * A);
        else
            h = roundPositive(w / A);
        setClientSize(w, h);
        return;
    }
    // An unchanged size returns at once, so the echo of the resize issued below, which
    // setClientSize has already stored, ends here.
    if (cw == g_settings.windowWidth && ch == g_settings.windowHeight)
        return;
    int w = cw, h = ch;
    // An edge counts as moved when it differs from the stored size.
    displaySizingAdjust(w, h, cw != g_settings.windowWidth, ch != g_settings.windowHeight);
    if (w != cw || h != ch)
        g_platform.windowSetClientSize(w, h);
    setClientSize(w, h);
}

void displayOnMoved(int x, int y)
{
    // Moves are kept only in the normal state, so a minimised or maximised position never replaces
    // the saved one.
    if (fullScreen() || g_display.sizeState == 1 || g_display.sizeState == 2)
        return;
    g_settings.clientLeft = x;
    g_settings.clientTop = y;
}

void displayOnSizeState(EventKind kind)
{
    if (kind == EventKind::Maximized) {
        // The monitor is re-read only when coming from the normal state.
        if (g_display.sizeState == 0)
            refreshMonitorGeometry();
        g_display.sizeState = 2;
    } else if (kind == EventKind::Minimized) {
        g_display.sizeState = 1;
    } else if (kind == EventKind::Restored) {
        // Leaving maximised sets state 4 for displaySizingAdjust; the stored client size is then
        // put back on the window.
        g_display.sizeState = g_display.sizeState == 2 ? 4 : 0;
        if (!fullScreen())
            g_platform.windowSetClientSize(g_settings.windowWidth, g_settings.windowHeight);
        displayUpdatePresentation();
    }
}

bool displayEdgeScroll()
{
    // Works only in full-screen mode 4.
    if (!fullScreen() || g_settings.fullMode != 4 || !g_platform.cursorGetPos)
        return false;
    int x = 0, y = 0;
    g_platform.cursorGetPos(x, y); // client = monitor coordinates in full screen
    const int MW = g_display.monitor.w, MH = g_display.monitor.h;
    PlatformRect &r = g_display.dest[4];
    bool moved = false;
    // Only an axis where the cover size exceeds the monitor scrolls. The zones are 40 px at the
    // left, right and bottom edges and 60 px at the top.
    if (g_display.coverWidth > MW) {
        int step = 0;
        // The step is 4 px, then 1 px within 3 px of the bound, so the offset stops exactly at 0
        // or at zoomLimit: with limit -213, x -209 steps to -213.
        if (x < 40 && r.x < 0)
            step = r.x >= -3 ? 1 : 4;
        else if (x > MW - 40 && r.x > g_display.zoomLimitX)
            step = r.x - 3 > g_display.zoomLimitX ? -4 : -1;
        r.x += step;
        moved = moved || step != 0;
    }
    if (g_display.coverHeight > MH) {
        int step = 0;
        if (y < 60 && r.y < 0)
            step = r.y >= -3 ? 1 : 4;
        else if (y > MH - 40 && r.y > g_display.zoomLimitY)
            step = r.y - 3 > g_display.zoomLimitY ? -4 : -1;
        r.y += step;
        moved = moved || step != 0;
    }
    if (moved)
        displayUpdatePresentation();
    return moved;
}

// Where the stage picture lies in the client area: its offset and size. Full screen uses the
// mode's picture rectangle (the whole monitor in mode 1); a window larger than its set size
// centres the picture.
static void pictureInClient(int &ox, int &oy, int &pw, int &ph)
{
    ox = 0;
    oy = 0;
    pw = g_settings.windowWidth;
    ph = g_settings.windowHeight;
    if (fullScreen()) {
        PlatformRect r = g_settings.fullMode == 1
                             ? PlatformRect{0, 0, g_display.monitor.w, g_display.monitor.h}
                             : pictureRect(g_settings.fullMode);
        ox = r.x;
        oy = r.y;
        pw = r.w;
        ph = r.h;
    } else {
        int dw = 0, dh = 0;
        g_platform.windowGetClientSize(dw, dh);
        ox = dw > pw ? (dw - pw) / 2 : 0;
        oy = dh > ph ? (dh - ph) / 2 : 0;
    }
}

// Subtracts the picture offset, scales from the picture size to stage pixels in 64 bits, then
// divides by stageScale. With the fit picture at y 60 on a 1200-high monitor and a 1280x720 stage
// at scale 1, the point (960, 600) maps to (640, 360).
void displayClientToStage(int &x, int &y)
{
    int W = g_display.stageWidth, H = g_display.stageHeight;
    if (W <= 0 || H <= 0)
        return;
    int ox = 0, oy = 0, pw = 0, ph = 0;
    pictureInClient(ox, oy, pw, ph);
    x -= ox;
    y -= oy;
    if (pw > 0 && pw != W)
        x = static_cast<int>(static_cast<int64_t>(x) * W / pw);
    if (ph > 0 && ph != H)
        y = static_cast<int>(static_cast<int64_t>(y) * H / ph);
    x = static_cast<int>(x / g_display.stageScale);
    y = static_cast<int>(y / g_display.stageScale);
}

void displayStageToClient(int &x, int &y)
{
    int W = g_display.stageWidth, H = g_display.stageHeight;
    if (W <= 0 || H <= 0)
        return;
    double sx = x * static_cast<double>(g_display.stageScale);
    double sy = y * static_cast<double>(g_display.stageScale);
    int ox = 0, oy = 0, pw = 0, ph = 0;
    pictureInClient(ox, oy, pw, ph);
    // The centre of the stage pixel, so that converting back gives the same pixel.
    x = ox + static_cast<int>(std::floor((sx + 0.5) * pw / W));
    y = oy + static_cast<int>(std::floor((sy + 0.5) * ph / H));
}
