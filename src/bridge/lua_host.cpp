#include "bridge/lua_host.h"

#include "base/command_decls.h"
#include "base/messages.h"
#include "bridge/registry.h"
#include "bridge/script_function.h"
#include "resource/archive.h"
#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace {

lua_State *s_lua = nullptr;
// Set by end called from Lua: the call unwinds, then the state is closed.
bool s_endFromLua = false;
// The error object that carries that unwinding (its address is the marker).
const char kEndMarker = 0;

lua_State *L_(CommandArgs a) { return static_cast<lua_State *>(a); }

int luaArgCount(CommandArgs a, int k) { return lua_gettop(L_(a)) + k; }
int luaArgType(CommandArgs a, int i) { return lua_type(L_(a), i); }
bool luaAlways(CommandArgs, int) { return true; }

int32_t luaGetInt(CommandArgs a, int i) { return toInt32(lua_tonumber(L_(a), i)); }
uint32_t luaGetUInt(CommandArgs a, int i) { return static_cast<uint32_t>(luaGetInt(a, i)); }
float luaGetFloat(CommandArgs a, int i) { return static_cast<float>(lua_tonumber(L_(a), i)); }
double luaGetDouble(CommandArgs a, int i) { return lua_tonumber(L_(a), i); }

const char *luaGetText(CommandArgs a, int i)
{
    const char *s = lua_tostring(L_(a), i);
    return s ? s : "";
}

std::string_view luaGetBytes(CommandArgs a, int i)
{
    size_t n = 0;
    const char *s = lua_tolstring(L_(a), i, &n);
    return s ? std::string_view(s, n) : std::string_view();
}

void luaDiscard(CommandArgs a, int n) { lua_pop(L_(a), n); }
void luaSetInt(CommandArgs a, int, int32_t v) { lua_pushnumber(L_(a), v); }
void luaSetText(CommandArgs a, int, const char *s) { lua_pushstring(L_(a), s); }
void luaSetBytes(CommandArgs a, int, const void *p, size_t n)
{
    lua_pushlstring(L_(a), static_cast<const char *>(p), n);
}
void luaPushNothing(CommandArgs a) { lua_pushnil(L_(a)); }
void luaBeginList(CommandArgs a) { lua_newtable(L_(a)); }
void luaStoreListItem(CommandArgs a, int k) { lua_rawseti(L_(a), -2, k); }
void luaAppendListItem(CommandArgs) {}

void luaEndGame(CommandArgs)
{
    g_interp.endRequested = true;
    s_endFromLua = true;
}

// clang-format off
const CommandContext kLuaContext = {
    luaArgCount,    luaArgType,    luaAlways,       luaAlways,        luaGetInt,
    luaGetUInt,     luaGetFloat,   luaGetDouble,    luaGetText,       luaGetBytes,
    luaDiscard,     luaSetInt,     luaSetText,      luaSetBytes,      luaPushNothing,
    luaBeginList,   luaStoreListItem, luaAppendListItem, luaEndGame,
    LUA_TNUMBER,    LUA_TSTRING,   nullptr,         ContextLanguage::Lua,
};
// clang-format on

// After end, the running Lua code unwinds (nothing with a destructor may be alive in the
// caller's frame) so the state can be closed once the protected call returns.
int unwindAfterEnd(lua_State *L)
{
    lua_pushlightuserdata(L, const_cast<char *>(&kEndMarker));
    return lua_error(L);
}

// The Lua wrapper of a body: names the command, runs the body, returns what it pushed.
template <CommandBody body, const char *name> int luaWrapper(lua_State *L)
{
    setCommandName(name);
    int top = lua_gettop(L);
    body(L);
    if (s_endFromLua)
        return unwindAfterEnd(L);
    return lua_gettop(L) - top;
}

// The call stack of the running Lua code, in the reporter's format.
std::string luaStackContext()
{
    std::string out;
    if (!s_lua)
        return out;
    lua_Debug ar;
    for (int level = 1; lua_getstack(s_lua, level, &ar); ++level) {
        lua_getinfo(s_lua, "Sln", &ar);
        std::string source = ar.source ? ar.source : "";
        if (!source.empty() && source[0] == '@')
            source.erase(0, 1);
        out += "\n\t" + source + ":" + std::to_string(ar.currentline) + ": " +
               (ar.name ? ar.name : "main");
    }
    return out;
}

int messageHandler(lua_State *L)
{
    if (lua_touserdata(L, 1) == &kEndMarker)
        return 1;
    if (const char *msg = lua_tostring(L, 1)) {
        luaL_traceback(L, L, msg, 1);
        return 1;
    }
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
        return 1;
    lua_pushliteral(L, "(no error message)");
    return 1;
}

void closeState()
{
    if (!s_lua)
        return;
    lua_gc(s_lua, LUA_GCCOLLECT, 0);
    lua_close(s_lua);
    s_lua = nullptr;
    if (g_ctx.language == ContextLanguage::Lua)
        switchToNative();
}

// Reports a failed load or call (or ends quietly after end), then closes the state.
void handleFailure(lua_State *L)
{
    bool ended = lua_touserdata(L, -1) == &kEndMarker;
    if (!ended) {
        const char *text = lua_tostring(L, -1);
        ContextLanguage saved = g_reportLanguage;
        g_reportLanguage = ContextLanguage::Lua;
        errorc(text ? text : "(error object is not a string)");
        g_reportLanguage = saved;
    }
    lua_pop(L, 1);
    s_endFromLua = false;
    closeState();
}

// Runs the function below nargs arguments, protected; true when it returned normally.
bool protectedCall(lua_State *L, int nargs, int nresults)
{
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, messageHandler);
    lua_insert(L, base);
    int rc = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    return rc == LUA_OK;
}

#define TSZ_LUA_REG_Body_All(name)                                                                 \
    lua_register(L, #name, (luaWrapper<cmd_##name, kCommandName_##name>));
#define TSZ_LUA_REG_Body_Native(name)
#define TSZ_LUA_REG_Raw_Native(name)
#define TSZ_LUA_REG_Todo_All(name)
#define TSZ_LUA_REG_Todo_Native(name)
#define TSZ_LUA_REG(family, name, frontEnds, status) TSZ_LUA_REG_##status##_##frontEnds(name)

void registerLuaCommands(lua_State *L)
{
    TSZ_CORE_COMMANDS(TSZ_LUA_REG)
    TSZ_BRIDGE_COMMANDS(TSZ_LUA_REG)
    TSZ_ENGINE_COMMANDS(TSZ_LUA_REG)
}

// Lua 5.2 runs precompiled bytecode without verifying it, so a damaged file can crash the
// process or hang it. The standard library's own loaders (load, loadstring, loadfile, dofile
// and require's Lua searcher) are rewrapped to accept source text only, like loadLua. C
// modules found by require are left alone. Runs before the commands are registered, which
// take some global names (error, print) for themselves.
const char kTextOnlyLoaders[] = R"lua(
local rawload, rawloadfile, raise = load, loadfile, error
function load(chunk, name, mode, ...)
  return rawload(chunk, name, "t", ...)
end
if loadstring then loadstring = load end
function loadfile(path, mode, ...)
  return rawloadfile(path, "t", ...)
end
function dofile(path)
  local chunk, message = rawloadfile(path, "t")
  if not chunk then raise(message, 0) end
  return chunk()
end
if package and package.searchers and package.searchpath then
  local searchpath, format = package.searchpath, string.format
  package.searchers[2] = function(name)
    local path, message = searchpath(name, package.path)
    if not path then return message end
    local chunk, loadMessage = rawloadfile(path, "t")
    if not chunk then
      raise(format("error loading module '%s' from file '%s':\n\t%s", name, path, loadMessage), 0)
    end
    return chunk, path
  end
end
)lua";

// False only when Lua runs out of memory; the state must then not be used.
bool restrictLoadersToText(lua_State *L)
{
    return luaL_loadbufferx(L, kTextOnlyLoaders, sizeof kTextOnlyLoaders - 1, "=loaders", "t") ==
               LUA_OK &&
           lua_pcall(L, 0, 0, 0) == LUA_OK;
}

// Pushes the chunk of a file's text, normalised as scripts are and accepted as source text
// only; false after reporting why it did not load (the state is then closed).
bool loadChunk(lua_State *L, const std::string &path, std::string_view fileText)
{
    std::string text = normaliseLines(std::string(fileText));
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        // Told apart here so the author reads why, not Lua's terse mode complaint.
        lua_pushfstring(L, "%s: precompiled Lua bytecode is not loaded; load the source text",
                        path.c_str());
        handleFailure(L);
        return false;
    }
    if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + path).c_str(), "t") != LUA_OK) {
        handleFailure(L);
        return false;
    }
    return true;
}

// Lua code that loops without calling back into the engine must still end the run on a quit
// signal or --timeout: every few thousand instructions the interpreter's end conditions are
// read, and when one holds the code unwinds quietly, as after `end`.
constexpr int kEndCheckInstructions = 10000;

void endCheckHook(lua_State *L, lua_Debug *)
{
    if (!g_interp.endRequested && !interpreterDeadlinePassed())
        return;
    luaEndGame(L);
    unwindAfterEnd(L);
}

bool ensureState()
{
    if (s_lua)
        return true;
    s_lua = luaL_newstate();
    if (!s_lua)
        return false;
    luaL_openlibs(s_lua);
    if (!restrictLoadersToText(s_lua)) {
        lua_close(s_lua);
        s_lua = nullptr;
        return false;
    }
    registerLuaCommands(s_lua);
    lua_sethook(s_lua, endCheckHook, LUA_MASKCOUNT, kEndCheckInstructions);
    reportSetStackContext(ContextLanguage::Lua, luaStackContext);
    return true;
}

void luaInvoker(ScriptFunction &entry, const char *args, int length)
{
    VariableRef output;
    std::vector<ScriptValue> values;
    if (!readScriptFunctionArgs(entry, args, length, output, values))
        return;
    if (!s_lua) {
        // Declared, but no loadLua has created a state (or an error closed it).
        errorc(msg::kScriptFunctionNotDeclared);
        return;
    }
    lua_State *L = s_lua;
    int top = lua_gettop(L);
    lua_getglobal(L, entry.name);
    for (const ScriptValue &v : values) {
        if (v.kind == 0)
            lua_pushnumber(L, v.number);
        else
            lua_pushlstring(L, v.text.data(), v.text.size());
    }
    switchToLua(L);
    bool ok = protectedCall(L, static_cast<int>(values.size()), entry.resultKind != 0 ? 1 : 0);
    switchToNative();
    if (!ok) {
        if (s_lua)
            handleFailure(L);
        return;
    }
    if (entry.resultKind == 1) {
        if (int32_t *target = integerVariable(output))
            *target = toInt32(lua_tonumber(L, -1));
    } else if (entry.resultKind == 2) {
        size_t n = 0;
        const char *s = lua_tolstring(L, -1, &n);
        if (std::string *target = stringVariable(output))
            target->assign(s ? s : "", s ? n : 0);
    }
    lua_settop(L, top);
}

} // namespace

extern "C" void getVMLua(lua_State **out)
{
    if (out)
        *out = s_lua;
}

void switchToLua(lua_State *state)
{
    CommandContext context = kLuaContext;
    context.vm = state;
    switchToContext(context);
}

void luaHostShutdown() { closeState(); }

bool luaHostCompile(const std::string &path, std::string_view fileText)
{
    if (!ensureState()) {
        errorc(msg::kScriptNoMemory);
        return false;
    }
    if (!loadChunk(s_lua, path, fileText))
        return false;
    lua_pop(s_lua, 1);
    return true;
}

void cmd_loadLua(CommandArgs a)
{
    // Called from the script or from Squirrel, the chunk runs with the Lua context and the
    // caller's context comes back afterwards; called from Lua, nothing needs switching.
    static const ChunkLoader loader = {
        ContextLanguage::Lua,
        ensureState,
        [](const std::string &path, const std::string &text) {
            return loadChunk(s_lua, path, text);
        },
        [] { switchToLua(s_lua); },
        [] { return protectedCall(s_lua, 0, 0); },
        [](const std::string &, bool ok) {
            if (!ok && s_lua)
                handleFailure(s_lua);
        },
    };
    loadChunkCommand(a, loader);
}

// The Lua host serves funcLua; Squirrel's funcSqu lives with its host.
void cmd_funcLua(CommandArgs a) { declareScriptFunctionCommand(a, luaInvoker); }
