#include "message/text_layout.h"

#include "base/messages.h"
#include "base/report.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_window.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/commands.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

#include <string>

namespace {

// The open ruby: rubyCount is 0 outside a ruby, else 1 + the base characters laid out so far.
struct RubyState {
    int count;
    int column;
    int base; // text-layer index of the first base character
};
RubyState s_ruby;

bool logFullReported = false;

// 64-bit, so that no window geometry a script can set overflows the position arithmetic.
struct Metrics {
    int64_t advance;   // per full-width character
    int64_t pitch;     // per row
    int64_t rubyLift;  // ruby row above the text row
    int64_t maxColumn; // half-width units a row may reach before the next character breaks it
};

Metrics metrics()
{
    const MessageLayout &l = g_messageWindow.layout;
    return {int64_t{l.fontSize} + l.charSpacing, int64_t{l.lineHeight} + l.lineGap,
            int64_t{l.lineHeight} >> 1, int64_t{l.widthChars} * 2};
}

// A layer position: far outside the stage is as invisible as farther still.
int position(int64_t v)
{
    constexpr int64_t kFar = 1 << 24;
    return static_cast<int>(v < -kFar ? -kFar : v > kFar ? kFar : v);
}

bool jumping() { return g_control.fastForwardMode != 0; }

uint8_t at(const char *text, int length, int i)
{
    return i >= 0 && i < length ? static_cast<uint8_t>(text[i]) : 0;
}

void appendLog(const char *text, int from, int to)
{
    if (to < from)
        return;
    if (!backlogAppend(std::string_view(text + from, static_cast<size_t>(to - from))) &&
        !logFullReported) {
        logFullReported = true; // once per message: the rest of the page still shows
        errorc(msg::kMessageLogFull);
    }
}

// A row break: the mark in the log, the next row, the column at the indent.
void breakRow()
{
    LineCursor &c = g_lineCursor;
    c.lineBreaks += 1;
    c.row += 1;
    backlogLineBreak();
    c.column = c.indent;
}

// Position of the first single-byte ']' at or after i, stepping over double-byte characters;
// length when there is none.
int findClose(const char *text, int length, int i, char close)
{
    while (i < length) {
        uint8_t b = at(text, length, i);
        if (textIsLeadByte(b)) {
            i += 2;
            continue;
        }
        if (b == static_cast<uint8_t>(close))
            return i;
        ++i;
    }
    return length;
}

void decideIndent(const char *text, int length)
{
    LineCursor &c = g_lineCursor;
    const MessageWindow &w = g_messageWindow;
    int p = c.cursor;
    bool bracketTest = true;
    if (at(text, length, p) == '[') {
        int close = findClose(text, length, p, ']');
        bracketTest = close < length;
        p = close + 1;
    }
    uint8_t c0 = at(text, length, p), c1 = at(text, length, p + 1);
    if (bracketTest && c0 == 0x81 && (c1 == 0x69 || c1 == 0x75 || c1 == 0x77)) {
        // "（", "「", "『": the bracket sits at column 0, wrapped rows align after it.
        c.indent = w.bracketIndent ? 2 : 0;
    } else if (w.alwaysIndent) {
        c.indent = 2;
        if (c.lineBreaks == 0)
            (void)backlogAppend(
                msg::kFullWidthSpace); // the first row has no break mark to carry it
        c.column = 2;
    } else {
        c.indent = 0;
    }
}

// The ruby text between "/" (j is the byte after it) and "}". Returns the position of "}", or
// -1 when the run must end.
int layRuby(const char *text, int length, int j)
{
    LineCursor &c = g_lineCursor;
    int chars = 0, k = j;
    while (k < length && text[k] != '}') {
        k += textIsLeadByte(at(text, length, k)) ? 2 : 1;
        ++chars;
    }
    if (k >= length) {
        ReportError(msg::kRubyBad);
        return -1;
    }
    if (c.column < s_ruby.column) {
        ReportError(msg::kRubySpansRows);
        return -1;
    }
    if (jumping())
        return k;
    Metrics m = metrics();
    int64_t n = chars + 1;
    int64_t x0 = (m.advance * s_ruby.column) >> 1;
    int64_t baseWidth = ((m.advance * c.column) >> 1) - x0;
    int64_t rubyWidth = (m.advance * (k - j)) >> 2;
    int64_t half = m.advance >> 1;
    int64_t gap, x;
    if (baseWidth == 2 * rubyWidth) { // one ruby character per base character
        gap = half;
        x = x0 + (m.advance >> 2);
    } else if (baseWidth < rubyWidth) { // wider than its base: centred, overhanging
        gap = 0;
        x = x0 - ((rubyWidth - baseWidth) >> 1);
    } else { // spread with equal gaps before, between and after
        gap = (baseWidth - rubyWidth) / n;
        x = x0 + gap;
    }
    CString &ruby = glyphRubyLayer();
    int c0 = ruby.count;
    int y = position(c.row * m.pitch - m.rubyLift);
    for (int i = j; i < k;) {
        uint8_t b = at(text, length, i);
        if (textIsLeadByte(b)) {
            (void)ruby.SetChar(position(x), y, b, at(text, length, i + 1), g_settings.pointWait);
            x += half + gap;
            i += 2;
        } else {
            (void)ruby.SetChar(position(x), y, 0, b, g_settings.pointWait);
            x += (m.advance >> 2) + gap;
            i += 1;
        }
    }
    int c1 = ruby.count;
    ruby.rubyBase.resize(static_cast<size_t>(c0));
    int baseChars = s_ruby.count - 1;
    for (int r = c0; r < c1; ++r)
        ruby.rubyBase.push_back(s_ruby.base + (r - c0) * baseChars / (c1 - c0));
    return k;
}

bool isNameChar(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '.' ||
           b == '@' || b == '_';
}

// The inline command at "[" (position p). Returns the position layout resumes after (the
// closing "]", or the byte dropped after an unknown name), or -1 when the run must end.
int runInline(const char *text, int length, int p)
{
    int nameEnd = p + 1;
    while (nameEnd < length && isNameChar(at(text, length, nameEnd)))
        ++nameEnd;
    std::string_view name(text + p + 1, static_cast<size_t>(nameEnd - p - 1));
    CommandHandler handler = findCommand(nameHash(name));
    if (!handler) {
        setCommandName(name);
        errorc(msg::kUnknownCommand);
        // The byte after the name is dropped (a "]" closing an argument-less command, or the
        // blank before arguments, which then show as text); never half a character.
        return textIsLeadByte(at(text, length, nameEnd)) ? nameEnd - 1 : nameEnd;
    }
    int close = findClose(text, length, nameEnd, ']');
    handler(text + nameEnd, close - nameEnd);
    if (g_interp.endRequested)
        return -1;
    return close;
}

// A stop at a wait mark or at the end of the line. True when layout returns to the caller.
bool stop(int wait, int length)
{
    LineCursor &c = g_lineCursor;
    MessageWindow &w = g_messageWindow;
    backlogCurrent().rows = static_cast<uint8_t>(c.row + 1);
    w.autoDeadline += g_platform.ticks() + static_cast<uint32_t>(g_settings.autoWait.cur) +
                      static_cast<uint32_t>(g_settings.textSpeed.cur);
    if (w.sufGosub == 0)
        return false;
    if (c.cursor >= length) {
        c.cursor = 0;
        if (wait % 2 == 0) { // a page wait: the next text starts a fresh page
            c.pageCount += 1;
            c.lineBreaks = 0;
            c.indent = 0;
            c.column = 0;
        }
    }
    w.lastWait = wait;
    return true;
}

void endLine()
{
    LineCursor &c = g_lineCursor;
    if (c.lineBreaks == 0) {
        c.row += 1;
        c.lineBreaks = 1;
        backlogLineBreak();
    }
    c.indent = 0;
    c.column = 0;
    c.cursor = 0;
    if (s_ruby.count != 0) {
        s_ruby.count = 0;
        ReportError(msg::kRubyBad);
    }
    g_messageWindow.lastWait = 0;
}

int endWait(int next1, int next2)
{
    const MessageWindow &w = g_messageWindow;
    if (w.paragraphEndWait == 0 || next1 != 0)
        return w.lineEndWait;
    if (w.paragraphEndWait & 4)
        return next2 != 0 ? 1 : 2;
    return w.paragraphEndWait;
}

} // namespace

bool textIsHanging(unsigned char lead, unsigned char trail)
{
    // "、" "。" "）" "」" "』"
    return lead == 0x81 &&
           (trail == 0x41 || trail == 0x42 || trail == 0x6A || trail == 0x76 || trail == 0x78);
}

void textLayoutReset()
{
    s_ruby = RubyState{};
    logFullReported = false;
}

void textLineBreak() { breakRow(); }

void textSetColumn(int column) { g_lineCursor.column = column < 0 ? 0 : column; }

int textLayout(const char *text, int length, int next1, int next2)
{
    LineCursor &c = g_lineCursor;
    Metrics m = metrics();
    CString &layer = glyphTextLayer();
    if (c.column == 0)
        decideIndent(text, length);
    for (int i = c.cursor; i <= length; ++i) {
        uint8_t b = at(text, length, i);
        bool lead = i < length && textIsLeadByte(b);
        if (i < length && !lead) {
            switch (b) {
            case '@':
            case '\\':
                appendLog(text, c.cursor, i);
                c.cursor = i + 1;
                if (stop(b == '@' ? 1 : 2, length))
                    return 1;
                continue;
            case '[': {
                appendLog(text, c.cursor, i);
                int close = runInline(text, length, i);
                if (close < 0)
                    return 0;
                i = close;
                c.cursor = i + 1;
                continue;
            }
            case '{':
                s_ruby = {1, c.column, layer.count};
                continue;
            case '}':
                s_ruby.count = 0;
                continue;
            case '/':
                if (s_ruby.count == 0)
                    break;
                {
                    int close = layRuby(text, length, i + 1);
                    if (close < 0)
                        return 0;
                    s_ruby.count = 0;
                    i = close;
                }
                continue;
            default:
                break;
            }
        }
        // A full row breaks before the character, unless it is punctuation that may hang (and
        // the next character is not hanging punctuation too). A row that is still empty never
        // breaks, so a window narrower than one character cannot loop.
        if (c.column > m.maxColumn && c.lineBreaks == 0) {
            bool hangs = lead && textIsHanging(b, at(text, length, i + 1)) &&
                         !(textIsLeadByte(at(text, length, i + 2)) &&
                           textIsHanging(at(text, length, i + 2), at(text, length, i + 3)));
            if (!hangs) {
                appendLog(text, c.cursor, i);
                breakRow();
                c.cursor = i;
                --i;
                continue;
            }
        }
        if (i < length) {
            c.lineBreaks = 0;
            int x = position((c.column * m.advance) >> 1);
            int y = position(c.row * m.pitch);
            if (lead) {
                if (!jumping())
                    (void)layer.SetChar(x, y, b, at(text, length, i + 1), g_settings.pointWait);
                ++i;
                c.column += 2;
            } else {
                if (!jumping())
                    (void)layer.SetChar(x, y, 0, b, g_settings.pointWait);
                c.column += 1;
            }
            g_messageWindow.autoDeadline += static_cast<uint32_t>(g_settings.autoChar) +
                                            static_cast<uint32_t>(g_settings.textSpeed.cur);
            if (s_ruby.count != 0)
                s_ruby.count += 1;
            continue;
        }
        // The end of the line.
        appendLog(text, c.cursor, length);
        c.cursor = length;
        int wait = endWait(next1, next2);
        if (wait != 0 && stop(wait, length))
            return 1;
        break;
    }
    endLine();
    return 1;
}

bool textLineValid(std::string_view line, int cursor)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(line[i]); };
    int textChars = 0, rubyChars = 0;
    bool inRuby = false, inRubyText = false, counting = true;
    for (size_t i = static_cast<size_t>(cursor); i < line.size(); ++i) {
        uint8_t b = byte(i);
        if (textIsLeadByte(b)) {
            if (i + 1 >= line.size()) {
                errorc(msg::kLineEndsInCharacter);
                return false;
            }
            bool space = b == 0x81 && byte(i + 1) == 0x40; // never stored in a layer
            if (counting && !space)
                ++(inRubyText ? rubyChars : textChars);
            ++i;
            continue;
        }
        switch (b) {
        case '[': {
            size_t close = i + 1;
            while (close < line.size() && byte(close) != ']')
                close += textIsLeadByte(byte(close)) ? 2 : 1;
            if (close >= line.size()) {
                errorc(msg::kInlineUnclosed);
                return false;
            }
            i = close;
            continue;
        }
        case '{':
            inRuby = true;
            continue;
        case '/':
            if (inRuby) {
                inRubyText = true;
                continue;
            }
            break;
        case '}':
            inRuby = inRubyText = false;
            continue;
        case '\\':
            counting = false; // the page is expected to be cleared before the rest
            continue;
        case '@':
            continue;
        default:
            break;
        }
        if (counting && b != 0)
            ++(inRubyText ? rubyChars : textChars);
    }
    if (inRuby) {
        errorc(msg::kRubyBad);
        return false;
    }
    if (jumping() || !glyphLayersCreated())
        return true;
    const CString &text = glyphTextLayer();
    const CString &ruby = glyphRubyLayer();
    if (text.count + textChars > text.capacity || ruby.count + rubyChars > ruby.capacity) {
        errorc(msg::kPageTooLong);
        return false;
    }
    return true;
}
