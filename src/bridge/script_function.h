#pragma once
// What the Lua and Squirrel hosts share: loading source text the way scripts are split, and
// reading the script's arguments of a declared script function.

#include "runtime/commands.h"
#include "runtime/expr.h"

#include <string>
#include <vector>

// The text's lines as the script loader splits them, each followed by one LF.
std::string normaliseLines(const std::string &text);

// Names the command, splits and evaluates the arguments of a call of entry and resolves its
// output variable (the last argument when the entry has a result). Reports and returns false
// when the output is not a variable of the right kind or an argument has no value.
[[nodiscard]] bool readScriptFunctionArgs(const ScriptFunction &entry, const char *args, int length,
                                          VariableRef &output, std::vector<ScriptValue> &values);
