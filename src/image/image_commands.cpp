// The script face of the image cache and look-ahead: cacheClear, lookahead, lookahead2,
// lookahead_set and lookahead_stop.

#include "bridge/command_decls.h"
#include "image/image_cache.h"
#include "image/image_settings.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"
#include "runtime/messages.h"

namespace {

bool argCountIs(CommandArgs a, int total)
{
    if (g_ctx.argCount(a, 0) == total)
        return true;
    errorc(msg::kBadArgCount);
    return false;
}

} // namespace

void cmd_cacheClear(CommandArgs a)
{
    setCommandName("cacheClear");
    if (argCountIs(a, 0))
        cacheClear();
}

void cmd_lookahead(CommandArgs a)
{
    setCommandName("lookahead");
    if (argCountIs(a, 0) && g_imageSettings.lookAhead && g_control.fastForwardMode == 0)
        lookaheadScan(0);
}

void cmd_lookahead2(CommandArgs a)
{
    setCommandName("lookahead2");
    if (!argCountIs(a, 0) || !g_imageSettings.lookAhead)
        return;
    const int line = g_control.gosub.empty() ? g_interp.currentLine : g_control.gosub[0].returnLine;
    std::string voice =
        lookaheadNextVoice(g_slots[g_interp.currentSlot].file, line < 0 ? 0 : size_t(line) + 1);
    if (!voice.empty() && g_imageHooks.soundPreload)
        g_imageHooks.soundPreload(voice);
}

void cmd_lookahead_set(CommandArgs a)
{
    setCommandName("lookahead_set");
    if (argCountIs(a, 3))
        lookaheadSetRule(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2), g_ctx.getInt(a, 3));
}

void cmd_lookahead_stop(CommandArgs a)
{
    setCommandName("lookahead_stop");
    if (argCountIs(a, 1))
        lookaheadStop(g_ctx.getBytes(a, 1));
}
