/*
 * Runs native message commands on their argument text through the interpreter's native entry and
 * checks where each one leaves its effect: the settings, the glyph layers, the message window, the
 * backlog, the line cursor or the script variables. Each test starts from the MessageTest fixture,
 * so the layers already exist, the layout is reset and `sufGosub` is already 1. Inside a test the
 * steps build on one another, so each check depends on the commands run before it.
 */
#include "message_fixture.h"

#include "bridge/command_decls.h"
#include "runtime/messages.h"
#include "runtime/script.h"
#include "runtime/variables.h"

#include <cstring>

namespace {

using MessageCommands = MessageTest;

// Passes the argument text with its length as an int, the form the command bodies take; a command
// sees only those bytes, not the whole script.
void run(CommandBody body, const std::string &args)
{
    runNative(body, args.c_str(), static_cast<int>(args.size()));
}

// A current value of -1 takes the default as it stood before the call: here the current speed
// becomes 20, the old default, while the default itself becomes 40.
TEST_F(MessageCommands, CurrentAndDefaultRule)
{
    // A current value below 0 takes the default as it was; a default below 0 keeps it.
    run(cmd_setMessSpeed, "-1, 40");
    EXPECT_EQ(g_settings.textSpeed.def, 40);
    EXPECT_EQ(g_settings.textSpeed.cur, 20);
    run(cmd_setMessSpeed, "10, -1");
    EXPECT_EQ(g_settings.textSpeed.def, 40);
    EXPECT_EQ(g_settings.textSpeed.cur, 10);
    // The getter reports the default, 40, not the current 10.
    run(cmd_getMessSpeed, "%0");
    EXPECT_EQ(g_vars.integers[0], 40);

    run(cmd_setAutoWait, "300, 700");
    EXPECT_EQ(g_settings.autoWait.cur, 300);
    run(cmd_getAutoWait, "%0");
    EXPECT_EQ(g_vars.integers[0], 700);

    // The text layer's second colour follows the current value, which is still the old default
    // 0xFFFFFF.
    run(cmd_setFontColor2, "-1, 0xFF0000");
    EXPECT_EQ(g_settings.fontColor[1].cur, 0xFFFFFF);
    EXPECT_EQ(g_settings.fontColor[1].def, 0xFF0000);
    EXPECT_EQ(glyphTextLayer().colour2, 0xFFFFFFu);
    // With both values at -1 the default 0xFF0000 stays and the current one takes it, and both
    // layers pick it up.
    run(cmd_setFontColor2, "-1, -1");
    EXPECT_EQ(g_settings.fontColor[1].cur, 0xFF0000);
    EXPECT_EQ(glyphTextLayer().colour2, 0xFF0000u);
    EXPECT_EQ(glyphRubyLayer().colour2, 0xFF0000u);

    std::string before = g_settings.fontFile.def;
    // An empty string for the current font file acts like -1 and takes the old default.
    run(cmd_setFontFile, "\"\", \"IPAGothic\"");
    EXPECT_EQ(std::string(g_settings.fontFile.cur), before);
    EXPECT_EQ(std::string(g_settings.fontFile.def), "IPAGothic");
    run(cmd_getFontFile, "$0");
    EXPECT_EQ(g_vars.strings[0], "IPAGothic");
}

TEST_F(MessageCommands, GeometryReachesTheLayers)
{
    run(cmd_setMessXY, "30, 50");
    EXPECT_EQ(glyphTextLayer().originX, 30);
    EXPECT_EQ(glyphRubyLayer().originY, 50);
    // Only the Y shift is taken from the arguments here; the X shift stays 0.
    run(cmd_setMessSXY, "7, 9");
    EXPECT_EQ(glyphTextLayer().shiftY, 9);
    EXPECT_EQ(glyphTextLayer().shiftX, 0);
    // The ruby layer is given half the text size, 16 for 32.
    run(cmd_setMessWH, "20, 5, 32, 30, 2, 4");
    EXPECT_EQ(g_messageWindow.layout.widthChars, 20);
    EXPECT_EQ(g_messageWindow.layout.lineGap, 4);
    EXPECT_EQ(glyphTextLayer().pixelSize, 32);
    EXPECT_EQ(glyphRubyLayer().pixelSize, 16);
    // The same arguments give the log layout a width of 22 characters, not 20.
    run(cmd_setMessLog, "20, 5, 32, 30, 2, 4");
    EXPECT_EQ(g_messageWindow.logLayout.widthChars, 22);
}

TEST_F(MessageCommands, HooksNeedAnExistingLabel)
{
    g_labelTable.clear();
    ASSERT_TRUE(g_labelTable.emplace(nameHash("stop"), LabelRecord{"stop", 1, 3}));
    run(cmd_sufMessGosub, "*stop");
    EXPECT_EQ(g_messageWindow.sufGosub, nameHash("stop"));
    // Empties the report file so that the later check sees only the report from the missing label.
    takeLog();
    run(cmd_sufMessGosub, "*missing");
    EXPECT_EQ(g_messageWindow.sufGosub, nameHash("stop")); // unchanged
    EXPECT_NE(takeLog().find(msg::kNoSuchLabel), std::string::npos);
    // An empty label name clears the hook to 0 rather than being looked up.
    run(cmd_preMessGosub, "\"\"");
    EXPECT_EQ(g_messageWindow.preGosub, 0u);
    g_labelTable.clear();
}

TEST_F(MessageCommands, ClearingPages)
{
    // A nonzero paragraph-end wait makes clearMess2 treat the page as waiting at its end.
    g_messageWindow.paragraphEndWait = 4;
    ASSERT_EQ(lay(SJ_A "\\"), 1);
    EXPECT_EQ(g_lineCursor.pageCount, 1);
    run(cmd_getPage, "%0");
    EXPECT_EQ(g_vars.integers[0], 1);
    // After a page wait clearMess2 closes the entry and empties the page.
    run(cmd_clearMess2, "0");
    EXPECT_EQ(text().count, 0);
    EXPECT_EQ(g_backlog.count, 2);
    EXPECT_EQ(g_backlog.current, 1);
    EXPECT_EQ(log(), "");

    // A click wait at a paragraph's end: the entry closes, the page stays, one row down.
    ASSERT_EQ(lay(SJ_A "@"), 1);
    // Set by hand so that clearMess2 counts this as a page with text on it.
    g_lineCursor.pageCount = 1;
    int row = g_lineCursor.row;
    run(cmd_clearMess2, "1");
    EXPECT_EQ(text().count, 1);
    EXPECT_EQ(g_lineCursor.row, row + 1);
    EXPECT_EQ(g_backlog.current, 1); // flag 1 reuses the entry

    // Otherwise only the auto deadline goes.
    g_messageWindow.paragraphEndWait = 0;
    // With no paragraph-end wait, clearMess2 only resets the auto deadline and leaves the page and
    // the backlog as they are.
    g_messageWindow.lastWait = 1;
    g_messageWindow.autoDeadline = 1234;
    run(cmd_clearMess2, "0");
    EXPECT_EQ(g_messageWindow.autoDeadline, 0u);
    EXPECT_EQ(text().count, 1);

    run(cmd_formatMess, "");
    EXPECT_EQ(text().count, 0);
    EXPECT_EQ(g_backlog.count, 1);
    EXPECT_EQ(g_backlog.current, 0);
    EXPECT_EQ(g_lineCursor.row, 0);
}

TEST_F(MessageCommands, ModesThroughCommands)
{
    run(cmd_setWindowVisible, "3");
    // Starting auto mode from nothing writes the start code 2 into %0.
    run(cmd_setAuto, "1, %0");
    EXPECT_EQ(g_vars.integers[0], 2);
    run(cmd_getMode, "%1");
    EXPECT_EQ(g_vars.integers[1], 1);
    run(cmd_setAuto, "0, %0");
    EXPECT_EQ(g_vars.integers[0], 0); // the start code is still pending
    run(cmd_getWindowVisible, "%2");
    EXPECT_EQ(g_vars.integers[2], 3);
    // Cleared so that the next command is not held back by a pending code.
    g_reading.modeEvent = 0;
    run(cmd_setSkip, "0, %0");
    EXPECT_EQ(g_vars.integers[0], 17);
    run(cmd_getSkip, "%0");
    EXPECT_EQ(g_vars.integers[0], 0);
}

TEST_F(MessageCommands, GetTagSplitsTheNameOverItsVariables)
{
    // The name "A,B,C" is split at its commas over the listed variables, so with two variables the
    // rest is dropped. cmd_getTag is called directly with the argument length: 6 for "$0, $1", 2
    // for "$2".
    BacklogEntry &entry = backlogCurrent();
    std::strcpy(entry.name, "A,B,C");
    g_backlog.nameLength = 5;
    cmd_getTag("$0, $1", 6);
    EXPECT_EQ(g_vars.strings[0], "A");
    EXPECT_EQ(g_vars.strings[1], "B");
    cmd_getTag("$2", 2);
    EXPECT_EQ(g_vars.strings[2], "A,B,C");
    // setTagLog changes the entry's name but not the length the text gave.
    std::strcpy(entry.name, "Longer");
    cmd_getTag("$2", 2);
    EXPECT_EQ(g_vars.strings[2], "Longe");
}

TEST_F(MessageCommands, LineBreakAndColumn)
{
    ASSERT_EQ(lay(SJ_A "@"), 1);
    // The line break is recorded in the backlog as a form feed after the text.
    run(cmd_n, "");
    EXPECT_EQ(g_lineCursor.row, 1);
    EXPECT_EQ(log(), SJ_A "\f");
    // The column is counted in half widths: 6 × 26 / 2 puts the next character at x 78, and y 28
    // is the row below.
    run(cmd_i, "6");
    ASSERT_EQ(lay(SJ_I), 1);
    EXPECT_EQ(text().pX[1], 6 * 26 / 2);
    EXPECT_EQ(text().pY[1], 28);
}

} // namespace
