// Timers: getStartTime, getTimer, getTotalTime, timeGetTime, sleep. Time is the platform's
// millisecond clock, so a stepped clock makes every result reproducible.

#include "base/command_decls.h"
#include "platform/platform.h"
#include "runtime/builtins.h"
#include "runtime/interpreter.h"
#include "shell/main_window.h"
#include "shell/play_time.h"

uint32_t g_totalTime = 0;

uint32_t playTimeSeconds()
{
    return (g_platform.ticks() - g_interp.startTime) / 1000 + g_totalTime;
}

void cmd_getStartTime(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, static_cast<int32_t>(g_interp.startTime));
}

void cmd_getTimer(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, static_cast<int32_t>(g_platform.ticks() - g_interp.startTime));
}

void cmd_getTotalTime(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, static_cast<int32_t>(playTimeSeconds()));
}

void cmd_timeGetTime(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, static_cast<int32_t>(g_platform.ticks()));
}

// Pumping one window message first (and returning at once on a quit message) belongs here
// once the main window's message pump exists. A negative time sleeps not at all rather than
// for ever.
void cmd_sleep(CommandArgs a)
{
    if (!checkArgCount(a, 0, 1))
        return;
    int32_t ms = g_ctx.getInt(a, 1);
    // One message first: a quit request ends the wait before it starts.
    if (!pumpMessages())
        return;
    if (ms > 0)
        g_platform.sleep(static_cast<uint32_t>(ms));
}
