// The find dialog of findText as the event waits see it: what the keyboard and the mouse do to
// it, what a search reports, and which input still reaches the game.

#include "shell/event_wait.h"
#include "shell/find_dialog.h"
#include "shell_fixture.h"
#include "stage/buttons.h"

#include <string>

namespace {

class FindDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        buttonsReset();
        screen(640, 480);
        findDialogOpen();
    }
    // Polls until the replayed input is used up; the triples that were not "nothing", with the
    // text of shell events after a colon.
    std::string polls()
    {
        std::string out;
        for (int i = 0; i < 200 && (platformPendingInput() > 0 || i < 2); ++i) {
            EventTriple t = eventWaitPoll(0);
            if (t.a == 256)
                continue;
            out += std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c);
            if (t.a == 263)
                out += ":" + t.pathSjis;
            out += " ";
        }
        return out;
    }
    // A click at the centre of a control (-1: the dialog's empty background).
    std::string clickOn(FindControl c, int dx = 0)
    {
        int x = 0, y = 0, w = 0, h = 0;
        findDialogRect(static_cast<int>(c), 640, 480, x, y, w, h);
        return "0 click " + std::to_string(x + w / 2 + dx) + " " + std::to_string(y + h / 2) + "\n";
    }
};

TEST_F(FindDialogTest, TypedTextIsSearchedWithEnterAndTheKeysStayInTheDialog)
{
    input("0 text abc\n0 key 13\n");
    EXPECT_EQ(polls(), "263,9,0:abc ") << "8 find next + 1 downward; no key reaches the game";
    EXPECT_TRUE(findDialogIsOpen()) << "the dialog stays open for the next search";
    input("0 key 13\n");
    EXPECT_EQ(polls(), "263,9,0:abc ") << "again with the same text";
}

TEST_F(FindDialogTest, EmptyTextSearchesNothingAndEscClosesTheDialog)
{
    input("0 key 13\n0 key 27\n0 key 65\n0 text x\n");
    EXPECT_EQ(polls(), "-1,65,2 -1,65,3 ")
        << "nothing to search; after Esc keys reach the game and typing goes nowhere";
    EXPECT_FALSE(findDialogIsOpen());
    EXPECT_EQ(findDialogView().textSjis, "");
}

// The field holds Shift_JIS bytes: Backspace removes whole characters, also those whose trail
// byte looks like ASCII ("表" 95 5C, "ソ" 83 5C), and the 80-byte buffer keeps 79 bytes.
TEST_F(FindDialogTest, TheFieldEditsWholeShiftJisCharactersWithinItsBuffer)
{
    input("0 text \xE8\xA1\xA8\xE3\x82\xBD"
          "a\n0 key 8\n0 key 8\n");
    polls();
    EXPECT_EQ(findDialogView().textSjis, "\x95\x5C");
    input("0 key 8\n0 key 8\n");
    polls();
    EXPECT_EQ(findDialogView().textSjis, "");
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "\xE3\x81\x82"; // あ: two bytes each
    input("0 text " + forty + "\n0 text ab\n");
    polls();
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "\x82\xA0";
    EXPECT_EQ(findDialogView().textSjis, expected + "a")
        << "39 characters fit, the 40th does not; then one byte is left";
}

struct OptionCase {
    const char *what;
    std::string keys; // after typing "Find"
    int code;
};

TEST_F(FindDialogTest, MatchCaseAndDirectionChangeTheCode)
{
    const OptionCase cases[] = {
        {"Tab to match case, Space", "0 key 9\n0 key 32\n0 key 13\n", 8 | 1 | 4},
        {"Tab twice to the direction, Up", "0 key 9\n0 key 9\n0 key 38\n0 key 13\n", 8},
        {"direction, Space toggles", "0 key 9\n0 key 9\n0 key 32\n0 key 13\n", 8},
        {"down again with Down", "0 key 9\n0 key 9\n0 key 38\n0 key 40\n0 key 13\n", 8 | 1},
        {"Shift+Tab from the field reaches Cancel, Enter cancels",
         "0 keydown 16\n0 key 9\n0 keyup 16\n0 key 13\n", -1},
    };
    for (const OptionCase &c : cases) {
        findDialogReset();
        findDialogOpen();
        input("0 text Find\n" + c.keys);
        std::string expected = c.code < 0 ? "" : "263," + std::to_string(c.code) + ",0:Find ";
        EXPECT_EQ(polls(), expected) << c.what;
        EXPECT_EQ(findDialogIsOpen(), c.code >= 0) << c.what;
    }
}

TEST_F(FindDialogTest, TheMouseOperatesTheControlsAndClicksOutsideReachTheGame)
{
    int x = 0, y = 0, w = 0, h = 0;
    findDialogRect(static_cast<int>(FindControl::Direction), 640, 480, x, y, w, h);
    input("0 text Ab\n" + clickOn(FindControl::MatchCase) + clickOn(FindControl::FindNext));
    EXPECT_EQ(polls(), "263,13,0:Ab ");
    // "上へ" lies at the left of the direction row, "下へ" to its right.
    input("0 click " + std::to_string(x + 60) + " " + std::to_string(y + 10) + "\n" +
          clickOn(FindControl::FindNext));
    EXPECT_EQ(polls(), "263,12,0:Ab ");
    input("0 click 10 400\n");
    EXPECT_EQ(polls(), "-1,1,2 -1,1,3 ") << "outside the dialog the game gets the click";
    input(clickOn(FindControl::Cancel) + "0 key 65\n");
    EXPECT_EQ(polls(), "-1,65,2 -1,65,3 ");
    EXPECT_FALSE(findDialogIsOpen());
}

// A press inside the dialog released outside it does nothing, and the game hears neither.
TEST_F(FindDialogTest, APressInTheDialogIsNotTheGamesRelease)
{
    int x = 0, y = 0, w = 0, h = 0;
    findDialogRect(static_cast<int>(FindControl::Cancel), 640, 480, x, y, w, h);
    // The replay's click presses and releases at one place: the drag is built from its parts.
    PlatformEvent down;
    down.kind = EventKind::MouseDown;
    down.button = kMouseLeft;
    down.x = x + 5;
    down.y = y + 5;
    PlatformEvent up = down;
    up.kind = EventKind::MouseUp;
    up.x = 10;
    up.y = 400;
    EXPECT_TRUE(findDialogHandleEvent(down));
    EXPECT_TRUE(findDialogHandleEvent(up)) << "the release belongs to the dialog's press";
    EXPECT_TRUE(findDialogIsOpen()) << "released outside Cancel: not cancelled";
}

} // namespace
