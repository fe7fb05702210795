// Squirrel workloads side by side with the same programs in Lua 5.2:
// squirrel/fib27 vs lua/fib27, and so on.
#include "squirrel/squirrel.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>

namespace {

// Pairs a benchmark name with the same program written for each VM; the name also serves as the
// Squirrel source name.
struct Workload {
    const char *name;
    const char *squirrel;
    const char *lua;
};

// Matching loop bounds: Squirrel's i < 10000000 and Lua's 0, 9999999 both run 10 million times,
// and each program returns its result.
const Workload kWorkloads[] = {
    {"fib27",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "return fib(27);",
     "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "return fib(27)"},
    {"loop10m",
     "local s = 0;\nfor (local i = 0; i < 10000000; i++) s += i;\nreturn s;",
     "local s = 0\nfor i = 0, 9999999 do s = s + i end\nreturn s"},
    {"table1m",
     "local t = {};\nfor (local i = 0; i < 1000000; i++) t[i] <- i;\n"
     "local s = 0;\nfor (local i = 0; i < 1000000; i++) s += t[i];\nreturn s;",
     "local t = {}\nfor i = 0, 999999 do t[i] = i end\n"
     "local s = 0\nfor i = 0, 999999 do s = s + t[i] end\nreturn s"},
    {"string_build",
     "local s = \"\";\nfor (local i = 0; i < 20000; i++) s += i + \",\";\nreturn s.len();",
     "local s = \"\"\nfor i = 0, 19999 do s = s .. i .. \",\" end\nreturn #s"},
    {"method_calls",
     "class Acc { n = 0; function add(x) { n += x; return this; } }\n"
     "local a = Acc();\nfor (local i = 0; i < 1000000; i++) a.add(i);\nreturn a.n;",
     "local Acc = {}\nAcc.__index = Acc\n"
     "function Acc.new() return setmetatable({n = 0}, Acc) end\n"
     "function Acc:add(x) self.n = self.n + x return self end\n"
     "local a = Acc.new()\nfor i = 0, 999999 do a:add(i) end\nreturn a.n"},
};

// The script is compiled once, outside the timing, and its closure stays at the top of the stack
// for every iteration.
void runSquirrel(benchmark::State &state, const Workload *w)
{
    HSQUIRRELVM v = sq_open(1024);
    if (SQ_FAILED(sq_compilebuffer(v, w->squirrel, (SQInteger)strlen(w->squirrel), w->name,
                                   SQFalse))) {
        state.SkipWithError("compile failed");
        sq_close(v);
        return;
    }
    for (auto _ : state) {
        // Stack before the call is closure, closure copy, root table; the root table is passed as
        // `this`.
        sq_push(v, -1);
        sq_pushroottable(v);
        // One parameter (the root table), return value pushed, errors not raised; the call leaves
        // the closure copy and the result, which are the two values popped below.
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            state.SkipWithError("run failed");
            break;
        }
        // Restores the stack to the single compiled closure, so it does not grow across
        // iterations.
        sq_pop(v, 2);
    }
    sq_close(v);
}

void runLua(benchmark::State &state, const Workload *w)
{
    lua_State *L = luaL_newstate();
    // Only the Lua state gets standard libraries opened here.
    luaL_openlibs(L);
    if (luaL_loadstring(L, w->lua) != LUA_OK) {
        state.SkipWithError("compile failed");
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        // lua_pcall consumes the function it calls, so a copy is pushed and the loaded chunk
        // survives for the next iteration.
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError("run failed");
            break;
        }
        // Pops the one result requested, leaving only the chunk.
        lua_pop(L, 1);
    }
    lua_close(L);
}

// Registers two benchmarks per workload, "squirrel/<name>" and "lua/<name>", passing a pointer
// into kWorkloads, which lives for the whole program.
int registerAll()
{
    for (const Workload &w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string("squirrel/") + w.name).c_str(), runSquirrel, &w)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("lua/") + w.name).c_str(), runLua, &w)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}

// Dynamic initialisation of this constant runs registerAll before main; the value itself is
// unused.
const int s_registered = registerAll();

} // namespace
