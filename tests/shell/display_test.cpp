// Display geometry: presets, stage scale, aspect-keeping sizing, the aspect switch, the
// full-screen rectangles, edge scrolling and the coordinate mappings.

#include "shell_fixture.h"

#include <cstring>

namespace {

TEST_F(ShellTest, HigherResolutionScalesTheStage)
{
    g_settings.resolution = 1920;
    screen(1280, 720);
    EXPECT_FLOAT_EQ(g_display.stageScale, 1.5f);
    EXPECT_EQ(g_display.stageWidth, 1920);
    EXPECT_EQ(g_display.stageHeight, 1080);
    EXPECT_EQ(renderStageWidth(), 1920);
    EXPECT_EQ(g_display.presets[0].width, 480);
    EXPECT_EQ(g_display.presets[9].height, 1080);
    EXPECT_STREQ(g_display.presets[5].label, "1280x 720");
    EXPECT_STREQ(g_display.presets[9].label, "1920x1080(\x93\x99\x94{)"); // (等倍)
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::strchr(g_display.presets[i].label, '('), nullptr) << i;
    // ResolutionWindow asks for a 1920 x 1080 window, which with its frame does not fit the
    // 1920 x 1080 monitor: the largest client that fits, in the stage's aspect, is taken.
    EXPECT_EQ(g_settings.windowWidth, 1863);
    EXPECT_EQ(g_settings.windowHeight, 1048);
}

TEST_F(ShellTest, PresetTablesFollowTheRatio)
{
    struct Case {
        int lw, lh, aspect, flags;
        int firstW, firstH, wantAspect;
    } cases[] = {
        {1280, 720, 0, 2, 480, 270, 0},    {1280, 720, 1, 2, 400, 300, 1},
        {800, 600, 0, 2, 400, 300, 1},     // 4:3 forces ScreenAspect 1 with switching allowed
        {800, 600, 0, 2 | 8, 400, 300, 0}, // flag 8 leaves it alone
        {600, 800, 0, 2, 300, 400, 1},     {720, 1280, 0, 2, 270, 480, 0},
        {500, 400, 0, 2 | 8, 500, 400, 0}, // any other ratio: the logical size ten times
    };
    for (const Case &c : cases) {
        settingsReset();
        g_settings.screenAspect = c.aspect;
        displayReset();
        displayBuildPresets(c.lw, c.lh, !(c.flags & 8));
        EXPECT_EQ(g_display.presets[0].width, c.firstW) << c.lw << "x" << c.lh;
        EXPECT_EQ(g_display.presets[0].height, c.firstH) << c.lw << "x" << c.lh;
        EXPECT_EQ(g_settings.screenAspect, c.wantAspect) << c.lw << "x" << c.lh;
    }
}

TEST_F(ShellTest, DraggingKeepsTheAspectAndTheLimits)
{
    screen(1280, 720);
    int w = 1200, h = 720;
    displaySizingAdjust(w, h, true, false);
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 675);
    w = 1280, h = 900;
    displaySizingAdjust(w, h, false, true);
    EXPECT_EQ(w, 1600);
    w = 300, h = 200;
    displaySizingAdjust(w, h, true, true);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 270);
    // The largest client that still fits the 1920x1080 monitor with the frame (8 x 31).
    EXPECT_EQ(g_display.maxClientWidth, 1863);
    EXPECT_EQ(g_display.maxClientHeight, 1048);
    w = 3000, h = 3000;
    displaySizingAdjust(w, h, true, true);
    EXPECT_EQ(w, 1863);

    // A resize by the player is corrected and the window follows.
    g_platform.windowSetClientSize(1100, 720);
    pump();
    EXPECT_EQ(g_settings.windowWidth, 1100);
    EXPECT_EQ(g_settings.windowHeight, 619);
    int cw = 0, ch = 0;
    g_platform.windowGetClientSize(cw, ch);
    EXPECT_EQ(ch, 619);
}

TEST_F(ShellTest, AspectSwitchMakesTheStageFourByThree)
{
    screen(1280, 720);
    g_aspectChanges = 0;
    displaySetAspect(1);
    EXPECT_EQ(g_settings.windowWidth, 1280);
    EXPECT_EQ(g_settings.windowHeight, 960);
    EXPECT_EQ(g_display.logicalHeight, 960);
    EXPECT_EQ(g_display.stageHeight, 960);
    EXPECT_EQ(renderStageHeight(), 960) << "the stage targets follow";
    EXPECT_EQ(g_display.presets[0].width, 400);
    EXPECT_EQ(g_aspectChanges, 1);
    displaySetAspect(1);
    EXPECT_EQ(g_aspectChanges, 1) << "no change, no count";
}

TEST_F(ShellTest, FullScreenRectanglesOnATallerMonitor)
{
    screen(1280, 720);
    ASSERT_TRUE(g_platform.windowSetFullscreen(FullscreenKind::ModeChange, 1920, 1200));
    refreshMonitorGeometry();
    EXPECT_EQ(g_display.dest[1].w, 1920);
    EXPECT_EQ(g_display.dest[2].x, 320);
    EXPECT_EQ(g_display.dest[2].y, 240);
    EXPECT_EQ(g_display.dest[3].w, 1920) << "fit";
    EXPECT_EQ(g_display.dest[3].h, 1080);
    EXPECT_EQ(g_display.dest[3].y, 60);
    EXPECT_EQ(g_display.coverWidth, 2133);
    EXPECT_EQ(g_display.coverHeight, 1200);
    EXPECT_EQ(g_display.dest[4].x, -107);
    EXPECT_EQ(g_display.zoomLimitX, -213);
    EXPECT_EQ(g_display.zoomLimitY, 0);

    // Edge scrolling in Zoom: the picture moves while the cursor rests at an edge.
    g_settings.fullScreen = 1;
    g_settings.fullMode = 4;
    g_platform.cursorSetPos(10, 600);
    EXPECT_TRUE(displayEdgeScroll());
    EXPECT_EQ(g_display.dest[4].x, -103);
    g_display.dest[4].x = -2;
    EXPECT_TRUE(displayEdgeScroll());
    EXPECT_EQ(g_display.dest[4].x, -1);
    g_platform.cursorSetPos(1915, 600);
    g_display.dest[4].x = -211;
    EXPECT_TRUE(displayEdgeScroll());
    EXPECT_EQ(g_display.dest[4].x, -212);
    g_platform.cursorSetPos(900, 5);
    EXPECT_FALSE(displayEdgeScroll()) << "no vertical scrolling when the cover height fits";
}

TEST_F(ShellTest, CursorCoordinatesFollowTheLayout)
{
    screen(640, 360);
    displaySelectPreset(6); // 1366 x 768 -> not 2x; use an exact double instead
    setClientSize(1280, 720);
    g_platform.windowSetClientSize(1280, 720);
    int x = 200, y = 100;
    displayClientToStage(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    displayStageToClient(x, y);
    int bx = x, by = y;
    displayClientToStage(bx, by);
    EXPECT_EQ(bx, 100) << "the round trip lands on the same stage pixel";
    EXPECT_EQ(by, 50);

    // Full screen, Original: the offset of the centred picture is taken off.
    displaySetFullMode(2);
    displaySetFullScreen(true, false);
    int fx = g_display.dest[2].x + 10, fy = g_display.dest[2].y + 20;
    displayClientToStage(fx, fy);
    EXPECT_EQ(fx, 10);
    EXPECT_EQ(fy, 20);
}

} // namespace

TEST(WindowPlacement, CentredKeptOrMaximisedOnAnyMonitor)
{
    struct Case {
        PlatformRect monitor;
        int outerW, outerH, windowPos, left, top;
        bool place, maximized;
        int x, y;
    } cases[] = {
        // Centred on the primary monitor and on one to the right of it or above it.
        {{0, 0, 1920, 1080}, 1288, 751, 0, 5, 6, true, false, 316, 164},
        {{1920, 0, 2560, 1440}, 1288, 751, 0, 5, 6, true, false, 2556, 344},
        {{0, -1080, 1920, 1080}, 1288, 751, 0, 5, 6, true, false, 316, -916},
        // A window larger than the monitor: the halving rounds towards minus infinity.
        {{0, 0, 1000, 700}, 1101, 751, 0, 5, 6, true, false, -51, -26},
        // WindowPos 1 keeps the recorded corner (no desktop given: nothing is checked).
        {{0, 0, 1920, 1080}, 1288, 751, 1, -300, 2000, true, false, -300, 2000},
        // Placing not allowed (an aspect change): the kept corner even with WindowPos 0.
        {{0, 0, 1920, 1080}, 1288, 751, 0, 40, 50, false, false, 40, 50},
        // Maximised and not centring: centred across, at the monitor's top.
        {{100, 0, 1920, 1080}, 1288, 751, 1, 40, 50, true, true, 416, 0},
    };
    for (const Case &c : cases) {
        WindowPlacement in;
        in.monitor = c.monitor;
        in.outerWidth = c.outerW;
        in.outerHeight = c.outerH;
        in.windowPos = c.windowPos;
        in.clientLeft = c.left;
        in.clientTop = c.top;
        in.placeFlag = c.place;
        in.maximized = c.maximized;
        int x = 0, y = 0;
        displayPlaceWindow(in, x, y);
        EXPECT_EQ(x, c.x) << c.monitor.x << "," << c.monitor.y << " pos " << c.windowPos;
        EXPECT_EQ(y, c.y) << c.monitor.x << "," << c.monitor.y << " pos " << c.windowPos;
    }
}

TEST(WindowPlacement, AKeptCornerNoMonitorShowsIsCentredInstead)
{
    // A primary monitor and one to its right; the window is 1288 x 751 outside.
    const std::vector<PlatformRect> both = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    const std::vector<PlatformRect> primaryOnly = {{0, 0, 1920, 1080}};
    struct Case {
        const std::vector<PlatformRect> *desktop;
        int left, top;
        int x, y;
        const char *what;
    } cases[] = {
        {&both, 2500, 300, 2500, 300, "on the second monitor"},
        {&primaryOnly, 2500, 300, 316, 164, "the second monitor is gone"},
        {&primaryOnly, -300, 500, -300, 500, "partly off the left edge, caption reachable"},
        {&primaryOnly, -1250, 500, 316, 164, "only 38 pixels of the caption left"},
        {&primaryOnly, 200, 1075, 316, 164, "the caption below the bottom edge"},
        {&primaryOnly, 200, -400, 316, 164, "the caption above the top edge"},
        {&primaryOnly, 200, -4, 316, 164, "the caption's top rows above the top edge"},
        {&both, 1900, 1200, 1900, 1200, "the caption on the taller second monitor"},
    };
    for (const Case &c : cases) {
        WindowPlacement in;
        in.monitor = {0, 0, 1920, 1080};
        in.desktop = *c.desktop;
        in.outerWidth = 1288;
        in.outerHeight = 751;
        in.windowPos = 1;
        in.clientLeft = c.left;
        in.clientTop = c.top;
        int x = 0, y = 0;
        displayPlaceWindow(in, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST_F(ShellTest, MovingTheWindowKeepsItsPositionForTheNextStart)
{
    g_settings.windowPos = 1;
    g_settings.clientLeft = 120;
    g_settings.clientTop = 80;
    screen(1280, 720);
    int x = 0, y = 0;
    g_platform.windowGetPosition(x, y);
    EXPECT_EQ(x, 120) << "the kept corner";
    EXPECT_EQ(y, 80);

    // The player drags the window: the settings follow every move.
    g_platform.windowSetPosition(333, 222);
    pump();
    EXPECT_EQ(g_settings.clientLeft, 333);
    EXPECT_EQ(g_settings.clientTop, 222);
    // Not while minimised: the system parks minimised windows somewhere of its own.
    g_platform.windowMinimize();
    pump();
    g_platform.windowSetPosition(-32000, -32000);
    pump();
    EXPECT_EQ(g_settings.clientLeft, 333);
    g_platform.windowRestore();
    g_platform.windowSetPosition(333, 222);
    pump();

    // The next start (a new window) comes back where the player left it ...
    screenShutdown();
    displayReset();
    windowReset();
    screen(1280, 720);
    g_platform.windowGetPosition(x, y);
    EXPECT_EQ(x, 333);
    EXPECT_EQ(y, 222);
    // ... and with WindowPos 0 in the middle of the monitor, which then becomes the kept
    // corner.
    displaySetWindowPos(0);
    applyDisplayMode(true, true, false);
    g_platform.windowGetPosition(x, y);
    EXPECT_EQ(x, (1920 - g_display.outerWidth) / 2);
    EXPECT_EQ(y, (1080 - g_display.outerHeight) / 2);
    pump();
    EXPECT_EQ(g_settings.clientLeft, x);
    EXPECT_EQ(g_settings.clientTop, y);

    // A corner saved on a monitor that is gone would start the game out of sight: centred.
    screenShutdown();
    displayReset();
    windowReset();
    g_settings.windowPos = 1;
    g_settings.clientLeft = 2500;
    g_settings.clientTop = 300;
    screen(1280, 720);
    g_platform.windowGetPosition(x, y);
    EXPECT_EQ(x, (1920 - g_display.outerWidth) / 2);
    EXPECT_EQ(y, (1080 - g_display.outerHeight) / 2);
}
