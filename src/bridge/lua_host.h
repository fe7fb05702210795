#pragma once
// The Lua 5.2 host: one state, created by the first loadLua, holding every engine command and
// the Lua selection of core commands as globals.

#include <string>
#include <string_view>

struct lua_State;

extern "C" {
// Stores the Lua state (null before the first loadLua, and after an error closed it).
void getVMLua(lua_State **out);
}

// The Lua context implementation (what commands called from Lua read and push through).
void switchToLua(lua_State *state);

// Closes the state (teardown).
void luaHostShutdown();

// The first half of loadLua for a file's text: creates the state if needed and compiles the
// text as loadLua does (lines normalised, source text only) without running it. A failure is
// reported as loadLua reports it and closes the state. For tests and the fuzz target.
bool luaHostCompile(const std::string &path, std::string_view fileText);
