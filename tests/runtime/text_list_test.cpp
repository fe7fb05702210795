/*
 * Exercises a global list of text lines loaded from raw file bytes. Loading picks a mode from the
 * first bytes: 0 for plain bytes, 1 when the file opens with FF FE and 2 when it opens with FE FF.
 * Modes 1 and 2 cut lines at LF in two-byte units of that byte order. Each line keeps its
 * terminator and the mark stays in the first line, so textListBytes rebuilds the file exactly.
 * Line numbers for get, set, insert and sort are 1-based, and calls out of range return false
 * without changing anything.
 */
#include "runtime/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Builds a string from byte values so that zeros and high bytes appear exactly where given.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace

TEST(TextList, LoadCutsLinesByMode)
{
    struct Case {
        std::string file;
        int mode;
        Lines lines;
    };
    // A LF byte ends a line only when it forms a whole unit. In mode 1 the bytes '\n',1 make one
    // unit, and in mode 2 '\n',0 is no LF, so those files stay one line. An odd final byte stays
    // with the last line.
    const Case cases[] = {
        {"a\r\nb\nc", 0, {"a\r\n", "b\n", "c"}},
        {"a\n\n", 0, {"a\n", "\n"}},
        {"", 0, {}},
        {"\x95\x5C\n", 0, {"\x95\x5C\n"}},
        {bytes({0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0}),
         1,
         {bytes({0xFF, 0xFE, 'a', 0, '\n', 0}), bytes({'b', 0})}},
        {bytes({0xFF, 0xFE, '\n', 1, 'x', 0}), 1, {bytes({0xFF, 0xFE, '\n', 1, 'x', 0})}}, // U+010A
        {bytes({0xFE, 0xFF, 0, 'a', 0, '\n', 0, 'b'}),
         2,
         {bytes({0xFE, 0xFF, 0, 'a', 0, '\n'}), bytes({0, 'b'})}},
        {bytes({0xFE, 0xFF, '\n', 0, 0}), 2, {bytes({0xFE, 0xFF, '\n', 0, 0})}}, // odd tail
    };
    for (const Case &c : cases) {
        textListLoad(c.file);
        EXPECT_EQ(g_textList.mode, c.mode);
        EXPECT_EQ(g_textList.lines, c.lines);
        EXPECT_EQ(textListBytes(), c.file);
    }
}

TEST(TextList, EditingAddsTheTerminatorOfTheMode)
{
    struct Case {
        std::string file;
        std::string terminator;
    };
    const Case cases[] = {
        {"x\n", "\r\n"},
        {bytes({0xFF, 0xFE, 'x', 0, '\n', 0}), bytes({'\n', 0})},
        {bytes({0xFE, 0xFF, 0, 'x', 0, '\n'}), bytes({0, '\n'})},
    };
    for (const Case &c : cases) {
        textListLoad(c.file);
        std::string first = g_textList.lines[0];
        ASSERT_TRUE(textListInsert(1, "i", true));
        ASSERT_TRUE(textListSet(1, "s", true));
        textListAdd("a", true, true);
        textListAdd("b", false, false);
        EXPECT_EQ(g_textList.lines,
                  (Lines{"s" + c.terminator, first, c.terminator + "a" + c.terminator, "b"}));
        ASSERT_TRUE(textListSet(4, "u", false));
        EXPECT_EQ(g_textList.lines[3], "u");
    }
}

TEST(TextList, GetWithAndWithoutTerminator)
{
    // The explicit length keeps the zero byte inside the second line.
    textListLoad(std::string("a\r\nb\0c\n\r\n", 9));
    std::string out;
    ASSERT_TRUE(textListGet(1, false, out));
    EXPECT_EQ(out, "a");
    ASSERT_TRUE(textListGet(1, true, out));
    EXPECT_EQ(out, "a\r\n");
    ASSERT_TRUE(textListGet(2, false, out));
    EXPECT_EQ(out, "b"); // ends at the first zero byte
    ASSERT_TRUE(textListGet(3, false, out));
    EXPECT_EQ(out, "");

    // Without the terminator the CR and LF units are dropped, but the mark at the start of the
    // first line stays.
    textListLoad(bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0}));
    ASSERT_TRUE(textListGet(1, false, out));
    EXPECT_EQ(out, bytes({0xFF, 0xFE, 'a', 0}));
}

TEST(TextList, LineNumbersOutsideTheListChangeNothing)
{
    textListLoad("a\nb\n");
    std::string out = "kept";
    for (int32_t line : {0, 3, -1}) {
        EXPECT_FALSE(textListGet(line, false, out));
        EXPECT_FALSE(textListSet(line, "x", true));
        EXPECT_FALSE(textListInsert(line, "x", true));
    }
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(g_textList.lines, (Lines{"a\n", "b\n"}));
    // Each pair has a negative number or one past the two lines, so every sort is refused.
    for (auto [first, last] : {std::pair{-1, 0}, {0, 3}, {3, 0}, {0, -1}})
        EXPECT_FALSE(textListSort(first, last, 0));
    EXPECT_EQ(g_textList.lines, (Lines{"a\n", "b\n"}));
}

TEST(TextList, Sort)
{
    struct Case {
        Lines lines;
        int32_t first, last, flags;
        Lines sorted;
    };
    const Case cases[] = {
        {{"b\n", "a\n", "c\n"}, 0, 0, 0, {"a\n", "b\n", "c\n"}},
        {{"a\tb\n", "a\n"}, 0, 0, 0, {"a\n", "a\tb\n"}}, // a proper prefix sorts first
        {{"d\n", "c\n", "b\n", "a\n"}, 2, 3, 0, {"d\n", "b\n", "c\n", "a\n"}},
        {{"d\n", "c\n", "b\n", "a\n"}, 3, 2, 0, {"d\n", "b\n", "c\n", "a\n"}},
        {{"a\n", "c\n", "b\n"}, 0, 0, 2, {"c\n", "b\n", "a\n"}},
        // Counted from the end: the last three lines, descending.
        {{"a\n", "b\n", "x\n", "z\n", "y\n"}, 1, 3, 2, {"a\n", "b\n", "z\n", "y\n", "x\n"}},
        {{"a\n", "b\n", "x\n", "y\n", "z\n"}, 0, 2, 2, {"a\n", "b\n", "x\n", "z\n", "y\n"}},
        {{"Banana\n", "apple\n", "Cherry\n"}, 0, 0, 0, {"Banana\n", "Cherry\n", "apple\n"}},
        {{"Banana\n", "apple\n", "Cherry\n"}, 0, 0, 4, {"apple\n", "Banana\n", "Cherry\n"}},
        {{"\x82\xA2\n", "\x83\x41\n"}, 0, 0, 0, {"\x82\xA2\n", "\x83\x41\n"}}, // い < ア
        {{"\x82\xA2\n", "\x83\x41\n"}, 0, 0, 4, {"\x83\x41\n", "\x82\xA2\n"}}, // ア as あ
        {{"b\n", "a\n", "b\n", "a\n"}, 0, 0, 1, {"a\n", "b\n"}},
        {{"b\n", "a\n", "b\n", "c\n"}, 1, 3, 1, {"a\n", "b\n", "c\n"}},
        // A last line without terminator takes the terminator of the new last line.
        {{"b\n", "a"}, 0, 0, 0, {"a\n", "b"}},
        {{"b\r\n", "c\r\n", "a"}, 0, 0, 2, {"c\r\n", "b\r\n", "a"}},
        {{"c\n", "b\n", "a"}, 1, 2, 0, {"b\n", "c\n", "a"}},
    };
    for (const Case &c : cases) {
        textListReset();
        g_textList.lines = c.lines;
        ASSERT_TRUE(textListSort(c.first, c.last, c.flags));
        EXPECT_EQ(g_textList.lines, c.sorted) << c.first << " " << c.last << " " << c.flags;
    }
}

TEST(TextList, SortUtf16ByCodeUnits)
{
    // A mark-only first line, then U+0100 and U+00FF: little-endian bytes would put U+0100
    // first; code units put U+00FF first.
    textListLoad(bytes({0xFF, 0xFE, '\n', 0, 0, 1, '\n', 0, 0xFF, 0, '\n', 0}));
    // The range 2 to 3 leaves the mark-only first line in place.
    ASSERT_TRUE(textListSort(2, 3, 0));
    EXPECT_EQ(g_textList.lines, (Lines{bytes({0xFF, 0xFE, '\n', 0}), bytes({0xFF, 0, '\n', 0}),
                                       bytes({0, 1, '\n', 0})}));
    // Full-width capitals fold to small letters: Ｂ (FF22) sorts after ａ (FF41).
    textListLoad(bytes({0xFE, 0xFF, 0, '\n', 0xFF, 0x22, 0, '\n', 0xFF, 0x41, 0, '\n'}));
    ASSERT_TRUE(textListSort(2, 3, 4));
    EXPECT_EQ(g_textList.lines[1], bytes({0xFF, 0x41, 0, '\n'}));
}
