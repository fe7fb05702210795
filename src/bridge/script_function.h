#pragma once
// What the Lua and Squirrel hosts share: loading source text the way scripts are split, and
// reading the script's arguments of a declared script function.

#include "base/command_context.h"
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

// loadLua and loadSqu: read the chunk at the path of argument 1, compile it, run it under its
// language's context (switching only when called from another language, and switching back
// afterwards) and report failures. The hooks are the language's own steps.
struct ChunkLoader {
    ContextLanguage language;
    bool (*ensure)(); // the state exists
    // Compiles the file's text (lines not yet normalised); reports a failure.
    bool (*compile)(const std::string &path, const std::string &text);
    void (*enter)();                                  // installs the context
    bool (*run)();                                    // runs the compiled chunk
    void (*finish)(const std::string &path, bool ok); // with the caller's context back
};
void loadChunkCommand(CommandArgs a, const ChunkLoader &loader);

// funcLua and funcSqu: declares the script function named by argument 1 (result kind from
// argument 2) so that script calls reach invoker.
void declareScriptFunctionCommand(CommandArgs a, ScriptFunctionInvoker invoker);
