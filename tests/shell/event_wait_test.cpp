// The event waits' reading of window states and of the message window's reading modes, in the
// order a poll looks at them.

#include "shell/event_wait.h"
#include "shell_fixture.h"
#include "stage/buttons.h"

namespace {

// The pending reading-mode change that the next takeModeEvent hands over; zero means no change is
// pending.
int s_modeEvent = 0;
bool s_autoOn = false;
bool s_skipping = false;
bool s_autoDue = false;

// Returns the pending change and clears it, so each change reaches exactly one poll; the poll
// after "257,1,0" sees nothing again.
int takeModeEvent()
{
    int d = s_modeEvent;
    s_modeEvent = 0;
    return d;
}

// Does nothing when auto mode is off or a change is still waiting to be taken, so a second
// right-click before the poll reads the first change leaves the state alone. Otherwise it turns
// auto off, records the change and reports that the click was used.
bool rightClickEndsModes()
{
    if (!s_autoOn || s_modeEvent)
        return false;
    s_autoOn = false;
    // The value is 17. The poll reports it as (257, 17 >> 4, (17 & 7) - 1), which gives 257,1,0 in
    // the first test.
    s_modeEvent = (0 * 2 + 1) * 16 + 1; // auto was on
    return true;
}

bool skipping() { return s_skipping; }
bool autoDue() { return s_autoDue; }

class EventWaitTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        s_modeEvent = 0;
        s_autoOn = s_skipping = s_autoDue = false;
        // The fakes are installed before every test so each test drives the mode state through the
        // four flags above, not through a real message window.
        g_readingModeHooks = {takeModeEvent, rightClickEndsModes, skipping, autoDue};
        buttonsReset();
    }
    std::string poll(int flags = 0)
    {
        // Formats the three result fields as "a,b,c" so each expectation is one string comparison.
        EventTriple t = eventWaitPoll(flags);
        return std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c);
    }
    void input(const std::string &text)
    {
        std::string error;
        // The input script is loaded under the name "in"; a parse failure stops the test and shows
        // the loader's error text.
        ASSERT_TRUE(platformLoadInputText(text, "in", error)) << error;
    }
};

TEST_F(EventWaitTest, ARightClickEndsTheReadingModesAndTheNextPollReportsTheChange)
{
    screen(320, 240);
    s_autoOn = true;
    input("0 rclick\n");
    EXPECT_EQ(poll(), "-1,2,2");
    EXPECT_EQ(poll(), "256,256,256") << "the release reports nothing while it ends auto mode";
    EXPECT_EQ(poll(), "257,1,0") << "(257, d >> 4, (d & 7) - 1) for d = 17";
    EXPECT_EQ(poll(), "256,256,256");
    // Auto mode is now off, so rightClickEndsModes returns false and this time the release reaches
    // the script.
    input("0 rclick\n");
    EXPECT_EQ(poll(), "-1,2,2");
    EXPECT_EQ(poll(), "-1,2,3") << "with no mode on, the release is reported";
}

// Pending states come out one per poll, in a fixed order, the close request just before the
// automatic advance.
TEST_F(EventWaitTest, StatesAreReportedInTheirOrder)
{
    screen(320, 240);
    s_autoDue = true;
    g_window.closeRequest = 2;
    g_fullScreenChanges = 1;
    g_aspectChanges = 1;
    g_settings.screenAspect = 0; // 16:9 after the change
    g_window.minimizedChanged = true;
    g_window.minimized = true;
    eventWaitPostShellEvent(7, "abc");
    // The shell event is posted with text, and this poll passes kPollDrops. It comes out first,
    // with its number in b and its text in pathSjis.
    EventTriple shell = eventWaitPoll(kPollDrops);
    EXPECT_EQ(shell.a, 263);
    EXPECT_EQ(shell.b, 7);
    EXPECT_EQ(shell.pathSjis, "abc");
    EXPECT_EQ(poll(), "261,261,1");
    EXPECT_EQ(poll(), "262,262,0");
    EXPECT_EQ(poll(), "258,258,0");
    EXPECT_EQ(poll(), "264,264,2");
    EXPECT_EQ(poll(), "260,260,3");
    EXPECT_EQ(poll(), "260,260,3") << "the advance stays due until the message window acts";
    s_autoDue = false;
    EXPECT_EQ(poll(), "256,256,256");
    // Once nothing else is pending, skipping alone gives -1,1,3.
    s_skipping = true;
    EXPECT_EQ(poll(), "-1,1,3");
}

TEST_F(EventWaitTest, TheCloseButtonIsAQuestionForTheScript)
{
    screen(320, 240);
    input("0 close\n");
    EXPECT_EQ(poll(), "264,264,1");
    EXPECT_EQ(poll(), "256,256,256") << "reported once";
    EXPECT_FALSE(g_window.quit) << "closing is the script's decision";
}

// Rectangle-only buttons take part in keyboard navigation only; numbers outside the tables
// register nothing.
TEST_F(EventWaitTest, RectangleButtonsAreNotHoveredAndBadNumbersAreRefused)
{
    screen(320, 240);
    ButtonRecord *b = buttonRecord(3);
    ASSERT_NE(b, nullptr);
    buttonSetRect(3, 10, 50, 10, 30);
    EXPECT_EQ(buttonSprite(3), -1);
    // The focus is set before the pointer moves. Moving over the rectangle clears the focus and
    // hovers nothing, because the button has no sprite.
    buttonSetFocus(3);
    input("0 move 20 20\n");
    EXPECT_EQ(poll(), "3,0,0") << "a rectangle-only button is not hovered";
    EXPECT_EQ(buttonFocus(), -1);
    EXPECT_FALSE(buttonSet(4, 999, 0)) << "no sprite 999";
    EXPECT_FALSE(buttonSet(4, 5000, 0)) << "no such sprite number";
    EXPECT_EQ(buttonRecord(255), nullptr);
    EXPECT_EQ(buttonRecord(-1), nullptr);
}

} // namespace
