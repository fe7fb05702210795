#include "message/text_line.h"

#include "base/messages.h"
#include "base/report.h"
#include "message/backlog.h"
#include "message/message_window.h"
#include "message/text_layout.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

MessageHooks g_messageHooks;

namespace {

// The name of the message being shown, kept so that a page that continues a line after a
// page wait keeps its speaker.
std::string s_speaker;

int firstTokenLength(const ScriptFile &file, int line)
{
    if (line < 0 || static_cast<size_t>(line) >= file.lineCount())
        return 0;
    std::string_view token = file.token(static_cast<size_t>(line), 0);
    if (!token.empty() && token.back() == '\r')
        token.remove_suffix(1);
    return static_cast<int>(token.size());
}

bool isTextToken(std::string_view token)
{
    if (token.empty())
        return false;
    auto b = static_cast<unsigned char>(token[0]);
    return b != '*' && b != '\r' && !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
}

void storeSpeaker(std::string_view name)
{
    if (name.size() >= static_cast<size_t>(kSpeakerNameBytes)) {
        size_t keep = 0;
        while (keep < name.size()) {
            size_t step = textIsLeadByte(static_cast<unsigned char>(name[keep])) ? 2 : 1;
            if (keep + step >= static_cast<size_t>(kSpeakerNameBytes))
                break;
            keep += step;
        }
        name = name.substr(0, keep);
        errorc(msg::kSpeakerNameTooLong);
    }
    BacklogEntry &entry = backlogCurrent();
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = 0;
    g_backlog.nameLength = static_cast<int>(name.size());
    s_speaker.assign(name);
}

// The speaker-name prefix "【name】". Returns false when the line holds nothing after it.
bool takeSpeaker(std::string_view line)
{
    LineCursor &c = g_lineCursor;
    if (line.size() < 2 || line[0] != '\x81' || line[1] != '\x79')
        return true;
    size_t p = 2;
    while (p < line.size()) {
        auto b = static_cast<unsigned char>(line[p]);
        if (b == 0x81 && p + 1 < line.size() && line[p + 1] == '\x7A')
            break;
        p += textIsLeadByte(b) ? 2 : 1;
    }
    if (p >= line.size()) { // no "】": the line is taken as a name line without a name
        c.cursor = static_cast<int>(line.size()) + 2;
    } else {
        storeSpeaker(line.substr(2, p - 2));
        c.cursor = static_cast<int>(p) + 2;
    }
    return c.cursor < static_cast<int>(line.size());
}

// The already-read flag of the paragraph holding line: its own entry, else the paragraph it
// continues (a message that starts inside a paragraph after a page was cleared). Null when the
// line starts a paragraph the map does not know.
uint8_t *paragraphFlag(ReadLineMap &map, const ScriptFile &file, int line)
{
    if (uint8_t *flag = map.find(line))
        return flag;
    bool afterBlank = line == 0 || firstTokenLength(file, line - 1) == 0;
    if (afterBlank)
        return nullptr;
    auto it = std::upper_bound(map.entries.begin(), map.entries.end(), line,
                               [](int l, const auto &e) { return l < e.first; });
    if (it == map.entries.begin())
        return nullptr;
    return &(it - 1)->second;
}

// The already-read step. True when the message goes on; false when a jump arrived here (the
// interpreter continues elsewhere).
bool checkAlreadyRead(const ScriptFile &file)
{
    int line = g_lineCursor.messageLine;
    ReadLineMap &map = g_readLineMaps[g_slots[g_interp.currentSlot].key];
    uint8_t *flag = paragraphFlag(map, file, line);
    if (!flag) {
        ReportError(std::string(msg::kReadCheckMiss) + std::to_string(line) + "/" +
                    std::to_string(map.entries.size()));
        return true;
    }
    if (g_control.fastForwardScript == 0) {
        g_reading.lineAlreadyRead = *flag;
        if (*flag) {
            readingReadText();
            return true;
        }
        if (g_control.fastForwardMode != 0) {
            // setJump stops at the first unread paragraph. The player has not seen it: it stays
            // unread, so that the next jump stops here again.
            arriveFromFastForward();
            return false;
        }
        *flag = 1;
        readingUnreadText();
        return true;
    }
    if (fastForwardArrived(*flag != 0)) {
        g_reading.lineAlreadyRead = *flag;
        arriveFromFastForward();
        return false;
    }
    return true;
}

// A fast-forward must not pass its target because the text it meets joins a page that was
// never cleared (no stop subroutine runs while jumping): the lines that continue a message are
// checked for the target too. True when the jump arrived here.
bool jumpArrivesInMessage()
{
    if (g_control.fastForwardMode == 0)
        return false;
    bool arrived;
    if (g_control.fastForwardScript != 0) {
        arrived = fastForwardArrived(true);
    } else {
        ReadLineMap &map = g_readLineMaps[g_slots[g_interp.currentSlot].key];
        uint8_t *flag = map.find(g_interp.currentLine);
        arrived = flag && *flag == 0;
    }
    if (arrived)
        arriveFromFastForward();
    return arrived;
}

} // namespace

int displayTextLine(const char *text, int length)
{
    ScriptFile &file = g_slots[g_interp.currentSlot].file;
    LineCursor &c = g_lineCursor;
    std::string_view line(text, static_cast<size_t>(std::max(length, 0)));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    setCommandName("");
    if (!textLineValid(line, c.cursor)) {
        c.cursor = 0; // the rest of the line is dropped; nothing else changed
        return 1;
    }
    bool newMessage = backlogCurrent().text[0] == 0;
    if (g_interp.lastTextLine != g_interp.currentLine && !newMessage && c.cursor == 0 &&
        jumpArrivesInMessage())
        return 1;
    if (g_interp.lastTextLine != g_interp.currentLine && newMessage) {
        // A new message.
        c.messageLine = g_interp.currentLine;
        g_interp.lastTextLine = g_interp.currentLine;
        textLayoutReset();
        if (c.cursor != 0) {
            storeSpeaker(s_speaker); // the rest of a line whose page was cleared
        } else {
            s_speaker.clear();
            if (!takeSpeaker(line)) {
                // A line holding only the name: the next line is the message body.
                int next = g_interp.currentLine + 1;
                c.cursor = 0;
                if (static_cast<size_t>(next) >= file.lineCount() ||
                    !isTextToken(file.token(static_cast<size_t>(next), 0))) {
                    (void)checkAlreadyRead(file);
                    return 1;
                }
                g_interp.currentLine = next;
                g_interp.lastTextLine = next;
                line = file.token(static_cast<size_t>(next), 0);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (!textLineValid(line, 0))
                    return 1;
            }
        }
        if (!checkAlreadyRead(file))
            return 1;
        BacklogEntry &entry = backlogCurrent();
        entry.scriptKey = g_slots[g_interp.currentSlot].key;
        entry.line = static_cast<uint16_t>(g_interp.currentLine);
        entry.stackDepth = static_cast<uint16_t>(
            g_messageHooks.saveStackDepth ? g_messageHooks.saveStackDepth() : 0);
        entry.saveFlag = static_cast<uint8_t>(g_backlog.saveFlag);
        if (g_messageWindow.preGosub != 0) {
            // Back one line: the subroutine returns to this line, which then goes straight to
            // the layout because lastTextLine matches.
            g_interp.currentLine -= 1;
            gosubTo(g_messageWindow.preGosub);
            return 1;
        }
    }
    g_interp.lastTextLine = -1;
    int next1 = firstTokenLength(file, g_interp.currentLine + 1);
    int next2 = firstTokenLength(file, g_interp.currentLine + 2);
    if (!textLayout(line.data(), static_cast<int>(line.size()), next1, next2))
        return 0;
    if (g_messageWindow.sufGosub != 0 && g_messageWindow.lastWait != 0) {
        if (c.cursor != 0)
            g_interp.currentLine -= 1; // the line is resumed after the subroutine
        gosubTo(g_messageWindow.sufGosub);
    }
    return 1;
}
