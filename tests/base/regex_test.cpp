/*
 * Drives the four Perl-style entry points (substitute, match, translate, split) over ASCII and
 * Shift_JIS text. Each call parses its expression string, including the delimiters and trailing
 * flags, and reports failure through a bool and an error string. Positions and lengths are byte
 * offsets into the Shift_JIS input, and a two-byte character is always handled as one unit.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Shift_JIS fixtures. Several trail bytes look like ASCII:
//   表 95 5C ("\"), ソ 83 5C ("\"), フ 83 74 ("t"), ト 83 67 ("g"), ア 83 41 ("A"), Ａ 82 60 ("`").
#define HYOU "\x95\x5C"             // 表
// These byte sequences end in bytes equal to ASCII characters, so a byte-wise engine would match
// them by mistake.
#define SO "\x83\x5C"               // ソ
#define SOFUTO "\x83\x5C\x83t\x83g" // ソフト
// The literal is split because a hex escape consumes every hex digit that follows, and "A" is a
// hex digit.
#define A_KANA                                                                                     \
    "\x83"                                                                                         \
    "A"                                // ア
#define AIU "\x82\xA0\x82\xA2\x82\xA4" // あいう
#define A_HIRA "\x82\xA0"              // あ
#define I_HIRA "\x82\xA2"              // い
#define U_HIRA "\x82\xA4"              // う
#define KANJI "\x8A\xBF\x8E\x9A"       // 漢字
#define FW_A "\x82`"                   // Ａ
#define FW_a "\x82\x81"                // ａ
// Split for the same reason as A_KANA, so that "A" is not read into the \x81 escape.
#define TOUTEN                                                                                     \
    "\x81"                                                                                         \
    "A" // 、

TEST(Regex, Substitute)
{
    struct {
        const char *expr, *text, *want;
        // Number of replacements made; 0 when nothing matched, while the call still succeeds.
        int32_t count;
    } cases[] = {
        {"s/a/b/", "banana", "bbnana", 1},
        {"s/a/b/g", "banana", "bbnbnb", 3},
        {"s/A/b/gi", "bAnana", "bbnbnb", 3},
        {"s/x/y/g", "banana", "banana", 0},
        {"s/(\\w+) (\\w+)/$2 $1/", "hello world", "world hello", 1},
        {"s/(\\w+) (\\w+)/\\2 \\1/", "hello world", "world hello", 1},
        {"s/(a)(b)?/[${1}|$2]/g", "aab", "[a|][a|b]", 2},
        {"s/n/[$&]/g", "banana", "ba[n]a[n]a", 2},
        {"s/(\\w+)/\\u$1/g", "big red", "Big Red", 2},
        {"s/(\\w+)/\\U$1\\E!/", "big red", "BIG! red", 1},
        {"s/a/\\$1\\t\\\\/", "a", "$1\t\\", 1},
        {"s/x*/-/g", "abc", "-a-b-c-", 4},
        {"s/^/> /mg", "a\nb", "> a\n> b", 2},
        {"s/a.b/X/s", "a\nb", "X", 1},
        {"s/ a b # spaced\n/X/x", "ab", "X", 1},
        {"s{a}{b}g", "aa", "bb", 2},
        {"s(a) /b/g", "aa", "bb", 2},
        {"s<a{2}><X>", "aaa", "Xa", 1},
        {"s#/#\\\\#g", "a/b/c", "a\\b\\c", 2},
        {"s|a\\|b|X|", "a|b", "X", 1},
        {"  s/a/b/  ", "a", "b", 1},
        // Shift_JIS: trail bytes are never taken for ASCII.
        {"s/t/X/g", SOFUTO, SOFUTO, 0},
        {"s/A/X/g", A_KANA "A", A_KANA "X", 1},
        {"s/\\\\/\\//g", HYOU "\\" SO, HYOU "/" SO, 1},
        {"s/`/'/", FW_A "`", FW_A "'", 1},
        {"s/" HYOU "/X/", "a" HYOU "b", "aXb", 1},
        {"s/" I_HIRA "/" KANJI "/", AIU, A_HIRA KANJI U_HIRA, 1},
        {"s/./-/g", "a" HYOU "b", "---", 3},
        {"s/(.)(.)/$2$1/", HYOU SO, SO HYOU, 1},
        {"s/" HYOU "/" SO "/g", HYOU HYOU, SO SO, 2},
        {"s/" FW_a "/x/i", FW_A, "x", 1}, // caseless over full-width letters
        {"s/[" A_HIRA "-" U_HIRA "]/*/g", AIU "a", "***a", 3},
        {"s/" TOUTEN "/,/kg", "a" TOUTEN "b" TOUTEN, "a,b,", 2}, // k flag is accepted
        {"s/b/X/",
         "a\xF0\x40"
         "b",
         "a\xF0\x40X", 1}, // unmapped character kept byte for byte
        {"s/\\x{3042}/X/", AIU, "X" I_HIRA U_HIRA, 1},
    };
    for (auto &c : cases) {
        // Starting with "stale" and -1 shows that the call overwrites both outputs rather than
        // appending to them.
        std::string out = "stale", error;
        int32_t count = -1;
        // ASSERT ends the test at the first expression that fails to parse, printing the engine's
        // error.
        ASSERT_TRUE(regexSubstitute(c.expr, c.text, out, count, error)) << c.expr << ": " << error;
        EXPECT_EQ(out, c.want) << c.expr;
        EXPECT_EQ(count, c.count) << c.expr;
    }
}

// A two-byte character advances the position by 2. For example, KANJI after the three characters
// of AIU starts at 6.
TEST(Regex, MatchPositionsAreShiftJisOffsets)
{
    struct {
        const char *expr, *text;
        int32_t position, length;
    } cases[] = {
        {"m/b+/", "aabbbc", 2, 3},
        {"/b+/", "aabbbc", 2, 3},
        {"m/x/", "abc", -1, 0},
        {"m/^/", "abc", 0, 0},
        {"m!c$!", "abc", 2, 1},
        {"m/" KANJI "/", AIU KANJI, 6, 4},
        {"m/u/", AIU "u", 6, 1},
        {"m/\\\\/", HYOU SO "\\", 4, 1}, // 表 and ソ end in 0x5C, only the real "\" matches
        {"m/t/", SOFUTO "t", 6, 1},
        {"m/A/", A_KANA "A", 2, 1},
        {"m/.$/", "a" HYOU, 1, 2}, // "." is one whole character
        {"m/(?<=" HYOU ")./", HYOU SO, 2, 2},
        {"m/B/i", "aab", 2, 1},
        {"m/" FW_a "/i", "x" FW_A, 1, 2},
    };
    // A miss reports found false, position -1 and length 0.
    for (auto &c : cases) {
        RegexMatch m;
        std::string error;
        ASSERT_TRUE(regexMatch(c.expr, c.text, m, error)) << c.expr << ": " << error;
        EXPECT_EQ(m.found, c.position >= 0) << c.expr;
        EXPECT_EQ(m.position, c.position) << c.expr;
        EXPECT_EQ(m.length, c.length) << c.expr;
    }

    RegexMatch m;
    std::string error;
    // Groups are numbered from the first parenthesis, and the whole match is not included, so
    // three parentheses give three entries.
    ASSERT_TRUE(regexMatch("m/(" HYOU ")(x)?(.)/", "a" HYOU SO, m, error));
    ASSERT_EQ(m.groups.size(), 3u);
    EXPECT_EQ(m.groups[0].position, 1);
    EXPECT_EQ(m.groups[0].length, 2);
    // The optional (x) group that did not take part reports position -1.
    EXPECT_EQ(m.groups[1].position, -1);
    // Position 3 is one byte for "a" plus two for HYOU.
    EXPECT_EQ(m.groups[2].position, 3);
    EXPECT_EQ(m.groups[2].length, 2);
}

// The count is the number of characters found in the search list, even when nothing is replaced. d
// deletes characters that have no partner in the replacement, s squeezes runs, and c complements
// the search list. In "ab  cd!!e" with cs, the two blanks and the two "!" count as 4.
TEST(Regex, Translate)
{
    struct {
        const char *expr, *text, *want;
        int32_t count;
    } cases[] = {
        {"tr/a-z/A-Z/", "Hello!", "HELLO!", 4},
        {"y/abc/xyz/", "aabbcc", "xxyyzz", 6},
        {"tr/a-c//", "abcd", "abcd", 3}, // count only
        {"tr/a-c//d", "abcd", "d", 3},
        {"tr/abc/x/", "abcd", "xxxd", 3}, // short list: last character repeats
        {"tr/abc/x/d", "abcd", "xd", 3},  // ... unless d deletes the rest
        {"tr/a-z//s", "aabbbcx  y", "abcx  y", 8},
        {"tr/a-z/_/cs", "ab  cd!!e", "ab_cd_e", 4},
        {"tr/\\-\\\\/+|/", "a-b\\c", "a+b|c", 2},
        {"tr/a-/xy/", "a-b", "xyb", 2}, // "-" at the end is literal
        {"tr{a}{b}", "aa", "bb", 2},
        {"tr/" A_HIRA "-" U_HIRA "/"
         "\x83\x41-\x83\x45"
         "/",
         AIU, "\x83\x41\x83\x43\x83\x45", 3},
        {"tr/\\\\/" HYOU "/", HYOU "\\", HYOU HYOU, 1}, // 表's trail byte is not the "\"
        {"tr/t/T/", SOFUTO "t", SOFUTO "T", 1},
        {"tr/" HYOU "/" SO "/", "a" HYOU, "a" SO, 1},
    };
    for (auto &c : cases) {
        std::string out, error;
        int32_t count = -1;
        ASSERT_TRUE(regexTranslate(c.expr, c.text, out, count, error)) << c.expr << ": " << error;
        EXPECT_EQ(out, c.want) << c.expr;
        EXPECT_EQ(count, c.count) << c.expr;
    }
}

// A limit of 0 drops trailing empty pieces, a negative limit keeps them, and a positive limit caps
// the piece count, leaving the rest unsplit in the last piece. Captured groups are inserted
// between pieces. An empty pattern splits into whole characters, and empty text yields no pieces.
TEST(Regex, Split)
{
    using Pieces = std::vector<std::string>;
    struct {
        const char *expr, *text;
        int32_t limit;
        Pieces want;
    } cases[] = {
        {"m/,/", "a,b,c", 0, {"a", "b", "c"}},
        {"/,/", ",a,,b,,", 0, {"", "a", "", "b"}}, // leading kept, trailing removed
        {"m/,/", "a,b,,", -1, {"a", "b", "", ""}},
        {"m/,/", "a,b,c,d", 2, {"a", "b,c,d"}},
        {"m/(,)/", "a,b", 0, {"a", ",", "b"}},
        {"m/(-)|(,)/", "a,b", 0, {"a", "", ",", "b"}}, // unset group gives an empty piece
        {"m//", "ab" HYOU, 0, {"a", "b", HYOU}},       // characters, never half of one
        {"m/x*/", "axb", 0, {"a", "b"}},
        {"m/\\s+/", "  a b", 0, {"", "a", "b"}},
        {"m/,/", "", 0, {}},
        {"m/" TOUTEN "/", "a" TOUTEN HYOU TOUTEN, 0, {"a", HYOU}},
        {"m/\\\\/", HYOU "\\" SO, 0, {HYOU, SO}},
        {"m/t/",
         SOFUTO "t"
                "x",
         0,
         {SOFUTO, "x"}},
    };
    for (auto &c : cases) {
        // The stale entry checks that the output vector is replaced, not appended to.
        Pieces pieces{"stale"};
        std::string error;
        ASSERT_TRUE(regexSplit(c.expr, c.text, pieces, error, c.limit)) << c.expr << ": " << error;
        EXPECT_EQ(pieces, c.want) << c.expr << " on " << c.text;
    }
}

// Each expression must return false with a non-empty error. This covers unterminated or malformed
// delimiters, unknown flags or trailing text, and an operator handed to the wrong function, such
// as s/ given to match or m/ given to substitute.
TEST(Regex, BadExpressionsReportAndNeverCrash)
{
    struct {
        const char *expr;
        // Selects which entry point parses the expression; split uses its default limit.
        int kind; // 0 substitute, 1 match, 2 translate, 3 split
    } cases[] = {
        {"", 0},        {"s/a/b", 0},        {"s/a", 0},      {"s/(/x/", 0},
        {"s/a/b/e", 0}, {"s/a/b/g junk", 0}, {"m/a/", 0},     {"tr/a/b/", 0},
        {"sa/b/", 0},   {"s\\a\\b\\", 0},    {"s{a}", 0},     {"s{a}b", 0},
        {"m/a", 1},     {"s/a/b/", 1},       {"m/[a/", 1},    {"x/a/", 1},
        {"m/a/q", 1},   {"tr/a-", 2},        {"tr/z-a//", 2}, {"tr/a/b/g", 2},
        {"s/a/b/", 2},  {"m/(/", 3},         {"s/a/b/", 3},   {"m/" HYOU, 1},
    };
    for (auto &c : cases) {
        std::string out, error;
        int32_t count = 0;
        RegexMatch m;
        std::vector<std::string> pieces;
        bool ok = c.kind == 0   ? regexSubstitute(c.expr, "ab", out, count, error)
                  : c.kind == 1 ? regexMatch(c.expr, "ab", m, error)
                  : c.kind == 2 ? regexTranslate(c.expr, "ab", out, count, error)
                                : regexSplit(c.expr, "ab", pieces, error);
        EXPECT_FALSE(ok) << c.expr;
        EXPECT_FALSE(error.empty()) << c.expr;
    }

    // Catastrophic backtracking ends with an error instead of hanging.
    std::string out, error;
    int32_t count = 0;
    // Forty a's followed by "!" can never reach $, and the nested alternation makes the number of
    // backtracking paths grow exponentially, so the engine must stop at its step limit.
    std::string text(40, 'a');
    text += "!";
    EXPECT_FALSE(regexSubstitute("s/^(a|a?)+$/x/", text, out, count, error));
    // The error text is expected to mention the limit.
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
}
