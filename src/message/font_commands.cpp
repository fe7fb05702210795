// The Fonts family commands of the glyph module: private font files and the font list.

#include "base/command_decls.h"
#include "base/messages.h"
#include "message/glyph_layer.h"

void cmd_addFontFile(CommandArgs a)
{
    setCommandName("addFontFile");
    // On a wrong argument count each command reports kBadArgCount and returns before reading any
    // argument.
    if (g_ctx.argCount(a, 0) != 1) {
        errorc(msg::kBadArgCount);
        return;
    }
    (void)glyphAddFontFile(g_ctx.getText(a, 1));
}

void cmd_getFontListNum(CommandArgs a)
{
    setCommandName("getFontListNum");
    if (g_ctx.argCount(a, 1) != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    // Argument 1 is the filter; the font list is rebuilt and its length stored. getFontListStr
    // later indexes into this same list.
    g_ctx.setInt(a, 2, glyphFontListNum(g_ctx.getInt(a, 1)));
}

void cmd_getFontListStr(CommandArgs a)
{
    setCommandName("getFontListStr");
    if (g_ctx.argCount(a, 1) != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    // An index outside the list built by the last getFontListNum gives an empty string, so an
    // empty text is stored.
    std::string name = glyphFontListStr(g_ctx.getInt(a, 1));
    g_ctx.setText(a, 2, name.c_str());
}
