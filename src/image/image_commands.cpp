// The script face of the image cache and look-ahead: cacheClear, lookahead, lookahead2,
// lookahead_set and lookahead_stop.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "image/image_cache.h"
#include "image/image_settings.h"
#include "runtime/interpreter.h"

void cmd_cacheClear(CommandArgs a)
{
    setCommandName("cacheClear");
    if (checkArgCount(a, 0, 0))
        cacheClear();
}

void cmd_lookahead(CommandArgs a)
{
    setCommandName("lookahead");
    // Scanning is skipped while look-ahead is off or the script is fast-forwarding; a deadline of
    // 0 means the scan keeps no processor free.
    if (checkArgCount(a, 0, 0) && g_imageSettings.lookAhead &&
        !interpreterScriptAhead().fastForwarding)
        lookaheadScan(0);
}

void cmd_lookahead2(CommandArgs a)
{
    setCommandName("lookahead2");
    if (!checkArgCount(a, 0, 0) || !g_imageSettings.lookAhead)
        return;
    const ScriptAhead ahead = interpreterScriptAhead();
    // The voice comes from the line after the current one; an empty result means no speaker line
    // was found, and nothing is preloaded when the sound hook is unset.
    std::string voice = lookaheadNextVoice(*ahead.file, ahead.nextLine);
    if (!voice.empty() && g_imageHooks.soundPreload)
        g_imageHooks.soundPreload(voice);
}

void cmd_lookahead_set(CommandArgs a)
{
    setCommandName("lookahead_set");
    // The command text, its substitution and the kind are stored as a rule that stays until
    // imageCacheReset.
    if (checkArgCount(a, 0, 3))
        lookaheadSetRule(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2), g_ctx.getInt(a, 3));
}

void cmd_lookahead_stop(CommandArgs a)
{
    setCommandName("lookahead_stop");
    if (checkArgCount(a, 0, 1))
        lookaheadStop(g_ctx.getBytes(a, 1));
}
