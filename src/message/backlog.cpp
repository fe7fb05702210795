/*
 * Keeps a ring of 200 backlog entries: `current` indexes the entry being written, and `count`
 * grows up to the ring size as entries are closed. The text layout writes into the current entry
 * through backlogAppend at the cursor's log position. backlogClose lets the stage record the
 * finished entry, then moves on and clears the next one. backlogSetLog also records where a load
 * of the message would resume.
 */
#include "message/backlog.h"

#include "message/text_line.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

#include <cstring>

Backlog g_backlog;
LineCursor g_lineCursor;
BacklogHooks g_backlogHooks;

namespace {

// A byte in these ranges starts a two-byte character, so cutting keeps it together with the byte
// after it.
bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The longest prefix of bytes, at most room bytes, that ends on a character boundary.
size_t fittingPrefix(std::string_view bytes, size_t room)
{
    size_t i = 0;
    while (i < bytes.size()) {
        // A lead byte in the last position counts as one byte; with "A", lead, trail and room 2
        // the loop stops after "A" and returns 1.
        size_t step =
            isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + step > room)
            break;
        i += step;
    }
    return i;
}

} // namespace

BacklogEntry &backlogCurrent() { return g_backlog.entries[g_backlog.current]; }

BacklogEntry *backlogEntry(int n)
{
    if (n < 0 || n >= kBacklogCount)
        return nullptr;
    // Steps back around the ring: with current 3 and n 5, index is -2 + 200 = 198.
    int index = g_backlog.current - n;
    if (index < 0)
        index += kBacklogCount;
    return &g_backlog.entries[index];
}

void backlogReset()
{
    std::memset(g_backlog.entries, 0, sizeof g_backlog.entries);
    g_backlog.current = 0;
    // Count starts at 1 because the entry being written already counts as one.
    g_backlog.count = 1;
    g_backlog.nameLength = 0;
    g_lineCursor.logPos = 0;
}

void backlogClose(bool reuse)
{
    BacklogEntry &closing = backlogCurrent();
    // The hook runs before current moves, so it records into the entry being closed.
    if (g_backlogHooks.recordScene)
        g_backlogHooks.recordScene(closing);
    if (g_backlog.count < kBacklogCount)
        ++g_backlog.count;
    if (!reuse)
        g_backlog.current = (g_backlog.current + 1) % kBacklogCount;
    BacklogEntry &next = backlogCurrent();
    next.text[0] = 0;
    next.name[0] = 0;
    g_lineCursor.logPos = 0;
    g_backlog.nameLength = 0;
    g_messageWindow.autoDeadline = 0;
    g_lineCursor.pageCount = 0;
    g_messageWindow.lastWait = 0;
}

bool backlogAppend(std::string_view bytes)
{
    BacklogEntry &entry = backlogCurrent();
    int pos = g_lineCursor.logPos;
    if (pos < 0 || pos >= kMessageLogBytes)
        return false;
    // One byte is held back for the terminating NUL, so logPos stays at most kMessageLogBytes - 1.
    size_t room = static_cast<size_t>(kMessageLogBytes - 1 - pos);
    size_t n = bytes.size() <= room ? bytes.size() : fittingPrefix(bytes, room);
    std::memcpy(entry.text + pos, bytes.data(), n);
    entry.text[static_cast<size_t>(pos) + n] = 0;
    g_lineCursor.logPos = pos + static_cast<int>(n);
    return n == bytes.size();
}

void backlogLineBreak()
{
    // Any indent other than 2 uses the unindented one-byte mark.
    int indent = g_lineCursor.indent == 2 ? 2 : 0;
    // The mark is one byte (form feed) plus the full-width space of an indented row.
    (void)backlogAppend(std::string_view(g_messageWindow.lineBreakMarks[indent], 1 + indent));
}

void backlogSetLog(std::string_view text, int rows, bool append)
{
    // Without append, the text overwrites the entry from its start.
    if (!append)
        g_lineCursor.logPos = 0;
    (void)backlogAppend(text);
    BacklogEntry &entry = backlogCurrent();
    entry.rows = static_cast<uint8_t>(rows);
    // Where a load of this message resumes: the message being shown, else the line the
    // outermost subroutine returns to, else the line after this one.
    if (g_messageWindow.lastWait != 0) {
        entry.scriptKey = !g_control.gosubCallers.empty() ? g_control.gosubCallers.front()
                                                          : g_slots[g_interp.currentSlot].key;
        entry.line = static_cast<uint16_t>(g_lineCursor.messageLine - 1);
    } else if (!g_control.gosub.empty()) {
        entry.scriptKey = g_control.gosubCallers.empty() ? 0 : g_control.gosubCallers.front();
        entry.line = static_cast<uint16_t>(g_control.gosub.front().returnLine - 1);
    } else {
        entry.scriptKey = 0;
        entry.line = static_cast<uint16_t>(g_interp.currentLine + 1);
    }
    // Depth is 0 when no hook is installed.
    entry.stackDepth =
        static_cast<uint16_t>(g_messageHooks.saveStackDepth ? g_messageHooks.saveStackDepth() : 0);
    entry.saveFlag = static_cast<uint8_t>(g_backlog.saveFlag);
}
