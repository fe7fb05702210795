#include "message_fixture.h"

#include "base/messages.h"

namespace {

using TextLayout = MessageTest;

// Rows of the laid-out text characters, by their y position.
int rowOf(int i) { return glyphTextLayer().pY[static_cast<size_t>(i)] / 28; }

TEST_F(TextLayout, ARowHoldsOneCharacterMoreThanTheWidth)
{
    // A character is placed while the column is at most the width x 2.
    for (int width : {23, 10, 3}) {
        SCOPED_TRACE(width);
        createLayers(400, 200);
        g_lineCursor = LineCursor{};
        g_messageWindow.layout.widthChars = width;
        ASSERT_EQ(lay(repeat(SJ_A, 2 * (width + 1) + 1)), 1);
        ASSERT_EQ(text().count, 2 * (width + 1) + 1);
        EXPECT_EQ(rowOf(width), 0);
        EXPECT_EQ(rowOf(width + 1), 1);
        EXPECT_EQ(text().pX[static_cast<size_t>(width + 1)], 0);
        EXPECT_EQ(rowOf(2 * width + 2), 2);
        EXPECT_EQ(text().pX[static_cast<size_t>(width)], width * 26);
    }
}

TEST_F(TextLayout, PunctuationHangsPastTheMargin)
{
    g_messageWindow.layout.widthChars = 3; // four characters per row
    ASSERT_EQ(lay(repeat(SJ_A, 4) + SJ_COMMA SJ_I), 1);
    EXPECT_EQ(rowOf(4), 0); // "、" hangs at the end of the full row
    EXPECT_EQ(text().pX[4], 4 * 26);
    EXPECT_EQ(rowOf(5), 1);
    EXPECT_EQ(text().pX[5], 0);

    // Two hanging characters in a row: the row breaks before the first.
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    ASSERT_EQ(lay(repeat(SJ_A, 4) + SJ_COMMA SJ_STOP), 1);
    EXPECT_EQ(rowOf(4), 1);
    EXPECT_EQ(text().pX[4], 0);
    EXPECT_EQ(rowOf(5), 1);
}

TEST_F(TextLayout, IndentationAfterABracketAndAlways)
{
    g_messageWindow.layout.widthChars = 3;
    g_messageWindow.bracketIndent = 1;
    ASSERT_EQ(lay(SJ_OPEN + repeat(SJ_A, 6)), 1);
    EXPECT_EQ(text().pX[0], 0); // the bracket itself stays at the margin
    EXPECT_EQ(rowOf(4), 1);
    EXPECT_EQ(text().pX[4], 26); // wrapped rows align after it
    // The break mark of an indented row carries the full-width space, up to the line's end.
    EXPECT_EQ(log(), SJ_OPEN + repeat(SJ_A, 3) + "\f" SJ_SPACE + repeat(SJ_A, 3) + "\f" SJ_SPACE);

    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    backlogReset();
    g_messageWindow.bracketIndent = 0;
    g_messageWindow.alwaysIndent = 1;
    ASSERT_EQ(lay(repeat(SJ_A, 5)), 1);
    EXPECT_EQ(text().pX[0], 26);
    EXPECT_EQ(rowOf(3), 1);
    EXPECT_EQ(text().pX[3], 26);
    EXPECT_EQ(log(), SJ_SPACE + repeat(SJ_A, 3) + "\f" SJ_SPACE + repeat(SJ_A, 2) + "\f" SJ_SPACE);
}

struct RubyCase {
    const char *what;
    std::string line;
    std::vector<int> x;    // ruby characters' x
    std::vector<int> base; // their base characters
};

TEST_F(TextLayout, RubyPlacement)
{
    // advance 26: one ruby character per base character is centred over it; three over two
    // spread with equal gaps; a ruby wider than its base overhangs it on both sides.
    const RubyCase cases[] = {
        {"one per base", "{" SJ_A SJ_A "/" SJ_I SJ_I "}", {6, 32}, {0, 1}},
        {"three over two", "{" SJ_A SJ_A "/" SJ_I SJ_I SJ_I "}", {3, 19, 35}, {0, 0, 1}},
        {"wider than base", "{" SJ_EAST "/" SJ_HI SJ_GA SJ_SHI "}", {-6, 7, 20}, {0, 0, 0}},
        {"after other text", SJ_A "{" SJ_EAST "/" SJ_HI "}", {26 + 6}, {1}},
    };
    for (const RubyCase &c : cases) {
        SCOPED_TRACE(c.what);
        createLayers(400, 200);
        g_lineCursor = LineCursor{};
        backlogReset();
        ASSERT_EQ(lay(c.line), 1);
        ASSERT_EQ(ruby().count, static_cast<int>(c.x.size()));
        for (size_t k = 0; k < c.x.size(); ++k) {
            EXPECT_EQ(ruby().pX[k], c.x[k]) << k;
            EXPECT_EQ(ruby().pY[k], -13) << k;
            EXPECT_EQ(ruby().rubyBase[k], c.base[k]) << k;
        }
        EXPECT_EQ(log(), c.line + "\f"); // the log keeps the ruby markup
    }
}

TEST_F(TextLayout, RubyErrorsEndTheRun)
{
    g_messageWindow.layout.widthChars = 2; // three characters per row: the base wraps
    EXPECT_EQ(lay(SJ_A SJ_A "{" SJ_A SJ_A "/" SJ_I "}"), 0);
    EXPECT_NE(takeLog().find(msg::kRubySpansRows), std::string::npos);
}

TEST_F(TextLayout, WaitMarksStopAndResume)
{
    std::string line = SJ_A "@" SJ_I "\\" SJ_A;
    ASSERT_EQ(lay(line), 1);
    EXPECT_EQ(g_messageWindow.lastWait, 1);
    EXPECT_EQ(g_lineCursor.cursor, 3);
    EXPECT_EQ(text().count, 1);
    ASSERT_EQ(lay(line), 1);
    EXPECT_EQ(g_messageWindow.lastWait, 2);
    EXPECT_EQ(text().count, 2);
    ASSERT_EQ(lay(line), 1);
    EXPECT_EQ(g_messageWindow.lastWait, 0);
    EXPECT_EQ(g_lineCursor.cursor, 0);
    EXPECT_EQ(log(), SJ_A SJ_I SJ_A "\f"); // wait marks never reach the log
    EXPECT_EQ(backlogCurrent().rows, 1);

    // Without a stop subroutine the marks have no further effect.
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    g_messageWindow.sufGosub = 0;
    ASSERT_EQ(lay(line), 1);
    EXPECT_EQ(text().count, 3);
    EXPECT_EQ(g_lineCursor.cursor, 0);
}

TEST_F(TextLayout, EndOfLineWaits)
{
    struct Case {
        int lineEnd, paragraphEnd, next1, next2, wait;
    };
    const Case cases[] = {
        {0, 4, 5, 0, 0}, // the next line has text: the row ends, no stop
        {0, 4, 0, 5, 1}, // an empty line, then text: click wait
        {0, 4, 0, 0, 2}, // two empty lines or the end: page wait
        {1, 0, 0, 0, 1}, // no paragraph rule: the line-end wait
        {2, 1, 3, 0, 2}, {2, 1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lineEnd << "," << c.paragraphEnd << " " << c.next1 << "," << c.next2);
        g_lineCursor = LineCursor{};
        g_messageWindow.lineEndWait = c.lineEnd;
        g_messageWindow.paragraphEndWait = c.paragraphEnd;
        g_messageWindow.lastWait = -1;
        ASSERT_EQ(lay(SJ_A, c.next1, c.next2), 1);
        EXPECT_EQ(g_messageWindow.lastWait, c.wait);
        if (c.wait == 0) {
            EXPECT_EQ(g_lineCursor.row, 1);
        }
    }
}

TEST_F(TextLayout, InlineCommands)
{
    ASSERT_EQ(lay(SJ_A "[n]" SJ_I), 1);
    EXPECT_EQ(rowOf(1), 1);
    EXPECT_EQ(text().pX[1], 0);
    EXPECT_EQ(log(), SJ_A "\f" SJ_I "\f");

    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    ASSERT_EQ(lay("[i 10]" SJ_A), 1);
    EXPECT_EQ(text().pX[0], 10 * 26 / 2);

    // An unknown command is reported and vanishes with the byte after its name.
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    takeLog();
    ASSERT_EQ(lay(SJ_A "[nosuch]" SJ_I), 1);
    EXPECT_EQ(text().count, 2);
    EXPECT_NE(takeLog().find(msg::kUnknownCommand), std::string::npos);
}

TEST_F(TextLayout, ExtremeGeometryStaysDefined)
{
    // Columns and sizes no window has must not overflow the position arithmetic.
    ASSERT_EQ(lay("[i 2000000000]" SJ_A "{" SJ_A "/" SJ_I "}"), 1);
    EXPECT_EQ(text().count, 2);
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    g_messageWindow.layout = {2000000000, 1, 2000000000, 2000000000, 2000000000, 2000000000};
    ASSERT_EQ(lay(SJ_A "[n]" SJ_A "{" SJ_A "/" SJ_I "}"), 1);
    EXPECT_EQ(text().count, 3);
    g_messageWindow.layout.widthChars = -5; // one character per row, never an endless break
    ASSERT_EQ(lay(repeat(SJ_A, 3)), 1);
    EXPECT_EQ(text().count, 6);
}

TEST_F(TextLayout, JumpModeMovesCountersWithoutDrawing)
{
    g_control.fastForwardMode = 1;
    g_messageWindow.layout.widthChars = 3;
    ASSERT_EQ(lay(repeat(SJ_A, 6) + "{" SJ_A "/" SJ_I "}"), 1);
    EXPECT_EQ(text().count, 0);
    EXPECT_EQ(ruby().count, 0);
    EXPECT_EQ(g_lineCursor.row, 2);
    EXPECT_EQ(log(), repeat(SJ_A, 4) + "\f" + repeat(SJ_A, 2) + "{" SJ_A "/" SJ_I "}\f");
}

TEST_F(TextLayout, AutoDeadlineSumsCharactersAndStops)
{
    g_settings.textSpeed.cur = 20;
    g_settings.autoChar = 50;
    g_settings.autoWait.cur = 500;
    uint32_t now = g_platform.ticks();
    ASSERT_EQ(lay(repeat(SJ_A, 3) + "@"), 1);
    EXPECT_EQ(g_messageWindow.autoDeadline, 3u * 70 + now + 520);
}

TEST_F(TextLayout, BadLinesAreReportedAndChangeNothing)
{
    createLayers(10, 4);
    struct Case {
        const char *what;
        std::string line;
        const char *message;
    };
    const Case cases[] = {
        {"ends inside a character", SJ_A "\x82", msg::kLineEndsInCharacter},
        {"unclosed inline command", SJ_A "[n", msg::kInlineUnclosed},
        {"unclosed ruby", "{" SJ_A "/" SJ_I, msg::kRubyBad},
        {"ruby without its text", "{" SJ_A, msg::kRubyBad},
        {"more than the window holds", repeat(SJ_A, 11), msg::kPageTooLong},
        {"more ruby than the window holds", "{" SJ_A "/" + repeat(SJ_I, 5) + "}",
         msg::kPageTooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        takeLog();
        EXPECT_EQ(lay(c.line), -1);
        EXPECT_NE(takeLog().find(c.message), std::string::npos);
        EXPECT_EQ(text().count, 0);
        EXPECT_EQ(ruby().count, 0);
        EXPECT_EQ(log(), "");
        EXPECT_EQ(g_lineCursor.row, 0);
    }
    // A page wait lets the rest of the line go to the next page.
    EXPECT_EQ(lay(repeat(SJ_A, 6) + "\\" + repeat(SJ_A, 6)), 1);
    EXPECT_TRUE(takeLog().empty());
}

} // namespace
