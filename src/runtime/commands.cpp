/*
 * Keeps the table of native command handlers, the set of declared subroutines and the
 * script-function table, each keyed by NameHash. dispatchCommand tries them in that order. A
 * subroutine call copies its arguments into g_subroutineArgs and names the label in
 * g_currentSubroutine while gosubTo sets up the jump. commandTablesClearScriptEntries empties the
 * last two tables and leaves the handlers in place.
 */
#include "runtime/commands.h"

#include "base/messages.h"
#include "base/report.h"
#include "runtime/control.h"
#include "runtime/script.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

SubroutineArgs g_subroutineArgs;
std::string g_currentSubroutine;

namespace {

std::unordered_map<NameHash, CommandHandler> s_commands;
// Only the presence of a key matters here, and the stored bool is never read.
std::unordered_map<NameHash, bool> s_subroutines;
std::unordered_map<NameHash, ScriptFunction> s_scriptFunctions;

} // namespace

void registerCommand(const char *name, CommandHandler handler)
{
    // Handlers are keyed by crc32_hash of the name, and registering a name again replaces its
    // handler.
    s_commands[crc32_hash(name)] = handler;
}

CommandHandler findCommand(NameHash hash)
{
    auto it = s_commands.find(hash);
    return it == s_commands.end() ? nullptr : it->second;
}

void declareSubroutine(NameHash hash) { s_subroutines[hash] = true; }

bool undeclareSubroutine(NameHash hash) { return s_subroutines.erase(hash) != 0; }

bool isSubroutine(NameHash hash) { return s_subroutines.count(hash) != 0; }

// try_emplace leaves an existing entry untouched, so a function already declared by
// funcLua/funcSqu keeps its invoker when the tokeniser registers the key again.
void declareScriptFunctionKey(NameHash hash) { s_scriptFunctions.try_emplace(hash); }

ScriptFunction *findScriptFunction(NameHash hash)
{
    auto it = s_scriptFunctions.find(hash);
    // The pointer points into the unordered_map, so it stays valid across inserts until the entry
    // is erased by commandTablesClearScriptEntries.
    return it == s_scriptFunctions.end() ? nullptr : &it->second;
}

bool dispatchCommand(std::string_view nameToken, const char *args, int length)
{
    return dispatchCommand(nameHash(nameToken), nameToken, args, length);
}

bool dispatchCommand(NameHash h, std::string_view nameToken, const char *args, int length)
{
    if (CommandHandler handler = findCommand(h)) {
        handler(args, length);
        return true;
    }
    if (isSubroutine(h)) {
        auto label = g_labelTable.find(h);
        if (label == g_labelTable.end()) {
            // Declared by a defsub line whose label does not exist.
            setCommandName(nameToken);
            errorc(std::string(nameToken) + msg::kNoSuchLabel);
            return true;
        }
        // The argument buffer holds 255 bytes; a longer text is cut there.
        int n = std::min(length, static_cast<int>(sizeof g_subroutineArgs.text) - 1);
        std::memcpy(g_subroutineArgs.text, args, static_cast<size_t>(n));
        g_subroutineArgs.text[n] = '\0';
        g_subroutineArgs.length = n;
        g_currentSubroutine = label->second.name;
        setCommandName(nameToken); // a refused call is reported under the subroutine's name
        // gosubTo only pushes the frame and moves the position, so g_currentSubroutine names the
        // label only while that call runs. The call returns true even when gosubTo refuses the
        // jump.
        gosubTo(h);
        g_currentSubroutine.clear();
        return true;
    }
    if (ScriptFunction *fn = findScriptFunction(h)) {
        if (!fn->invoker) {
            // Declared by the tokeniser, but its funcLua/funcSqu line has not run yet.
            setCommandName(nameToken);
            errorc(msg::kScriptFunctionNotDeclared);
            return true;
        }
        fn->invoker(*fn, args, length);
        return true;
    }
    setCommandName(nameToken);
    errorc(msg::kUnknownCommand);
    // Only an unknown name returns false. Every other path, failures included, has already
    // reported or run something.
    return false;
}

void commandTablesClearScriptEntries()
{
    s_subroutines.clear();
    s_scriptFunctions.clear();
}

void commandTableClear() { s_commands.clear(); }
