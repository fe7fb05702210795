// The main window: messages, the timed wait, window keys and the menu, the cursor mover, and
// `screen` from start to a presented frame.

#include "shell_fixture.h"

#include <algorithm>

#include "platform/single_instance.h"
#include "stage/stage_env.h"

#include <unistd.h>

namespace {

TEST_F(ShellTest, ScreenCreatesWindowRendererAndStageEnvironment)
{
    g_settings.interpolation = 2;
    screen(640, 360);
    EXPECT_TRUE(g_window.created);
    EXPECT_TRUE(renderReady());
    EXPECT_TRUE(g_platform.windowState() & kWindowVisible);
    EXPECT_TRUE(g_window.active) << "showing the window activated it";
    EXPECT_EQ(g_stageEnv.logicalWidth, 640);
    EXPECT_GT(g_stageEnv.maxTextureWidth, 1024);
    EXPECT_EQ(renderPresentation().presenter, Presenter::Plain) << "windowed at the stage size";
    EXPECT_TRUE(g_stageHooks.drawFrame());
    EXPECT_EQ(renderFrameCount(), 1u);
    int w = 0, h = 0;
    g_platform.windowGetClientSize(w, h);
    EXPECT_EQ(w, 640);
    int x = 0, y = 0;
    g_platform.windowGetPosition(x, y);
    // The expected x is (1920 - 648) / 2 = 636: the 640-pixel client plus its frame, 648 wide,
    // centred on a 1920-pixel-wide screen.
    EXPECT_EQ(x, (1920 - 648) / 2) << "centred with its frame";
}

TEST_F(ShellTest, CloseRequestsAndQuitMessages)
{
    screen(320, 180);
    input("0 close\n");
    // pumpMessages returns true while the program may go on; here a close only raises the request
    // value.
    EXPECT_TRUE(pumpMessages());
    EXPECT_EQ(g_window.closeRequest, 1) << "closing only asks; the script decides";
    EXPECT_FALSE(g_window.quit);
    // Reset so the value left by the next close can be told apart.
    g_window.closeRequest = 0;
    g_platform.windowMinimize();
    input("0 close\n");
    pump();
    // A close while minimised is recorded as 2 instead of 1, so the script can tell the two apart.
    EXPECT_EQ(g_window.closeRequest, 2) << "asked while minimised";
    EXPECT_TRUE(g_window.minimizedChanged);
    input("0 quit\n");
    // A quit message makes pumpMessages return false and also asks the interpreter to end.
    EXPECT_FALSE(pumpMessages());
    EXPECT_TRUE(g_window.quit);
    EXPECT_TRUE(g_interp.endRequested);
}

TEST_F(ShellTest, TimedWaitDrawsFramesAndEndsEarlyOnlyWhenAllowed)
{
    screen(320, 180);
    uint32_t frames = renderFrameCount();
    uint32_t start = g_platform.ticks();
    // waitWithFrames(0, 160, 0) lasts at least 160 ms and draws 160 / 16 = 10 frames.
    waitWithFrames(0, 160, 0);
    EXPECT_GE(g_platform.ticks() - start, 160u);
    EXPECT_EQ(renderFrameCount() - frames, 10u) << "one 16 ms frame per step";

    struct Case {
        const char *events;
        int effectCancel;
        bool early;
    } cases[] = {
        {"40 click 5 5\n", 1, true}, {"40 click 5 5\n", 0, false}, {"40 key 13\n", 1, true},
        {"40 key 17\n", 1, true},    {"40 key 32\n", 1, false},    {"40 wheel -1\n", 1, true},
        {"40 wheel 1\n", 1, false},  {"40 close\n", 0, true},
    };
    // Each case waits up to 1000 ms with one event 40 ms in, and counts as early when it returns
    // within 200 ms: a click ends it only with effectCancel set, Enter, Ctrl and wheel -1 end it
    // with effectCancel set, space and wheel 1 do not even then, and a close ends it with
    // effectCancel 0.
    for (const Case &c : cases) {
        g_window.closeRequest = 0;
        g_settings.effectCancel = c.effectCancel;
        input(std::string("# wait\n") + c.events);
        // The input file's times are clock times: shift them to now.
        std::string shifted =
            std::to_string(g_platform.ticks() + 40) + std::string(c.events).substr(2);
        // The event line minus its first two characters, "40", is given now + 40 as its time, so
        // the event comes 40 ms into the wait.
        input(shifted);
        uint32_t t0 = g_platform.ticks();
        waitWithFrames(0, 1000, 0);
        uint32_t took = g_platform.ticks() - t0;
        EXPECT_EQ(took < 200, c.early)
            << c.events << " effectCancel " << c.effectCancel << " took " << took;
    }
}

TEST_F(ShellTest, AltEnterAndShortcutsAreTheWindowsOwn)
{
    screen(640, 360);
    g_fullScreenChanges = 0;
    // Alt (18) down, Enter down and up, Alt up: the full-screen toggle.
    input("0 keydown 18\n0 keydown 13\n0 keyup 13\n0 keyup 18\n");
    std::vector<PlatformEvent> seen = pump();
    EXPECT_EQ(g_settings.fullScreen, 1);
    EXPECT_EQ(g_fullScreenChanges, 1);
    // The Enter that made the toggle must not reach the game as a key press.
    for (const PlatformEvent &e : seen)
        EXPECT_FALSE(e.kind == EventKind::KeyDown && e.vk == 13) << "Alt+Enter is not reported";
    int w = 0, h = 0;
    g_platform.windowGetClientSize(w, h);
    // Full screen gives the screen's 1920-pixel width as the client width.
    EXPECT_EQ(w, 1920);

    g_displayModeLocked = true; // a transition runs
    input("0 keydown 18\n0 keydown 13\n0 keyup 13\n0 keyup 18\n");
    pump();
    EXPECT_EQ(g_settings.fullScreen, 1) << "locked while a transition runs";
    g_displayModeLocked = false;

    input("0 keydown 18\n0 key 13\n0 keyup 18\n"
          "0 keydown 18\n0 key 50\n0 keyup 18\n"   // Alt+2: preset 2
          "0 keydown 18\n0 key 73\n0 keyup 18\n"   // Alt+I: next filter
          "0 keydown 18\n0 key 84\n0 keyup 18\n"); // Alt+T: topmost
    int filter = g_settings.interpolation;
    pump();
    // The Alt+Enter at the start of the batch left full screen, and the window is back at 640 x
    // 360.
    EXPECT_EQ(g_settings.fullScreen, 0);
    EXPECT_EQ(g_settings.windowWidth, 640);
    EXPECT_EQ(g_settings.windowHeight, 360);
    EXPECT_EQ(g_settings.interpolation, (filter + 1) % 8);
    EXPECT_EQ(g_settings.windowMost, 1);

    input("0 key 50\n");
    seen = pump();
    // One key gives two events, the first carrying vk 50, both handed on to the game.
    ASSERT_EQ(seen.size(), 2u) << "without Alt the key is the game's";
    EXPECT_EQ(seen[0].vk, 50);
}

// A menu longer than the window wraps into columns that share its width, so every item lies
// inside a small window, also one too narrow for columns wide enough for the longest labels
// (480 x 270), and a click on the last one runs it.
TEST_F(ShellTest, TheMenuFitsASmallWindow)
{
    screen(640, 360);
    const struct {
        int w, h;
    } sizes[] = {{640, 360}, {480, 270}};
    for (const auto &size : sizes) {
        g_platform.windowSetSizeLimits(0, 0, 0, 0); // the player may not drag it this small
        // Sets the client size directly; the checks below confirm it was kept.
        g_platform.windowSetClientSize(size.w, size.h);
        input("0 keydown 18\n0 keyup 18\n");
        pump();
        ASSERT_TRUE(menuOpen()) << size.w;
        int cw = 0, ch = 0;
        g_platform.windowGetClientSize(cw, ch);
        ASSERT_EQ(cw, size.w);
        ASSERT_EQ(ch, size.h);
        std::vector<MenuEntry> entries;
        menuBuild(entries);
        // The last index serves both the layout checks and the choice of item to click.
        int last = static_cast<int>(entries.size()) - 1;
        ASSERT_EQ(entries[last].command, 99) << "the menu-bar-fixed toggle comes last";
        int x = 0, y = 0, w = 0, h = 0;
        // Every entry's rectangle, laid out for the client size, must end inside the client area
        // on both axes.
        for (int i = 0; i <= last; ++i) {
            menuEntryRect(i, cw, ch, x, y, w, h);
            EXPECT_LE(x + w, cw) << "entry " << i << " of " << size.w << "x" << size.h;
            EXPECT_LE(y + h, ch) << "entry " << i << " of " << size.w << "x" << size.h;
        }
        menuEntryRect(last, cw, ch, x, y, w, h);
        // x above 0 means the last entry sits in a column to the right of the first.
        ASSERT_GT(x, 0) << "the list is longer than the window is high";
        // A click in window pixels, as the window delivers it.
        int locked = g_settings.menuLock1;
        PlatformEvent click;
        click.kind = EventKind::MouseDown;
        click.button = kMouseLeft;
        click.x = x + w / 2;
        click.y = y + h / 2;
        // Both the press and the release must be taken by the menu; after them the item has run
        // and the menu is closed.
        EXPECT_TRUE(menuHandleEvent(click));
        click.kind = EventKind::MouseUp;
        EXPECT_TRUE(menuHandleEvent(click));
        EXPECT_NE(g_settings.menuLock1, locked) << "the last item ran in " << size.w;
        EXPECT_FALSE(menuOpen());
    }
}

TEST_F(ShellTest, TheMenuOpensWithAltAndRunsItsItems)
{
    screen(640, 360);
    std::vector<MenuEntry> entries;
    menuBuild(entries);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].command, 0) << "a heading first";
    EXPECT_EQ(entries[1].command, 1);
    EXPECT_TRUE(entries[1].checked) << "windowed";

    input("0 keydown 18\n0 keyup 18\n"); // Alt alone opens the menu
    pump();
    ASSERT_TRUE(menuOpen());
    input("0 key 40\n0 key 13\n"); // Down to "フルスクリーン", Enter
    std::vector<PlatformEvent> left = pump();
    // Any key event left over would mean the menu let a press or a release through to the game.
    for (const PlatformEvent &e : left)
        EXPECT_FALSE(e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp)
            << "the open menu takes the keys, up to the release of the last one: vk " << e.vk;
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(g_settings.fullScreen, 1);

    // The mouse: in a window whose menu is not fixed the bar appears at the top edge, a click
    // opens the panel, a click runs an item.
    menuCommand(1);
    // Command 1, the windowed item, brought the window back before the mouse part; the pointer
    // then goes to the top edge.
    input("0 move 100 5\n");
    pump();
    EXPECT_EQ(g_window.menuShown, 0) << "a fixed menu opens with Alt only";
    // Command 99 turns the fixed menu off, which shows as menuLock1 at 0.
    menuCommand(99);
    EXPECT_EQ(g_settings.menuLock1, 0);
    input("0 move 100 5\n");
    pump();
    EXPECT_EQ(g_window.menuShown, 1);
    // At y 10 the click lands on the bar shown at the top edge and opens the panel.
    input("0 click 20 10\n");
    pump();
    ASSERT_TRUE(menuOpen());
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    std::vector<uint8_t> window, stage;
    int w = 0, h = 0;
    ASSERT_TRUE(renderReadWindow(window, w, h));
    stage.resize(static_cast<size_t>(w) * h * 4);
    // The stage image without the menu, at the window's size, to compare against the window's
    // pixels.
    ASSERT_TRUE(getRenderImage(stage.data(), w, h));
    EXPECT_NE(window, stage) << "the menu is drawn over the picture";
    // Row 2 (command 2, full screen) lies at y = 22 + 2 * 22 + 11.
    input("0 click 100 77\n");
    pump();
    EXPECT_FALSE(menuOpen());
    // The click on row 2 ran full screen and closed the panel.
    EXPECT_EQ(g_settings.fullScreen, 1);
}

TEST_F(ShellTest, CursorMovesAlongItsCurveInTime)
{
    screen(640, 360);
    g_platform.cursorSetPos(100, 100);
    windowSetCursorPos(200, 100, 8); // 100 pixels at speed 8: 100 | 2 = 102 ms
    EXPECT_TRUE(windowCursorMoving());
    uint32_t start = g_platform.ticks();
    int x = 0, y = 0;
    // Half of the 102 ms: after this sleep one step puts the cursor where the curve is at 51 ms.
    g_platform.sleep(51);
    windowStepCursorMove();
    g_platform.cursorGetPos(x, y);
    EXPECT_GT(x, 150) << "an ease-out: more than half the way at half the time";
    EXPECT_LT(x, 200);
    // Steps every millisecond until the move ends; the 500 ms limit keeps a move that never ends
    // from hanging the test.
    while (windowCursorMoving() && g_platform.ticks() - start < 500) {
        g_platform.sleep(1);
        windowStepCursorMove();
    }
    // The move ends on its 102nd millisecond, not later.
    EXPECT_EQ(g_platform.ticks() - start, 102u);
    g_platform.cursorGetPos(x, y);
    EXPECT_EQ(x, 200);
    windowSetCursorPos(10, 20, 0);
    g_platform.cursorGetPos(x, y);
    EXPECT_EQ(x, 10) << "speed 0 jumps";
    EXPECT_EQ(y, 20);
}

} // namespace

// Outside the anonymous namespace; folder comes from the ShellTest fixture.
TEST_F(ShellTest, ASecondCopyBringsTheFirstWindowForward)
{
    screen(640, 360);
    std::filesystem::path channelFolder = folder / "run";
    // The first copy claims the channel in folder/run.
    ASSERT_TRUE(windowClaimInstance(channelFolder.string()));
    // Minimised so that bringing it forward can be seen.
    g_platform.windowMinimize();
    pump();
    ASSERT_TRUE(g_platform.windowState() & kWindowMinimized);

    // The second copy: same title, same folder.
    InstanceChannel second;
    // The second claim's key is the window's Shift_JIS title, a NUL byte and the working
    // directory: the same title in the same folder.
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd - 1), nullptr);
    // Other means another copy already holds the claim.
    EXPECT_EQ(
        platformInstanceClaim(second, g_window.titleSjis + '\0' + cwd, channelFolder.string()),
        InstanceClaim::Other);
    // Pumping lets the first window act on the second copy's request.
    pump();
    EXPECT_FALSE(g_platform.windowState() & kWindowMinimized) << "restored";
    EXPECT_TRUE(g_platform.windowState() & kWindowActive) << "and in front";
}
