// Script face of the event waits and the input queries: eventWait and its variants,
// getCursorPos, getPushKey, setPosition.

#include "base/command_decls.h"
#include "platform/platform.h"
#include "runtime/builtins.h"
#include "shell/event_wait.h"
#include "shell/plugin_exports.h"

namespace {

// Shared body of the four eventWait commands. kPollDrops adds a fourth output, the dropped path,
// so the call needs exactly 4 arguments with it and exactly 3 without it. The event triple fills
// outputs 1 to 3.
void poll(CommandArgs a, int flags)
{
    int outputs = flags & kPollDrops ? 4 : 3;
    if (!checkArgCount(a, outputs, outputs))
        return;
    EventTriple t = eventWaitPoll(flags);
    g_ctx.setInt(a, 1, t.a);
    g_ctx.setInt(a, 2, t.b);
    g_ctx.setInt(a, 3, t.c);
    if (outputs == 4)
        setResultText(a, 4, t.pathSjis);
}

} // namespace

void cmd_eventWait(CommandArgs a) { poll(a, 0); }
void cmd_eventWaitPT(CommandArgs a) { poll(a, kPollPassThrough); }
void cmd_eventWaitDD(CommandArgs a) { poll(a, kPollDrops); }
void cmd_eventWaitPD(CommandArgs a) { poll(a, kPollPassThrough | kPollDrops); }

void cmd_getCursorPos(CommandArgs a)
{
    if (!checkArgCount(a, 2, 2))
        return;
    int x = 0, y = 0;
    eventWaitCursorPos(x, y);
    g_ctx.setInt(a, 1, x);
    g_ctx.setInt(a, 2, y);
}

void cmd_getPushKey(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    // Argument 1 names the key to query; the result goes to argument 2.
    g_ctx.setInt(a, 2, getPushKey(g_ctx.getInt(a, 1)));
}

void cmd_setPosition(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        g_buttonPosition = g_ctx.getInt(a, 1);
}
