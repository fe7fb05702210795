/*
 * Checks a command's argument count and reports a mismatch with a hint counted as the caller wrote
 * the call. Also delivers byte-string results through the shared command context.
 */
#include "base/command_args.h"

#include "base/command_docs.h"
#include "base/messages.h"
#include "base/report.h"

#include <string>

bool checkArgCount(CommandArgs a, int outputs, int expected)
{
    const int count = g_ctx.argCount(a, outputs);
    if (count == expected)
        return true;
    // Lua and Squirrel count only the values passed, natively every argument is written.
    const int given = g_ctx.language == ContextLanguage::Script ? count : count - outputs;
    // For a Lua call with outputs 1 and expected 2, passing three values makes argCount return 4,
    // so the hint reads "expects 1 argument, 3 given".
    const int wanted = g_ctx.language == ContextLanguage::Script ? expected : expected - outputs;
    std::string hint = "expects " + std::to_string(wanted) +
                       (wanted == 1 ? " argument, " : " arguments, ") + std::to_string(given) +
                       " given";
    const CommandDoc *doc = commandDoc(commandName());
    // The argument list is quoted only for the script language, whose numbering it follows; an
    // entry whose list is "" adds nothing.
    if (doc && *doc->arguments && g_ctx.language == ContextLanguage::Script)
        hint += ": " + std::string(doc->name) + " " + doc->arguments;
    reportHint(hint);
    errorc(msg::kBadArgCount);
    return false;
}

void setResultText(CommandArgs a, int i, std::string_view text)
{
    // The size is passed explicitly, so a text that contains NUL bytes is delivered whole.
    g_ctx.setBytes(a, i, text.data(), text.size());
}
