// The text list: loadText, saveText, getText, setText, insertText, addText, sortText,
// clearText. Script-only commands: arguments are in script order, outputs included.

#include "base/command_decls.h"
#include "base/messages.h"
#include "resource/archive.h"
#include "runtime/builtins.h"
#include "runtime/text_list.h"

#include <string>

namespace {

// Two or three arguments; the optional third one defaults to 0.
bool twoOrThree(CommandArgs a, bool &third)
{
    // Unlike checkArgCount, this tests the count itself, so both 2 and 3 pass; any other count
    // reports kBadArgCount and the command does nothing.
    int count = g_ctx.argCount(a, 0);
    if (count != 2 && count != 3) {
        errorc(msg::kBadArgCount);
        return false;
    }
    // With only two arguments the third is never read and the flag stays false; any nonzero third
    // value sets it.
    third = count == 3 && g_ctx.getInt(a, 3) != 0;
    return true;
}

} // namespace

void cmd_loadText(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    // The list is reset before loading, so a resource that fails to load leaves the list empty
    // rather than holding the previous text.
    textListReset();
    std::string bytes;
    if (!loadResourceText(g_ctx.getBytes(a, 1), bytes))
        return;
    textListLoad(bytes);
    g_ctx.setInt(a, 2, static_cast<int32_t>(g_textList.lines.size()));
}

void cmd_saveText(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        saveScriptFile(g_ctx.getBytes(a, 1), textListBytes());
}

void cmd_getText(CommandArgs a)
{
    bool keep = false;
    if (!twoOrThree(a, keep))
        return;
    std::string line;
    // Argument 2 is the line index and output 1 receives the line; an index textListGet rejects
    // reports kLineRange and leaves output 1 untouched.
    if (!textListGet(g_ctx.getInt(a, 2), keep, line)) {
        errorc(msg::kLineRange);
        return;
    }
    setResultText(a, 1, line);
}

void cmd_setText(CommandArgs a)
{
    bool terminate = false;
    // Here argument 1 is the index and argument 2 the text, the reverse of getText's order.
    if (twoOrThree(a, terminate) &&
        !textListSet(g_ctx.getInt(a, 1), g_ctx.getBytes(a, 2), terminate))
        errorc(msg::kLineRange);
}

void cmd_insertText(CommandArgs a)
{
    bool terminate = false;
    if (twoOrThree(a, terminate) &&
        !textListInsert(g_ctx.getInt(a, 1), g_ctx.getBytes(a, 2), terminate))
        errorc(msg::kLineRange);
}

void cmd_addText(CommandArgs a)
{
    if (checkArgCount(a, 0, 3))
        textListAdd(g_ctx.getBytes(a, 1), g_ctx.getInt(a, 2) != 0, g_ctx.getInt(a, 3) != 0);
}

void cmd_sortText(CommandArgs a)
{
    // The three integers pass to textListSort unchanged; it alone decides which values are out of
    // range.
    if (checkArgCount(a, 0, 3) &&
        !textListSort(g_ctx.getInt(a, 1), g_ctx.getInt(a, 2), g_ctx.getInt(a, 3)))
        errorc(msg::kLineRange);
}

void cmd_clearText(CommandArgs a)
{
    // The mode stays: it belongs to the last loadText.
    if (checkArgCount(a, 0, 0))
        g_textList.lines.clear();
}
