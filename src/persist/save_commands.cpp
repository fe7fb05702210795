// The script face of the save slots: snapshots, the save stack, slot files and their
// comments, times and protection.

#include "base/codepage.h"
#include "base/command_args.h"
#include "base/command_decls.h"
#include "persist/save_slots.h"
#include "persist/settings.h"
#include "platform/files.h"

#include <cstdio>
#include <ctime>

namespace {

// "コメントがありません"
constexpr char kNoComment[] =
    "\x83R\x83\x81\x83\x93\x83g\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// Reads argument i as an integer.
int I(CommandArgs a, int i) { return g_ctx.getInt(a, i); }

// The slot argument and the compressed flag of the slot-file commands (arguments 1 and 2);
// slots run from 0 to 999.
bool slotArgs(CommandArgs a, int outputs, int total, int &slot, bool &compressed)
{
    // The count is checked first, and the slot and flag are read only once the arguments exist. On
    // a count mismatch, slot and compressed keep their prior values.
    if (!checkArgCount(a, outputs, total))
        return false;
    slot = I(a, 1);
    compressed = I(a, 2) != 0;
    // The range is checked after reading. Slot -1 or 1000 therefore returns false with slot
    // already assigned.
    return slot >= 0 && slot <= 999;
}

} // namespace

void cmd_makeSave(CommandArgs a)
{
    setCommandName("makeSave");
    if (checkArgCount(a, 0, 0))
        saveMake();
}

void cmd_clearSave(CommandArgs a)
{
    setCommandName("clearSave");
    if (checkArgCount(a, 0, 0))
        g_save.pending.clear();
}

void cmd_pushSave(CommandArgs a)
{
    setCommandName("pushSave");
    // Argument 1 is a flag, where any nonzero value means true, and argument 2 is a byte string.
    // The result of savePush is discarded.
    if (checkArgCount(a, 0, 2))
        (void)savePush(I(a, 1) != 0, g_ctx.getBytes(a, 2));
}

void cmd_saveSave(CommandArgs a)
{
    setCommandName("saveSave");
    int slot = 0;
    bool compressed = false;
    // A bad argument count or slot skips the write, and this command itself reports nothing.
    if (slotArgs(a, 0, 2, slot, compressed))
        (void)saveWriteSlot(slot, compressed);
}

void cmd_loadSave(CommandArgs a)
{
    setCommandName("loadSave");
    int slot = 0;
    bool compressed = false;
    if (slotArgs(a, 0, 2, slot, compressed))
        (void)saveLoadSlot(slot, compressed);
}

void cmd_popSave(CommandArgs a)
{
    setCommandName("popSave");
    if (checkArgCount(a, 0, 1))
        (void)savePop(I(a, 1));
}

void cmd_setSaveText(CommandArgs a)
{
    setCommandName("setSaveText");
    if (!checkArgCount(a, 0, 1))
        return;
    std::string text(g_ctx.getBytes(a, 1));
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' '; // one line in the slot file
    g_save.comment = std::move(text);
}

void cmd_getSaveText(CommandArgs a)
{
    setCommandName("getSaveText");
    // The comment is returned as raw bytes with no code page conversion.
    if (checkArgCount(a, 1, 1))
        g_ctx.setBytes(a, 1, g_save.comment.data(), g_save.comment.size());
}

void cmd_loadSaveText(CommandArgs a)
{
    setCommandName("loadSaveText");
    int slot = 0;
    bool compressed = false;
    if (!slotArgs(a, 1, 3, slot, compressed))
        return;
    std::string comment;
    // A missing slot file leaves output argument 3 untouched and raises no error. Only an existing
    // file without a readable comment raises kNoComment.
    if (!fileSystemIsFile(saveSlotPath(slot, compressed)))
        return;
    if (!saveSlotComment(slot, compressed, comment)) {
        errorc(kNoComment);
        return;
    }
    g_ctx.setBytes(a, 3, comment.data(), comment.size());
}

void cmd_existSave(CommandArgs a)
{
    setCommandName("existSave");
    int slot = 0;
    bool compressed = false;
    bool valid = slotArgs(a, 1, 3, slot, compressed);
    // The output is written whenever there are three arguments, even if slotArgs failed. An
    // invalid slot therefore reads as 0.
    if (g_ctx.argCount(a, 1) == 3)
        g_ctx.setInt(a, 3, valid && fileSystemIsFile(saveSlotPath(slot, compressed)) ? 1 : 0);
}

void cmd_deleteSave(CommandArgs a)
{
    setCommandName("deleteSave");
    int slot = 0;
    bool compressed = false;
    bool valid = slotArgs(a, 1, 3, slot, compressed);
    if (g_ctx.argCount(a, 1) != 3)
        return;
    // Protection applies only below kProtectSlots, and a protected slot is never removed. The
    // result is 0 on removal, and -1 for an invalid slot, a protected slot or a failed removal.
    bool removed = valid && !(slot < kProtectSlots && g_settings.saveProtect[slot]) &&
                   fileSystemRemove(saveSlotPath(slot, compressed));
    g_ctx.setInt(a, 3, removed ? 0 : -1);
}

void cmd_getSaveTime(CommandArgs a)
{
    setCommandName("getSaveTime");
    int slot = 0;
    bool compressed = false;
    int64_t ms = 0;
    if (!slotArgs(a, 1, 3, slot, compressed) || !saveSlotTime(slot, compressed, ms))
        return;
    // Slot times are in milliseconds and are truncated to whole seconds. localtime returns null on
    // failure, which leaves argument 3 unset.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    const std::tm *local = std::localtime(&seconds);
    if (!local)
        return;
    char text[80]; // room for any int fields, so the writer never cuts the text short
    // Produces year/month/day hour:minute:second, with every field but the year zero-padded to two
    // digits.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local->tm_year + 1900,
                  local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
    g_ctx.setText(a, 3, text);
}

void cmd_getSaveNew(CommandArgs a)
{
    setCommandName("getSaveNew");
    if (!checkArgCount(a, 1, 4))
        return;
    int first = I(a, 1), last = I(a, 2);
    bool compressed = I(a, 3) != 0;
    int newest = -1;
    int64_t newestMs = 0;
    // first is clamped to 0 and last to 999. If no slot in range has a time, the result is -1.
    // Only a strictly later time replaces the current pick, so on equal times the lower slot wins;
    // for example, slots 3 and 5 saved in the same millisecond give 3.
    for (int slot = first < 0 ? 0 : first; slot <= last && slot <= 999; ++slot) {
        int64_t ms = 0;
        if (saveSlotTime(slot, compressed, ms) && (newest < 0 || ms > newestMs)) {
            newest = slot;
            newestMs = ms;
        }
    }
    g_ctx.setInt(a, 4, newest);
}

void cmd_setSaveProtect(CommandArgs a)
{
    setCommandName("setSaveProtect");
    if (!checkArgCount(a, 0, 2))
        return;
    int slot = I(a, 1), mode = I(a, 2);
    if (slot < 0 || slot >= kProtectSlots)
        return; // only slots 0-99 can be protected
    int32_t &flag = g_settings.saveProtect[slot];
    // Mode 0 clears the flag, 1 sets it, and any other value toggles it. For example, mode 2 on a
    // set flag clears it.
    flag = mode == 0 ? 0 : mode == 1 ? 1 : !flag;
}

void cmd_getSaveProtect(CommandArgs a)
{
    setCommandName("getSaveProtect");
    if (!checkArgCount(a, 1, 2))
        return;
    int slot = I(a, 1);
    // An out-of-range slot reads as unprotected instead of failing.
    g_ctx.setInt(a, 2, slot >= 0 && slot < kProtectSlots && g_settings.saveProtect[slot] ? 1 : 0);
}

void cmd_getCurrentDirectory(CommandArgs a)
{
    setCommandName("getCurrentDirectory");
    if (!checkArgCount(a, 1, 1))
        return;
    // The folder that holds the slots' "save/" folder (a script keeps its thumbnails there).
    std::string base = saveSlotFolder();
    // A trailing "save/" is cut, so "docs/a/b/save/" becomes "docs/a/b/".
    if (base.size() >= 5 && base.ends_with("save/"))
        base.resize(base.size() - 5);
    // The script receives the path in Shift_JIS.
    std::string sjis = utf8ToSjis(base);
    g_ctx.setBytes(a, 1, sjis.data(), sjis.size());
}
