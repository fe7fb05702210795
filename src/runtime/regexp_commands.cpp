// Regular expressions and kana: regexp_create, regexp_count, regexp_replace, regexp_trans,
// regexp_match, regexp_split, kana. Expressions carry their operator (m//, s///, tr///); an
// empty text or expression gives 0 (no match) and no text output. The expression engine is
// built in, so the commands work whether or not regexp_create ran.

#include "base/command_decls.h"
#include "base/kana.h"
#include "base/messages.h"
#include "base/regex.h"
#include "runtime/builtins.h"

#include <string>
#include <vector>

namespace {

// A substitution or translation: false when there is nothing to do or after reporting a bad
// expression.
template <typename Apply> bool rewrite(CommandArgs a, Apply apply, std::string &out, int32_t &count)
{
    count = 0;
    std::string_view text = g_ctx.getBytes(a, 1), expression = g_ctx.getBytes(a, 2);
    if (text.empty() || expression.empty())
        return false;
    std::string error;
    if (apply(expression, text, out, count, error))
        return true;
    errorc(error);
    count = 0;
    return false;
}

} // namespace

void cmd_regexp_create(CommandArgs a) { (void)checkArgCount(a, 0, 0); }

void cmd_regexp_count(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string out;
    int32_t count = 0;
    rewrite(a, regexSubstitute, out, count);
    g_ctx.setInt(a, 3, count);
}

void cmd_regexp_replace(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string out;
    int32_t count = 0;
    if (rewrite(a, regexSubstitute, out, count))
        setResultText(a, 3, out);
    else if (g_ctx.language != ContextLanguage::Script)
        g_ctx.pushNothing(a);
}

void cmd_regexp_trans(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string out;
    int32_t count = 0;
    if (rewrite(a, regexTranslate, out, count))
        setResultText(a, 3, out);
    else if (g_ctx.language != ContextLanguage::Script)
        g_ctx.pushNothing(a);
}

// Natively: text, expression, %position [, %length [, $match]]. Lua and Squirrel get all three.
void cmd_regexp_match(CommandArgs a)
{
    bool native = g_ctx.language == ContextLanguage::Script;
    int count = g_ctx.argCount(a, 3);
    if (native ? count < 3 || count > 5 : count != 5) {
        errorc(msg::kBadArgCount);
        return;
    }
    std::string_view text = g_ctx.getBytes(a, 1), expression = g_ctx.getBytes(a, 2);
    RegexMatch match;
    std::string error;
    if (!text.empty() && !expression.empty() && !regexMatch(expression, text, match, error)) {
        errorc(error);
        match = RegexMatch{};
    }
    g_ctx.setInt(a, 3, match.found ? match.position : -1);
    if (!native || count >= 4)
        g_ctx.setInt(a, 4, match.found ? match.length : 0);
    if (!native || count >= 5)
        setResultText(a, 5,
                      match.found ? text.substr(static_cast<size_t>(match.position),
                                                static_cast<size_t>(match.length))
                                  : std::string_view());
}

// Natively regexp_split is entered by builtinsInit with its own form (its outputs name
// variables with defaults); this body serves Lua and Squirrel, which get the pieces as a list.
void cmd_regexp_split(CommandArgs a)
{
    if (!checkArgCount(a, 0, 2))
        return;
    std::vector<std::string> pieces;
    regexpSplitPieces(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2), pieces);
    g_ctx.beginList(a);
    for (size_t k = 0; k < pieces.size(); ++k) {
        setResultText(a, 0, pieces[k]);
        g_ctx.storeListItem(a, static_cast<int>(k + 1));
    }
}

void cmd_kana(CommandArgs a)
{
    if (!checkArgCount(a, 0, 2))
        return;
    if (!g_ctx.isStringVariable(a, 1)) {
        errorc(msg::kBadVariable);
        return;
    }
    std::string text(g_ctx.getBytes(a, 1));
    kanaConvert(text, g_ctx.getBytes(a, 2));
    setResultText(a, 1, text);
}
