/*
 * Shift_JIS-aware text, path and date helpers. Every scan advances by sjisCharLength, so matches
 * and edits happen only at character starts. forEachChar is the shared walker: its callback gets a
 * position and a length and returns false to stop. pathSplit makes its own pass for the separator
 * logic. The date code counts days from 1970-01-01 using floor division, so negative years and
 * months roll over correctly.
 */
#include "base/text_ops.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// Both separators are recognised, whichever one pathSplit writes.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Calls fn(position, length) for every character of text.
template <typename Fn> void forEachChar(std::string_view text, Fn fn)
{
    for (size_t i = 0; i < text.size();) {
        size_t n = sjisCharLength(text, i);
        // A false return stops the walk early, as textFind does after its first match.
        if (!fn(i, n))
            return;
        i += n;
    }
}

// Rounds toward minus infinity: floorDiv(-1, 12) is -1 where -1 / 12 is 0, because the remainder
// is nonzero and the signs differ.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the first day of a month of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m)
{
    // Years start in March, so January and February count with the previous year and the leap day
    // ends the year. For 1970-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, giving
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    int64_t era = floorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

bool sjisIsOneCharacter(std::string_view text)
{
    return !text.empty() && sjisCharLength(text, 0) == text.size();
}

int32_t textCount(std::string_view text, std::string_view character)
{
    int32_t count = 0;
    forEachChar(text, [&](size_t i, size_t n) {
        // Compares whole characters, so a multi-character argument never matches and the count is
        // 0.
        count += text.substr(i, n) == character;
        return true;
    });
    return count;
}

int32_t textFind(std::string_view text, std::string_view character)
{
    int32_t found = -1;
    forEachChar(text, [&](size_t i, size_t n) {
        if (text.substr(i, n) != character)
            return true;
        // A byte position: finding "a" in "表a" gives 2, not 1.
        found = static_cast<int32_t>(i);
        return false;
    });
    return found;
}

void textSplit(std::string_view text, std::string_view separator, std::vector<std::string> &pieces)
{
    pieces.clear();
    // An empty text gives no pieces, while "," gives two empty ones.
    if (text.empty())
        return;
    size_t start = 0;
    forEachChar(text, [&](size_t i, size_t n) {
        if (text.substr(i, n) == separator) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + n;
        }
        return true;
    });
    pieces.emplace_back(text.substr(start));
}

void textReplaceAll(std::string &text, std::string_view from, std::string_view to)
{
    // Returning early leaves text untouched; "" would otherwise match everywhere.
    if (from.empty() || text.size() < from.size())
        return;
    std::string out;
    size_t i = 0;
    bool changed = false;
    while (i < text.size()) {
        // Unmatched positions advance by whole characters, so a match is only tried at character
        // starts; after a match, scanning resumes past the replaced bytes.
        if (text.compare(i, from.size(), from) == 0) {
            out.append(to);
            i += from.size();
            changed = true;
            continue;
        }
        size_t n = sjisCharLength(text, i);
        out.append(text, i, n);
        i += n;
    }
    // Assigned only on a change, so an unchanged text keeps its buffer.
    if (changed)
        text = std::move(out);
}

void textUpper(std::string &text)
{
    forEachChar(text, [&](size_t i, size_t n) {
        if (n == 1 && text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        return true;
    });
}

void textLower(std::string &text)
{
    forEachChar(text, [&](size_t i, size_t n) {
        if (n == 1 && text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
        return true;
    });
}

std::string textMid(std::string_view text, int32_t start, int32_t count)
{
    // Counts bytes: textMid("abcdef", 2, 3) is "cde", and textMid("abcdef", 4, 9) is clamped to
    // "ef".
    if (start < 0 || static_cast<size_t>(start) >= text.size())
        return {};
    size_t rest = text.size() - static_cast<size_t>(start);
    size_t take = count < 0 ? rest : std::min(rest, static_cast<size_t>(count));
    return std::string(text.substr(static_cast<size_t>(start), take));
}

std::string textSlashes(std::string_view path)
{
    std::string out(path);
    forEachChar(out, [&](size_t i, size_t n) {
        if (n == 1 && out[i] == '\\')
            out[i] = '/';
        return true;
    });
    return out;
}

bool pathSplit(std::string_view path, PathParts &parts)
{
    parts = PathParts{};
    if (path.empty())
        return false;
    int slashes = 0, backslashes = 0;
    forEachChar(path, [&](size_t i, size_t n) {
        slashes += n == 1 && path[i] == '/';
        backslashes += n == 1 && path[i] == '\\';
        return true;
    });
    // A tie goes to '/': "a\b/c" has one of each and writes '/'.
    char sep = slashes >= backslashes ? '/' : '\\';
    // The last byte is not examined: a separator there only ends the name and is dropped.
    size_t end = path.size() - 1;
    size_t segment = 0;
    size_t dot = std::string_view::npos;
    size_t i = 0;
    while (i < end) {
        size_t n = sjisCharLength(path, i);
        if (n == 1 && isSeparator(path[i])) {
            parts.folder.append(path.substr(segment, i - segment));
            parts.folder += sep;
            // Swallows a run of separators, so "a//b" gives the folder "a/".
            while (i < end && isSeparator(path[i]))
                ++i;
            segment = i;
            // Reset so a '.' in a folder name never starts the extension.
            dot = std::string_view::npos;
            continue;
        }
        // The last dot wins: "a.tar.gz" gives base name "a.tar" and extension ".gz". A '.' as the
        // final byte is never examined, so "name." keeps it in the base name.
        if (n == 1 && path[i] == '.')
            dot = i;
        i += n;
    }
    std::string_view name = path.substr(segment);
    // i == end: the last byte is a character of its own (not the trail of a double-byte one).
    if (i == end && !name.empty() && isSeparator(name.back()))
        name.remove_suffix(1);
    // For "dir\file.txt", the backslash outnumbers slashes, so the folder is "dir\", the base name
    // "file" and the extension ".txt".
    size_t cut = dot == std::string_view::npos ? name.size() : dot - segment;
    parts.baseName.assign(name.substr(0, cut));
    parts.extension.assign(name.substr(cut));
    return true;
}

int weekdayOf(int32_t year, int32_t month, int32_t day)
{
    int64_t m0 = int64_t(month) - 1;
    // Folds the month into the year: month 13 gives m0 = 12, year + 1 and m = 1; month 0 gives
    // year - 1 and m = 12. The day is added as an offset, so day 0 lands on the previous month's
    // last day.
    int64_t y = int64_t(year) + floorDiv(m0, 12);
    int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    int64_t days = daysFromCivil(y, m) + int64_t(day) - 1;
    int64_t w = (days + 4) % 7; // 1970-01-01 was a Thursday
    // The % of a negative day count is negative, e.g. days = -5 gives -1, which becomes 6
    // (Saturday).
    return static_cast<int>(w < 0 ? w + 7 : w);
}

std::string textFoldKey(std::string_view text)
{
    std::string key(text);
    forEachChar(key, [&](size_t i, size_t n) {
        auto c = static_cast<unsigned char>(key[i]);
        if (n == 1) {
            if (c >= 'A' && c <= 'Z')
                key[i] = static_cast<char>(c + 0x20);
            return true;
        }
        // This is the double-byte case, so key[i + 1] is the trail byte. Codes outside the ranges
        // below are written back unchanged.
        unsigned code = c << 8 | static_cast<unsigned char>(key[i + 1]);
        if (code >= 0x8260 && code <= 0x8279) // Ａ..Ｚ -> ａ..ｚ
            code += 0x21;
        else if (code >= 0x8340 && code <= 0x837E) // ァ..ミ -> ぁ..み
            code = code - 0x8340 + 0x829F;
        else if (code >= 0x8380 && code <= 0x8393) // ム..ン -> む..ん
            code = code - 0x8380 + 0x82DE;
        key[i] = static_cast<char>(code >> 8);
        key[i + 1] = static_cast<char>(code & 0xFF);
        return true;
    });
    return key;
}

void appendFormat(std::string &out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_copy(again, args);
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // n excludes the terminating zero, so output fits the stack buffer only when n < 512.
    // Otherwise out grows by n + 1 for vsnprintf's zero, which the last resize drops. n <= 0
    // (empty output or an error) appends nothing.
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}
