/*
 * Drives the reading-mode state (auto mode, skip mode, the player's skip and the pending mode
 * event) through its commands and text hooks and checks the return codes and the state they leave.
 * Every case first calls start, which resets the settings, the message window and control and then
 * writes in the state the case wants. The main test walks a table in which each row gives a
 * starting state, a command with its mode argument, the return code it expects and the four state
 * fields afterwards. The other tests cover the automatic skip bit, reports, right-click stops,
 * stopMode and jumps.
 */
#include "message/message_window.h"
#include "persist/settings.h"
#include "runtime/control.h"

#include <gtest/gtest.h>

namespace {

// `visible` goes to the message window, `lineRead` marks the current line as already read, and
// `readSkip` is the AlreadyReadSkip setting.
struct ModeStart {
    int autoMode, skipMode, userSkip, modeEvent, visible, lineRead, readSkip;
};

void start(const ModeStart &s)
{
    // The three resets come first so that none of them overwrites the fields set after them.
    settingsInit();
    messageInit();
    controlReset();
    g_reading.autoMode = s.autoMode;
    g_reading.skipMode = s.skipMode;
    g_reading.userSkip = s.userSkip;
    g_reading.modeEvent = s.modeEvent;
    g_reading.lineAlreadyRead = s.lineRead;
    g_messageWindow.visible = s.visible;
    g_settings.alreadyReadSkip = s.readSkip;
}

struct ModeCase {
    const char *what;
    ModeStart before;
    // Either readingSetAuto or readingSetSkip, called with `mode`; `result` is what it returns.
    int (*command)(int);
    int mode;
    int result;
    int autoMode, skipMode, userSkip, modeEvent; // after
};

// In these rows modes 0 and 1 return the same code they leave in modeEvent, while mode 2 toggles,
// returns 1 and leaves the code only in modeEvent. A hidden window blocks a start, and a nonzero
// pending modeEvent makes mode 0 return 0 and change nothing.
const ModeCase kModeCases[] = {
    // setAuto
    {"auto 0 stops auto", {1, 0, 0, 0, 3, 0, 0}, readingSetAuto, 0, 17, 0, 0, 0, 17},
    {"auto 0 stops skip", {0, 1, 1, 0, 3, 0, 0}, readingSetAuto, 0, 33, 0, 0, 0, 33},
    {"auto 0 with nothing running", {0, 0, 0, 0, 3, 0, 0}, readingSetAuto, 0, 1, 0, 0, 0, 1},
    {"auto 0 while a code is pending", {1, 0, 0, 2, 3, 0, 0}, readingSetAuto, 0, 0, 1, 0, 0, 2},
    {"auto 1 from nothing", {0, 0, 0, 0, 1, 0, 0}, readingSetAuto, 1, 2, 1, 0, 0, 2},
    {"auto 1 replaces skip", {0, 1, 1, 0, 1, 0, 0}, readingSetAuto, 1, 34, 1, 0, 0, 34},
    {"auto 1 hidden window", {0, 0, 0, 0, 0, 0, 0}, readingSetAuto, 1, 0, 0, 0, 0, 0},
    {"auto 2 starts", {0, 1, 1, 0, 1, 0, 0}, readingSetAuto, 2, 1, 1, 0, 0, 2},
    {"auto 2 stops", {1, 0, 0, 0, 1, 0, 0}, readingSetAuto, 2, 1, 0, 0, 0, 17},
    {"auto 2 hidden window", {0, 0, 0, 0, 0, 0, 0}, readingSetAuto, 2, 1, 0, 0, 0, 0},
    // setSkip
    {"skip 0 stops both", {1, 0, 0, 0, 1, 0, 0}, readingSetSkip, 0, 17, 0, 0, 0, 17},
    {"skip 0 while pending", {0, 1, 1, 3, 1, 0, 0}, readingSetSkip, 0, 0, 0, 1, 1, 3},
    {"skip 1 on read text", {0, 0, 0, 0, 1, 1, 0}, readingSetSkip, 1, 3, 0, 1, 1, 3},
    {"skip 1 replaces auto", {1, 0, 0, 0, 1, 1, 0}, readingSetSkip, 1, 19, 0, 1, 1, 19},
    {"skip 1 unread, setting allows", {0, 0, 0, 0, 1, 0, 1}, readingSetSkip, 1, 3, 0, 1, 1, 3},
    {"skip 1 unread", {0, 0, 0, 0, 1, 0, 0}, readingSetSkip, 1, 0, 0, 0, 0, 0},
    {"skip 1 hidden window", {0, 0, 0, 0, 0, 1, 1}, readingSetSkip, 1, 0, 0, 0, 0, 0},
    {"skip 2 starts", {1, 0, 0, 0, 1, 1, 0}, readingSetSkip, 2, 1, 0, 1, 1, 3},
    {"skip 2 stops", {0, 1, 1, 0, 1, 0, 0}, readingSetSkip, 2, 1, 0, 0, 0, 33},
    {"skip 2 unread", {0, 0, 0, 0, 1, 0, 0}, readingSetSkip, 2, 1, 0, 0, 0, 0},
    {"skip 2 hidden window", {0, 1, 1, 0, 0, 1, 0}, readingSetSkip, 2, 1, 0, 1, 1, 0},
};

TEST(ReadingModes, CommandsFollowTheModeTable)
{
    for (const ModeCase &c : kModeCases) {
        // Names the failing row in the report, because all rows run in a single test.
        SCOPED_TRACE(c.what);
        start(c.before);
        EXPECT_EQ(c.command(c.mode), c.result);
        EXPECT_EQ(g_reading.autoMode, c.autoMode);
        EXPECT_EQ(g_reading.skipMode, c.skipMode);
        EXPECT_EQ(g_reading.userSkip, c.userSkip);
        EXPECT_EQ(g_reading.modeEvent, c.modeEvent);
    }
}

TEST(ReadingModes, StoppingClearsTheAutomaticSkipBit)
{
    start({0, 1, 0, 0, 1, 1, 0});
    // Value 3 holds the bit that read text sets; stopping the skip clears it back to 1.
    g_settings.alreadyReadAutoSkip = 3;
    EXPECT_EQ(readingSetSkip(0), 33);
    EXPECT_EQ(g_settings.alreadyReadAutoSkip, 1);
}

TEST(ReadingModes, ReadAndUnreadTextStartAndStopSkipping)
{
    // Read text with AlreadyReadAutoSkip starts skipping by itself (userSkip stays 0).
    start({0, 0, 0, 0, 1, 0, 0});
    g_settings.alreadyReadAutoSkip = 1;
    // With the setting at 1, read text starts skip mode by itself and raises the setting to 3.
    readingReadText();
    EXPECT_EQ(g_reading.skipMode, 1);
    EXPECT_EQ(g_reading.userSkip, 0);
    EXPECT_EQ(g_reading.modeEvent, 3);
    EXPECT_EQ(g_settings.alreadyReadAutoSkip, 3);
    // The next unread text ends that skip and clears the automatic bit.
    g_reading.modeEvent = 0;
    readingUnreadText();
    EXPECT_EQ(g_reading.skipMode, 0);
    EXPECT_EQ(g_reading.modeEvent, 33);
    EXPECT_EQ(g_settings.alreadyReadAutoSkip, 1);

    // A player's skip stops at unread text unless AlreadyReadSkip lets it go on.
    start({0, 1, 1, 0, 1, 1, 1});
    readingUnreadText();
    EXPECT_EQ(g_reading.skipMode, 1);
    start({0, 1, 1, 0, 1, 1, 0});
    readingUnreadText();
    EXPECT_EQ(g_reading.skipMode, 0);
    EXPECT_EQ(g_reading.userSkip, 0);
    EXPECT_EQ(g_reading.modeEvent, 33);

    // Auto mode keeps read text from starting a skip.
    start({1, 0, 0, 0, 1, 0, 0});
    g_settings.alreadyReadAutoSkip = 1;
    readingReadText();
    EXPECT_EQ(g_reading.skipMode, 0);
}

TEST(ReadingModes, ModeAndSkipReports)
{
    start({1, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(readingMode(), 1);
    start({0, 0, 0, 0, 1, 1, 0});
    readingSetSkip(1);
    EXPECT_EQ(readingMode(), 6);
    EXPECT_EQ(readingSkip(), 3);
    start({0, 0, 0, 0, 1, 0, 0});
    // readingMode also reports the fast-forward state: mode 1 gives 16, and mode 4 with a
    // fast-forward script gives 72.
    g_control.fastForwardMode = 1;
    EXPECT_EQ(readingMode(), 16);
    g_control.fastForwardMode = 4;
    g_control.fastForwardScript = 1234;
    EXPECT_EQ(readingMode(), 72);
}

TEST(ReadingModes, RightClickAndStopMode)
{
    start({0, 1, 1, 0, 1, 1, 0});
    EXPECT_TRUE(readingRightClickStop());
    EXPECT_EQ(g_reading.modeEvent, 33);
    // A second right click finds nothing running, so it reports false.
    EXPECT_FALSE(readingRightClickStop()); // nothing runs any more

    // stopMode stops only the modes the Select settings name, and not over a pending code.
    start({1, 0, 0, 0, 1, 0, 0});
    g_settings.selectAutoMode = 0;
    EXPECT_EQ(readingStopMode(), 0);
    EXPECT_EQ(g_reading.autoMode, 1);
    g_settings.selectAutoMode = 1;
    EXPECT_EQ(readingStopMode(), 0);
    EXPECT_EQ(g_reading.autoMode, 0);
    EXPECT_EQ(g_reading.modeEvent, 17);
    // The pending code 5 keeps stopMode from stopping the skip, even though the Select setting
    // names it.
    start({0, 1, 1, 5, 1, 0, 0});
    g_settings.selectSkipMode = 1;
    readingStopMode();
    EXPECT_EQ(g_reading.skipMode, 1);
}

TEST(ReadingModes, JumpStartAndEnd)
{
    start({1, 1, 1, 0, 1, 0, 0});
    // Leaving for a jump clears auto, skip, the player's skip and the pending code alike.
    readingJumpStarts();
    EXPECT_EQ(g_reading.autoMode + g_reading.skipMode + g_reading.userSkip, 0);
    EXPECT_EQ(g_reading.modeEvent, 0);
    start({1, 1, 1, 0, 1, 0, 0});
    readingJumpEnds();
    EXPECT_EQ(g_reading.autoMode, 1); // arriving leaves auto mode alone
    EXPECT_EQ(g_reading.skipMode + g_reading.userSkip, 0);
    EXPECT_EQ(g_reading.modeEvent, kModeEventJumpEnded);
}

} // namespace
