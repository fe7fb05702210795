/*
 * Holds a text as a vector of raw byte lines, each keeping its own terminator, plus an encoding
 * mode chosen from the first two bytes when it is loaded. textListLoad splits at each LF unit, and
 * textListBytes joins the lines back unchanged. The get, set, insert and add calls edit single
 * lines by 1-based number. textListSort builds byte-comparable keys from each line's text without
 * its terminator, sorts a range, can drop adjacent duplicates, and moves a terminator so an
 * unterminated last line does not run into another. Every call shares g_textList, and its mode
 * decides unit width and terminator bytes.
 */
#include "runtime/text_list.h"

#include "base/text_ops.h"

#include <algorithm>
#include <utility>

TextList g_textList;

namespace {

// The 16-bit unit at byte offset i of a UTF-16 text in the given mode.
unsigned unitAt(std::string_view text, size_t i, int mode)
{
    // Mode 1 reads the low byte first and any other mode the high byte first; both i and i + 1
    // must lie inside text. For example, bytes 0A 00 give 0x000A in mode 1 and 0x0A00 in mode 2.
    auto lo = static_cast<unsigned char>(text[mode == 1 ? i : i + 1]);
    auto hi = static_cast<unsigned char>(text[mode == 1 ? i + 1 : i]);
    return hi << 8 | lo;
}

// In the 16-bit modes a text of odd size never matches, so a stray trailing byte hides any
// terminator before it.
bool endsWithUnit(std::string_view text, unsigned unit, int mode)
{
    if (mode == 0)
        return !text.empty() && static_cast<unsigned char>(text.back()) == unit;
    return text.size() >= 2 && text.size() % 2 == 0 && unitAt(text, text.size() - 2, mode) == unit;
}

size_t unitSize(int mode) { return mode == 0 ? 1 : 2; }

// The length of a line without its terminator (one LF, and one CR before it).
size_t contentLength(std::string_view line, int mode)
{
    // CR is stripped only after an LF was stripped, so "ab\r\n" gives 2 in mode 0 while "ab\r"
    // gives 3.
    if (!endsWithUnit(line, '\n', mode))
        return line.size();
    line.remove_suffix(unitSize(mode));
    if (endsWithUnit(line, '\r', mode))
        line.remove_suffix(unitSize(mode));
    return line.size();
}

bool terminated(std::string_view line, int mode) { return endsWithUnit(line, '\n', mode); }

// A key whose byte-wise order is the order of the line's text: the folded text in mode 0, the
// 16-bit units written big-endian (folded when asked) in modes 1 and 2.
std::string sortKey(std::string_view line, bool folded, int mode)
{
    // In mode 1 the units are rewritten big-endian so that comparing key bytes compares units
    // numerically: raw, 0x0100 (00 01) would sort before 0x0041 (41 00).
    std::string_view text = line.substr(0, contentLength(line, mode));
    if (mode == 0)
        return folded ? textFoldKey(text) : std::string(text);
    std::string key;
    key.reserve(text.size() + 1);
    size_t i = 0;
    // Only whole units are walked; an odd last byte is appended unchanged after the loop.
    for (; i + 1 < text.size(); i += 2) {
        unsigned u = unitAt(text, i, mode);
        if (folded) {
            // For example, 0xFF21 + 0x20 gives 0xFF41, and 0x30A2 - 0x60 gives 0x3042.
            if ((u >= 'A' && u <= 'Z') || (u >= 0xFF21 && u <= 0xFF3A)) // Latin capitals
                u += 0x20;
            else if (u >= 0x30A1 && u <= 0x30F6) // katakana -> hiragana
                u -= 0x60;
        }
        // The high byte goes first, and std::string compares chars as unsigned, so key order is
        // numeric unit order.
        key += static_cast<char>(u >> 8);
        key += static_cast<char>(u & 0xFF);
    }
    if (i < text.size())
        key += text[i];
    return key;
}

// An empty list accepts no line number.
bool validLine(int32_t line)
{
    return line >= 1 && static_cast<size_t>(line) <= g_textList.lines.size();
}

// The caller's text is not converted; only the current mode's terminator bytes are appended.
std::string withTerminator(std::string_view text, bool terminate)
{
    std::string line(text);
    if (terminate)
        line += textListTerminator();
    return line;
}

} // namespace

void textListReset()
{
    g_textList.lines.clear();
    g_textList.mode = 0;
}

void textListLoad(std::string_view bytes)
{
    textListReset();
    int mode = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        mode = 1;
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF)
        mode = 2;
    g_textList.mode = mode;
    size_t step = unitSize(mode);
    size_t start = 0;
    // The scan runs in unit steps from offset 0, so the mark is read as one unit. A trailing odd
    // byte in modes 1 and 2 is never scanned and ends up in the final line. For example, "a\nb" in
    // mode 0 gives "a\n" and "b".
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        bool lf = mode == 0 ? bytes[i] == '\n' : unitAt(bytes, i, mode) == '\n';
        if (lf) {
            g_textList.lines.emplace_back(bytes.substr(start, i + step - start));
            start = i + step;
        }
    }
    // Input that ends in LF adds no empty line, and empty input leaves the list empty.
    if (start < bytes.size())
        g_textList.lines.emplace_back(bytes.substr(start));
}

// If nothing was edited, this returns exactly the loaded bytes, mark and terminators included.
std::string textListBytes()
{
    std::string out;
    for (const std::string &line : g_textList.lines)
        out += line;
    return out;
}

// Mode 0 gets CR LF even though load splits on LF alone. The 16-bit cases pass explicit lengths
// because their literals contain a NUL byte.
std::string_view textListTerminator()
{
    switch (g_textList.mode) {
    case 1:
        return {"\n\0", 2};
    case 2:
        return {"\0\n", 2};
    default:
        return "\r\n";
    }
}

// Without keepTerminator, mode 0 text is first cut at its first NUL byte, then every trailing LF
// or CR unit is removed, not just one pair: "ab\r\r\n" yields "ab".
bool textListGet(int32_t line, bool keepTerminator, std::string &out)
{
    if (!validLine(line))
        return false;
    std::string_view text = g_textList.lines[static_cast<size_t>(line - 1)];
    if (!keepTerminator) {
        int mode = g_textList.mode;
        if (mode == 0)
            text = text.substr(0, text.find('\0'));
        while (endsWithUnit(text, '\n', mode) || endsWithUnit(text, '\r', mode))
            text.remove_suffix(unitSize(mode));
    }
    out.assign(text);
    return true;
}

bool textListSet(int32_t line, std::string_view text, bool terminate)
{
    if (!validLine(line))
        return false;
    g_textList.lines[static_cast<size_t>(line - 1)] = withTerminator(text, terminate);
    return true;
}

// The new line goes before the given one; line count + 1 fails validLine, so appending needs
// textListAdd.
bool textListInsert(int32_t line, std::string_view text, bool terminate)
{
    if (!validLine(line))
        return false;
    auto &lines = g_textList.lines;
    lines.insert(lines.begin() + (line - 1), withTerminator(text, terminate));
    return true;
}

// With terminatorBefore, the new line starts with a terminator, which closes text left open by an
// unterminated last line when the list is saved.
void textListAdd(std::string_view text, bool terminatorBefore, bool terminatorAfter)
{
    std::string line;
    if (terminatorBefore)
        line += textListTerminator();
    line += withTerminator(text, terminatorAfter);
    g_textList.lines.push_back(std::move(line));
}

// Each key is computed once and paired with its moved-out line. std::sort is not stable, so lines
// with equal keys can come out in any order. Descending only swaps the operands.
void textSortRange(std::vector<std::string> &lines, size_t begin, size_t end, bool descending,
                   bool folded, int mode)
{
    if (end <= begin + 1)
        return;
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        keyed.emplace_back(sortKey(lines[i], folded, mode), std::move(lines[i]));
    auto less = [descending](const auto &a, const auto &b) {
        return descending ? b.first < a.first : a.first < b.first;
    };
    std::sort(keyed.begin(), keyed.end(), less);
    for (size_t i = begin; i < end; ++i)
        lines[i] = std::move(keyed[i - begin].second);
}

bool textListSort(int32_t first, int32_t last, int32_t flags)
{
    auto &lines = g_textList.lines;
    int mode = g_textList.mode;
    auto n = static_cast<int64_t>(lines.size());
    // The bounds are checked in 64 bits against n. 0 is allowed for both first and last.
    if (first < 0 || first > n || last < 0 || last > n)
        return false;
    // An empty list succeeds only when both first and last are 0, since any other value exceeds n.
    if (n == 0)
        return true;
    bool fromEnd = flags & kSortFromEnd;
    // 1-based positions counted from the front (or from the end); 0 means the near end of
    // the list for first and the far end for last. A reversed range is the same range.
    int64_t a = first == 0 ? 1 : first;
    int64_t b = last == 0 ? n : last;
    if (a > b)
        std::swap(a, b);
    // With n = 10, first 2 and last 4, the front range is begin 1 and end 4. With kSortFromEnd it
    // is begin 6 and end 9, the 4th to 2nd lines from the end.
    size_t begin = static_cast<size_t>(fromEnd ? n - b : a - 1);
    size_t end = static_cast<size_t>(fromEnd ? n - a + 1 : b);

    // This is recorded before sorting. It is true only when the range reaches an unterminated
    // final line, the only case where that line can move inside the list.
    bool unterminatedLast = !terminated(lines.back(), mode) && end == lines.size();
    textSortRange(lines, begin, end, fromEnd, flags & kSortFolded, mode);

    // Each line's text without terminator is compared byte for byte, never folded, with the last
    // kept line, so only neighbours after sorting are dropped. The erase shifts the lines after
    // end down.
    if (flags & kSortUnique) {
        size_t out = begin;
        for (size_t i = begin; i < end; ++i) {
            std::string_view text(lines[i]);
            text = text.substr(0, contentLength(text, mode));
            if (out > begin) {
                std::string_view prev(lines[out - 1]);
                if (prev.substr(0, contentLength(prev, mode)) == text)
                    continue;
            }
            if (out != i)
                lines[out] = std::move(lines[i]);
            ++out;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(out),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
        end = out;
    }

    // For example, ["b\n", "a"] sorted ascending gives ["a", "b\n"]. The loop finds "a" and gives
    // it "\n" from the tail, giving ["a\n", "b"].
    if (unterminatedLast && terminated(lines.back(), mode)) {
        // The line that had no terminator now stands before others: hand it the terminator
        // of the line that ends the list instead.
        for (size_t i = begin; i + 1 < end; ++i) {
            if (terminated(lines[i], mode))
                continue;
            std::string &tail = lines.back();
            size_t keep = contentLength(tail, mode);
            lines[i].append(tail, keep, std::string::npos);
            tail.resize(keep);
            break;
        }
    }
    return true;
}
