#include "base/text_ops.h"
#include "runtime/builtins.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Shift_JIS characters whose trail byte looks like ASCII.
#define HYO "\x95\x5C" // 表, trail byte '\'
#define SO "\x83\x5C"  // ソ, trail byte '\'
#define JI "\x8E\xA6"  // 示

TEST(TextOps, PathSplitting)
{
    struct Case {
        const char *path, *folder, *base, *extension;
    };
    const Case cases[] = {
        {"a\\b\\\\c.txt", "a\\b\\", "c", ".txt"}, // runs of separators collapse
        {"a/b/c.tar.gz", "a/b/", "c.tar", ".gz"},
        {"file", "", "file", ""},
        {"dir/", "", "dir", ""}, // a separator ending the path is dropped
        {"a//", "a/", "", ""},
        {"a.b/c", "a.b/", "c", ""}, // a dot in a folder is no extension
        {"/x/y.png", "/x/", "y", ".png"},
        {"a/b\\c", "a/b/", "c", ""}, // as many '/' as '\': written as '/'
        {"a\\b\\c/d", "a\\b\\c\\", "d", ""},
        {".hidden", "", "", ".hidden"},
        {HYO "\\x.txt", HYO "\\", "x", ".txt"}, // the trail byte is no separator
        {SO ".txt", "", SO, ".txt"},
        {"a/" HYO, "a/", HYO, ""}, // a trail byte '\' at the end stays
    };
    for (const Case &c : cases) {
        PathParts parts;
        ASSERT_TRUE(pathSplit(c.path, parts)) << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.baseName, c.base) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
        EXPECT_EQ(parts.fileName(), std::string(c.base) + c.extension) << c.path;
    }
    PathParts parts;
    EXPECT_FALSE(pathSplit("", parts));
}

TEST(TextOps, CountAndFindStepOverDoubleByteCharacters)
{
    struct Case {
        const char *text, *character;
        int32_t count, position;
    };
    const Case cases[] = {
        {HYO JI "\\" HYO, "\\", 1, 4}, // the '\' trail bytes of 表 do not count
        {HYO JI "\\" HYO, HYO, 2, 0},  {SO, "\\", 0, -1},
        {"\x83\x95\x5C", HYO, 0, -1}, // 95 5C straddles a character boundary
        {"abcabc", "c", 2, 2},         {"", "a", 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textCount(c.text, c.character), c.count) << c.text;
        EXPECT_EQ(textFind(c.text, c.character), c.position) << c.text;
    }
}

TEST(TextOps, OneCharacter)
{
    EXPECT_TRUE(sjisIsOneCharacter("a"));
    EXPECT_TRUE(sjisIsOneCharacter(HYO));
    EXPECT_FALSE(sjisIsOneCharacter(""));
    EXPECT_FALSE(sjisIsOneCharacter("ab"));
    EXPECT_FALSE(sjisIsOneCharacter(HYO "a"));
    EXPECT_FALSE(sjisIsOneCharacter("\\"
                                    "\x95"));
}

TEST(TextOps, Split)
{
    struct Case {
        const char *text, *separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,b,,d", ",", {"a", "b", "", "d"}},
        {",a,", ",", {"", "a", ""}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {HYO "\\" HYO, "\\", {HYO, HYO}},
        {"a" HYO "b", HYO, {"a", "b"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> pieces{"stale"};
        textSplit(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(TextOps, MidCaseAndSlashes)
{
    EXPECT_EQ(textMid("abc", 3, 1), "");
    EXPECT_EQ(textMid("abc", 1, 1), "b");
    EXPECT_EQ(textMid("abc", 1, 10), "bc");
    EXPECT_EQ(textMid("abc", 0, -1), "abc");
    EXPECT_EQ(textMid("abc", -1, 2), "");
    EXPECT_EQ(textMid("abc", 2, 0), "");

    std::string s = "ab\x82\x61z"; // Ｂ has the trail byte 'a'
    textUpper(s);
    EXPECT_EQ(s, "AB\x82\x61Z");
    s = "AB\x83\x41Z"; // ア has the trail byte 'A'
    textLower(s);
    EXPECT_EQ(s, "ab\x83\x41z");

    EXPECT_EQ(textSlashes("a\\b\\" HYO "\\c"), "a/b/" HYO "/c");
}

TEST(TextOps, Weekday)
{
    struct Case {
        int32_t year, month, day;
        int weekday;
    };
    const Case cases[] = {
        {2016, 10, 20, 4}, {1970, 1, 1, 4}, {2000, 2, 29, 2},
        {1600, 1, 1, 6},   {1, 1, 1, 1},    {2016, 13, 1, 0}, // January 2017
        {2016, 3, 0, 1},                                      // 29 February 2016
        {2017, 0, 1, 4},                                      // December 2016
    };
    for (const Case &c : cases)
        EXPECT_EQ(weekdayOf(c.year, c.month, c.day), c.weekday)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(TextOps, ReplaceAllAtCharacterBoundaries)
{
    struct Case {
        const char *text, *from, *to, *replaced;
    };
    const Case cases[] = {
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaa", "aa", "b", "ba"},
        {"aaa", "a", "aa", "aaaaaa"},               // the replacement is not searched again
        {HYO "\\", "\\", "/", HYO "/"},             // the trail byte of 表 stays
        {"\x83\x95\x5C", HYO, "x", "\x83\x95\x5C"}, // 95 5C straddles two characters
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        textReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.replaced) << c.text;
    }
}

TEST(TextOps, FoldKey)
{
    EXPECT_EQ(textFoldKey("ABC xyz"), "abc xyz");
    EXPECT_EQ(textFoldKey("\x82\x60\x82\x79"), "\x82\x81\x82\x9A"); // ＡＺ -> ａｚ
    EXPECT_EQ(textFoldKey("\x83\x41"), "\x82\xA0");                 // ア -> あ
    EXPECT_EQ(textFoldKey("\x83\x80\x83\x93"), "\x82\xDE\x82\xF1"); // ムン -> むん
    EXPECT_EQ(textFoldKey("\x83\x94"), "\x83\x94");                 // ヴ has no hiragana
    EXPECT_EQ(textFoldKey("\x95\x5C"
                          "A"),
              "\x95\x5C"
              "a");
}

TEST(Rand, RangeOfTheMersenneTwister)
{
    std::mt19937 reference(5489);
    uint32_t first = reference();
    randSeed(5489);
    EXPECT_EQ(randRange(0, -1), static_cast<int32_t>(first)); // max - min + 1 wraps to 0
    uint32_t second = reference();
    EXPECT_EQ(randRange(10, 19), static_cast<int32_t>(10 + second % 10));
    EXPECT_EQ(randRange(7, 7), 7);
    for (int i = 0; i < 200; ++i) {
        int32_t v = randRange(-3, 3);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
    }
}

// Save lines carry paths of any length: nothing may be cut at a buffer's size.
TEST(TextOps, AppendFormatKeepsLongTextWhole)
{
    std::string out = "Sprite=";
    const std::string path(3000, 'p');
    appendFormat(out, "%d,%s,%d", 7, path.c_str(), 9);
    EXPECT_EQ(out, "Sprite=7," + path + ",9");
    appendFormat(out, "|%s", "");
    EXPECT_EQ(out.back(), '|');
}
