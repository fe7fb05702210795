#pragma once
// Character, path and date operations behind the core string and file commands. Texts are
// Shift_JIS bytes: every scan steps over double-byte characters, so the trail byte of a
// character such as 表 (95 5C) is never taken for '\' or any other ASCII byte.

#include "base/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when text is exactly one character: one non-lead byte, or a lead byte and one more.
bool sjisIsOneCharacter(std::string_view text);

// Occurrences of one character (see sjisIsOneCharacter) at character boundaries of text.
int32_t textCount(std::string_view text, std::string_view character);
// Byte position of the first such occurrence, -1 when there is none.
int32_t textFind(std::string_view text, std::string_view character);
// The pieces between the occurrences of a one-character separator. An empty text gives no
// pieces; "a,,b" gives "a", "", "b".
void textSplit(std::string_view text, std::string_view separator, std::vector<std::string> &pieces);
// Every occurrence of from (non-empty) that starts at a character boundary becomes to; the
// text after a replacement is searched, the replacement itself is not.
void textReplaceAll(std::string &text, std::string_view from, std::string_view to);
// ASCII letters only; double-byte characters are left whole.
void textUpper(std::string &text);
void textLower(std::string &text);
// count bytes from start; a negative count takes the rest. "" when start is negative or at or
// beyond the end.
std::string textMid(std::string_view text, int32_t start, int32_t count);
// Every '\' that is a character of its own becomes '/'.
std::string textSlashes(std::string_view path);

// The parts of a path as the path commands give them. The folder keeps one separator after
// each of its segments (runs of separators collapse into one); the separator written is '/'
// when the path holds at least as many '/' as '\', else '\'. The extension starts at the last
// '.' of the last segment; a separator at the very end of the path is dropped.
struct PathParts {
    std::string folder;
    std::string baseName;
    std::string extension;
    std::string fileName() const { return baseName + extension; }
};
// False for an empty path.
[[nodiscard]] bool pathSplit(std::string_view path, PathParts &parts);

// Weekday of a calendar date, 0 = Sunday ... 6 = Saturday. Months and days outside their
// range roll over into the neighbouring months and years (month 13 is January of the next
// year, day 0 the last day of the previous month).
int weekdayOf(int32_t year, int32_t month, int32_t day);

// The sort key of a Shift_JIS text compared case- and kana-insensitively: ASCII and full-width
// Latin capitals become small letters, full-width katakana become hiragana. Comparing two keys
// byte-wise gives the folded order.
std::string textFoldKey(std::string_view text);

// Appends printf-style text to out, whatever its length.
void appendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
