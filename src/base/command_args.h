#pragma once
// Helpers every command body shares on top of the command context: the argument count check
// and delivering a byte string result.

#include "base/command_context.h"

#include <string_view>

// argCount(a, outputs) == expected; otherwise reports "引数の数が不正です" and returns false.
[[nodiscard]] bool checkArgCount(CommandArgs a, int outputs, int expected);
// The same counted as the body sees it: `inputs` values plus `outputs` results.
[[nodiscard]] inline bool argsCounted(CommandArgs a, int inputs, int outputs = 0)
{
    return checkArgCount(a, outputs, inputs + outputs);
}

// Delivers a byte string result (output argument i natively).
void setResultText(CommandArgs a, int i, std::string_view text);

// The argument number of input i (1-based among the inputs) of a command whose script form
// writes outputsFirst output variables before its inputs; Lua and Squirrel pass only inputs.
inline int inputArg(int i, int outputsFirst)
{
    return g_ctx.language == ContextLanguage::Script ? i + outputsFirst : i;
}
