// The script face of the backlog: writing the current entry, reading entries back by how far
// they lie behind the current one, and drawing a logged scene into a sprite.

#include "base/command_decls.h"
#include "base/messages.h"
#include "message/backlog.h"

#include <cstring>

namespace {

// "ログの番号が範囲外です"
constexpr char kLogIndexRange[] =
    "\x83\x8D\x83O\x82\xCC\x94\xD4\x8D\x86\x82\xAA\x94\xCD\x88\xCD\x8AO\x82\xC5\x82\xB7";

bool argCountIs(CommandArgs a, int outputs, int total)
{
    if (g_ctx.argCount(a, outputs) == total)
        return true;
    errorc(msg::kBadArgCount);
    return false;
}

// The entry argument 1 names (0 = current, 199 = oldest); reported when outside 0-199.
const BacklogEntry *entryArg(CommandArgs a)
{
    const BacklogEntry *entry = backlogEntry(g_ctx.getInt(a, 1));
    if (!entry)
        errorc(kLogIndexRange);
    return entry;
}

// The getters of one entry: one input (n) and one result.
template <typename Deliver> void entryGetter(CommandArgs a, const char *name, Deliver deliver)
{
    setCommandName(name);
    if (!argCountIs(a, 1, 2))
        return;
    if (const BacklogEntry *entry = entryArg(a))
        deliver(*entry);
}

} // namespace

void cmd_setLog(CommandArgs a)
{
    setCommandName("setLog");
    if (argCountIs(a, 0, 3))
        backlogSetLog(g_ctx.getBytes(a, 1), g_ctx.getInt(a, 2), g_ctx.getInt(a, 3) != 0);
}

void cmd_getLog(CommandArgs a)
{
    entryGetter(a, "getLog", [&](const BacklogEntry &e) { g_ctx.setText(a, 2, e.text); });
}

void cmd_getLogLine(CommandArgs a)
{
    entryGetter(a, "getLogLine", [&](const BacklogEntry &e) { g_ctx.setInt(a, 2, e.rows); });
}

void cmd_getSaveLog(CommandArgs a)
{
    entryGetter(a, "getSaveLog", [&](const BacklogEntry &e) { g_ctx.setInt(a, 2, e.saveFlag); });
}

void cmd_getTagLog(CommandArgs a)
{
    entryGetter(a, "getTagLog", [&](const BacklogEntry &e) { g_ctx.setText(a, 2, e.name); });
}

void cmd_setSaveFlag(CommandArgs a)
{
    setCommandName("setSaveFlag");
    if (argCountIs(a, 0, 1))
        g_backlog.saveFlag = g_ctx.getInt(a, 1) & 0xFF;
}

void cmd_setTagLog(CommandArgs a)
{
    setCommandName("setTagLog");
    if (!argCountIs(a, 0, 1))
        return;
    std::string_view name = g_ctx.getBytes(a, 1);
    BacklogEntry &entry = backlogCurrent();
    size_t n = name.size() < sizeof entry.name ? name.size() : sizeof entry.name - 1;
    // Never cut a double-byte character in half.
    size_t keep = 0;
    while (keep < n) {
        auto b = static_cast<unsigned char>(name[keep]);
        size_t step = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (keep + step > n)
            break;
        keep += step;
    }
    std::memcpy(entry.name, name.data(), keep);
    entry.name[keep] = 0;
}

void cmd_getLogCount(CommandArgs a)
{
    setCommandName("getLogCount");
    if (argCountIs(a, 1, 1))
        g_ctx.setInt(a, 1, g_backlog.count);
}

void cmd_getImgLog(CommandArgs a)
{
    setCommandName("getImgLog");
    if (!argCountIs(a, 0, 2))
        return;
    int sprite = g_ctx.getInt(a, 1);
    const BacklogEntry *entry = backlogEntry(g_ctx.getInt(a, 2));
    if (!entry) {
        errorc(kLogIndexRange);
        return;
    }
    if (entry->imageLog[0][0] != 0 && g_backlogHooks.drawScene)
        (void)g_backlogHooks.drawScene(sprite, *entry);
}
