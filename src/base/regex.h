#pragma once
// Perl-style regular expressions over Shift_JIS text: the engine's regular-expression plug-in.
//
// An expression carries its operator: "m/pattern/flags" (or "/pattern/flags"),
// "s/pattern/replacement/flags", "tr/search/replace/flags" (or "y/.../.../"), with any
// punctuation delimiter Perl allows; bracketing delimiters nest and give the second part its own
// pair ("s{a}{b}", "s(a) /b/"). Flags: g global, i caseless, m multi-line, s dot matches newline,
// x extended, k and o accepted and ignored (text is always Shift_JIS); tr takes c complement,
// d delete, s squeeze, r and k (ignored).
//
// Expressions and texts are Shift_JIS. Matching works on whole characters, so a match never
// starts or ends inside a double-byte character and a trail byte (the 0x5C of "表") is never
// taken for "\". Every position and length is a byte offset in the original Shift_JIS text;
// unchanged parts of the text are copied byte for byte. Patterns are PCRE2 syntax in UTF mode:
// "\w", "\d" and "\s" are ASCII classes, "\x{...}" names a Unicode code point.
//
// Every function returns false with a one-line error text for an expression it cannot use
// (syntax error, wrong operator, unknown flag, match limit exceeded) and never throws. The
// functions keep no state, so any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RegexSpan {
    int32_t position = -1; // -1: the group took no part in the match
    int32_t length = 0;
};

struct RegexMatch {
    bool found = false;
    int32_t position = -1;         // start of the match, -1 when not found
    int32_t length = 0;            // 0 when not found
    std::vector<RegexSpan> groups; // capture groups 1..n (index 0 is group 1)
};

// First match of an m// expression in text.
[[nodiscard]] bool regexMatch(std::string_view expression, std::string_view text, RegexMatch &match,
                              std::string &error);

// Applies an s/// expression: out = text with the first match (all matches with g) replaced,
// count = number of replacements (out is the text unchanged when count is 0). In the
// replacement, $1 ... $99, ${n} and \1 ... \9 insert groups, $& and $0 the whole match, \t \n \r
// control characters, \U \L \E \u \l change the case of ASCII letters, and a backslash before
// any other character makes it literal.
[[nodiscard]] bool regexSubstitute(std::string_view expression, std::string_view text,
                                   std::string &out, int32_t &count, std::string &error);

// Applies a tr/// expression character by character (ranges such as a-z or ぁ-ん run in
// Shift_JIS code order); count = number of characters found in the search list. With c, every
// character outside the search list maps to the last replacement character.
[[nodiscard]] bool regexTranslate(std::string_view expression, std::string_view text,
                                  std::string &out, int32_t &count, std::string &error);

// Splits text at the matches of an m// expression as Perl's split does: captured groups are
// inserted between the pieces, a pattern that matches the empty string splits into characters,
// an empty match at the start makes no leading empty piece, and trailing empty pieces are
// removed. limit > 0 yields at most limit pieces (the last holds the rest, trailing empty
// pieces kept); limit < 0 keeps trailing empty pieces. An empty text gives no pieces.
[[nodiscard]] bool regexSplit(std::string_view expression, std::string_view text,
                              std::vector<std::string> &pieces, std::string &error,
                              int32_t limit = 0);
