// Characters, strings, numbers and variables: count, match, split, len, mid, upper, lower,
// itos16, rand, variableExist, variableErase.

#include "base/command_decls.h"
#include "base/messages.h"
#include "base/numtext.h"
#include "base/text_ops.h"
#include "runtime/builtins.h"

#include <string>
#include <vector>

namespace {

// The text and the one-character argument of count and match; false after reporting.
bool textAndCharacter(CommandArgs a, std::string_view &text, std::string_view &character)
{
    if (!checkArgCount(a, 1, 3))
        return false;
    text = g_ctx.getBytes(a, 1);
    character = g_ctx.getBytes(a, 2);
    if (sjisIsOneCharacter(character))
        return true;
    errorc(msg::kNotOneCharacter);
    return false;
}

} // namespace

void cmd_count(CommandArgs a)
{
    std::string_view text, character;
    if (textAndCharacter(a, text, character))
        g_ctx.setInt(a, 3, textCount(text, character));
}

void cmd_match(CommandArgs a)
{
    std::string_view text, character;
    if (textAndCharacter(a, text, character))
        g_ctx.setInt(a, 3, textFind(text, character));
}

// Natively split is entered by builtinsInit with its own form (its outputs name variables
// with defaults); this body serves Lua and Squirrel, which get the pieces as a list.
void cmd_split(CommandArgs a)
{
    if (!checkArgCount(a, 0, 2))
        return;
    std::string_view separator = g_ctx.getBytes(a, 2);
    if (!sjisIsOneCharacter(separator)) {
        errorc(msg::kNotOneCharacter);
        return;
    }
    std::vector<std::string> pieces;
    textSplit(g_ctx.getBytes(a, 1), separator, pieces);
    g_ctx.beginList(a);
    for (size_t k = 0; k < pieces.size(); ++k) {
        setResultText(a, 0, pieces[k]);
        g_ctx.storeListItem(a, static_cast<int>(k + 1));
    }
}

void cmd_len(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    int arg = inputArg(1, 1);
    bool number = g_ctx.argType(a, arg) == g_ctx.numberType;
    g_ctx.setInt(a, 1, number ? 0 : static_cast<int32_t>(g_ctx.getBytes(a, arg).size()));
}

void cmd_mid(CommandArgs a)
{
    if (!checkArgCount(a, 1, 4))
        return;
    std::string part = textMid(g_ctx.getBytes(a, inputArg(1, 1)), g_ctx.getInt(a, inputArg(2, 1)),
                               g_ctx.getInt(a, inputArg(3, 1)));
    setResultText(a, 1, part);
}

namespace {

void convertCase(CommandArgs a, void (*convert)(std::string &))
{
    if (!checkArgCount(a, 0, 1))
        return;
    if (!g_ctx.isStringVariable(a, 1)) {
        errorc(msg::kBadVariable);
        return;
    }
    std::string text(g_ctx.getBytes(a, 1));
    convert(text);
    setResultText(a, 1, text);
}

} // namespace

void cmd_upper(CommandArgs a) { convertCase(a, textUpper); }

void cmd_lower(CommandArgs a) { convertCase(a, textLower); }

void cmd_itos16(CommandArgs a)
{
    if (checkArgCount(a, 1, 2))
        setResultText(a, 1, itos16(g_ctx.getUInt(a, inputArg(1, 1))));
}

void cmd_rand(CommandArgs a)
{
    if (checkArgCount(a, 1, 3))
        g_ctx.setInt(a, 1,
                     randRange(g_ctx.getInt(a, inputArg(1, 1)), g_ctx.getInt(a, inputArg(2, 1))));
}

// Natively both are entered by builtinsInit with forms that read the reference as written;
// from Lua and Squirrel the reference arrives as a text ("$name" or "%name").
void cmd_variableExist(CommandArgs a)
{
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 1, variableExists(g_ctx.getBytes(a, inputArg(1, 1))) ? 1 : 0);
}

void cmd_variableErase(CommandArgs a)
{
    if (checkArgCount(a, 0, 1) && !variableEraseText(g_ctx.getBytes(a, 1)))
        errorc(msg::kBadVariable);
}
