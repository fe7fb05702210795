#include "message/text_line.h"

#include "runtime/control.h"
#include "runtime/interpreter.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/terminal.h"

#include <string>
#include <string_view>

// The message window does not exist yet: a text line runs the already-read lookup of its
// paragraph and is echoed to standard output, so scenarios can be followed headless.
int displayTextLine(const char *text, int length)
{
    ScriptSlot &slot = g_slots[g_interp.currentSlot];
    if (g_interp.lastTextLine != g_interp.currentLine) {
        g_interp.lastTextLine = g_interp.currentLine;
        ReadLineMap &map = g_readLineMaps[slot.key];
        // The first line of a paragraph is in the map; a line after an empty one must be.
        uint8_t *read = map.find(g_interp.currentLine);
        bool afterBlank = g_interp.currentLine == 0 ||
                          slot.file.token(static_cast<size_t>(g_interp.currentLine - 1), 0).empty();
        if (!read && afterBlank) {
            errorc(std::string(msg::kReadCheckMiss) + std::to_string(g_interp.currentLine) + " " +
                   std::to_string(map.entries.size()));
        }
        if (read && fastForwarding() && fastForwardArrived(*read != 0)) {
            arriveFromFastForward();
            return 1;
        }
    }
    if (fastForwarding())
        return 1; // nothing is shown while fast-forwarding
    std::string_view line(text, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    terminalWrite(stdout, line);
    std::fputc('\n', stdout);
    return 1;
}
