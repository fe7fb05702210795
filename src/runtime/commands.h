#pragma once
// The three command tables and dispatch by NameHash: built-in and engine commands first, then
// defsub subroutines, then Lua/Squirrel script functions.

#include "base/hash.h"

#include <cstdint>
#include <string>
#include <string_view>

// A native handler gets the argument token (NUL-terminated in memory) and its length.
using CommandHandler = void (*)(const char *args, int length);

void registerCommand(const char *name, CommandHandler handler);
CommandHandler findCommand(NameHash hash);

void declareSubroutine(NameHash hash);
[[nodiscard]] bool undeclareSubroutine(NameHash hash);
bool isSubroutine(NameHash hash);

struct ScriptFunction;
using ScriptFunctionInvoker = void (*)(ScriptFunction &entry, const char *args, int length);
struct ScriptFunction {
    char name[16] = {}; // at most 15 bytes and a NUL; empty until declared by funcLua/funcSqu
    int resultKind = 0; // 0 none, 1 integer, 2 string
    ScriptFunctionInvoker invoker = nullptr;
};
// Enters the key when it is not there yet (the tokeniser's registration).
void declareScriptFunctionKey(NameHash hash);
ScriptFunction *findScriptFunction(NameHash hash);

// The arguments of the latest subroutine call (getParam reads them). At most 255 bytes.
struct SubroutineArgs {
    char text[256] = {};
    int length = 0;
};
extern SubroutineArgs g_subroutineArgs;
// The label being entered by a subroutine call, for the error prefix ("" when none).
extern std::string g_currentSubroutine;

// Runs the command named by nameToken. Returns false when no table holds the name (after
// reporting "未対応の命令です").
bool dispatchCommand(std::string_view nameToken, const char *args, int length);
// The same with the name's NameHash already computed.
bool dispatchCommand(NameHash hash, std::string_view nameToken, const char *args, int length);

// Empties the subroutine and script-function tables (teardown); the command table stays.
void commandTablesClearScriptEntries();
void commandTableClear();
