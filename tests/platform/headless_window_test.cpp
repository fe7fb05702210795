// The headless window: a record whose state changes arrive as the same events a real window
// sends, and a real GL context behind it.

#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with platformInit in headless mode and a newly created 640 × 360 window, and
// ends with platformShutdown.
struct HeadlessWindow : ::testing::Test {
    void SetUp() override
    {
        PlatformConfig config;
        config.headless = true;
        platformInit(config);
        std::string error;
        ASSERT_TRUE(g_platform.windowCreate("Script Engine", 640, 360, error)) << error;
    }
    void TearDown() override { platformShutdown(); }
    std::vector<EventKind> kinds()
    {
        // Drains every pending event and returns only their kinds in arrival order, leaving the
        // queue empty.
        std::vector<EventKind> out;
        PlatformEvent e;
        while (g_platform.pollEvent(e))
            out.push_back(e.kind);
        return out;
    }
};

TEST_F(HeadlessWindow, StateChangesArriveAsEvents)
{
    EXPECT_FALSE(g_platform.windowState() & kWindowVisible) << "created hidden";
    std::string error;
    EXPECT_FALSE(g_platform.windowCreate("second", 10, 10, error)) << "one main window only";

    g_platform.windowShow();
    EXPECT_EQ(kinds(), std::vector<EventKind>{EventKind::Activate});
    EXPECT_TRUE(g_platform.windowState() & kWindowActive);

    // The minimum is 480 × 270 and the maximum 1000 × 1000. The request 200 × 2000 is clamped on
    // each axis to 480 × 1000.
    g_platform.windowSetSizeLimits(480, 270, 1000, 1000);
    g_platform.windowSetClientSize(200, 2000);
    int w = 0, h = 0;
    g_platform.windowGetClientSize(w, h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 1000);
    g_platform.windowSetClientSize(480, 1000); // unchanged: no event
    g_platform.windowMinimize();
    g_platform.windowRestore();
    // A single Resized is expected because the repeated size did not send one. Minimizing adds a
    // Deactivate after Minimized, and restoring adds an Activate after Restored.
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::Resized, EventKind::Minimized,
                                               EventKind::Deactivate, EventKind::Restored,
                                               EventKind::Activate}));

    // A mode change makes the monitor report the requested mode, and the client area takes its
    // size.
    g_platform.windowSetFullscreen(FullscreenKind::ModeChange, 800, 600);
    PlatformRect monitor;
    ASSERT_TRUE(g_platform.monitorRect(monitor));
    EXPECT_EQ(monitor.w, 800);
    g_platform.windowGetClientSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    int l, t, r, b;
    g_platform.windowFrame(l, t, r, b);
    EXPECT_EQ(l + t + r + b, 0) << "no frame in full screen";
    g_platform.windowSetFullscreen(FullscreenKind::Off, 0, 0);
    g_platform.windowGetClientSize(w, h);
    EXPECT_EQ(w, 480) << "leaving full screen restores the window size";
    ASSERT_TRUE(g_platform.monitorRect(monitor));
    // Out of full screen, the headless monitor reports 1920 wide at 60 Hz.
    EXPECT_EQ(monitor.w, 1920);
    EXPECT_EQ(g_platform.monitorRefreshRate(), 60);

    g_platform.postQuit();
    g_platform.windowSetPosition(5, 6);
    // The quit is posted before the move, yet it must still be the last event drained.
    std::vector<EventKind> last = kinds();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), EventKind::Quit) << "a posted quit comes after pending events";
}

TEST_F(HeadlessWindow, ClipboardAndCursorAreKeptInMemory)
{
    // The text is UTF-8 and must come back byte for byte.
    EXPECT_TRUE(g_platform.clipboardSetText("ソ表"));
    std::string text;
    EXPECT_TRUE(g_platform.clipboardGetText(text));
    EXPECT_EQ(text, "ソ表");
    g_platform.cursorSetPos(12, 34);
    int x = 0, y = 0;
    g_platform.cursorGetPos(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    const uint8_t pixel[4] = {0, 0, 255, 255};
    EXPECT_TRUE(g_platform.cursorSetImage(pixel, 1, 1, 4, 0, 0));
    // A null pixel pointer is refused.
    EXPECT_FALSE(g_platform.cursorSetImage(nullptr, 1, 1, 4, 0, 0));
}

} // namespace

namespace {

// A quit signal is a quit message: the next poll returns Quit before anything else, once, and
// the flag the interpreter checks between commands stays set.
TEST_F(HeadlessWindow, QuitSignalIsReportedOnceAheadOfPendingEvents)
{
    g_platform.windowShow(); // leaves an Activate pending
    // The Activate queued by windowShow is still pending, so Quit must come before it.
    platformSimulateQuitSignal();
    PlatformEvent e;
    ASSERT_TRUE(g_platform.pollEvent(e));
    EXPECT_EQ(e.kind, EventKind::Quit);
    EXPECT_TRUE(platformQuitSignalled());
    EXPECT_EQ(kinds(), std::vector<EventKind>{EventKind::Activate}) << "reported once";
    // The flag stays set after the poll and is only cleared here.
    platformClearQuitSignal();
    EXPECT_FALSE(platformQuitSignalled());
}

} // namespace
