// The same command bodies called from the script language, from Lua and from Squirrel deliver
// the same results (as output variables natively, as return values in the embedded languages).

#include "base/command_decls.h"
#include "base/report.h"
#include "bridge/lua_host.h"
#include "bridge/squirrel_host.h"
#include "runtime/variables.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ParityCase {
    const char *command;
    const char *args;   // as the script writes them, without the output variable
    bool integerResult; // else a string result
};

const ParityCase kCases[] = {
    {"getBaseName", "\"dir/sub/name.ext\"", false},
    {"getExtensionName", "\"dir/name.tar.gz\"", false},
    {"getFileName", "\"a/b/c.txt\"", false},
    {"getParentFolderName", "\"a/b/c.txt\"", false},
    {"existFile2", "\"data/present.txt\"", true},
    {"existFile2", "\"data/absent.txt\"", true},
    {"getWeek", "2024, 2, 29", true},
};

void runCommand(CommandBody body, const std::string &args)
{
    runNative(body, args.c_str(), static_cast<int>(args.size()));
}

class Parity : public ::testing::Test {
protected:
    void SetUp() override
    {
        reportSetShowBoxes(false);
        variablesReset();
        switchToNative();
    }
    void TearDown() override
    {
        luaHostShutdown();
        squirrelHostShutdown();
        switchToNative();
    }
};

TEST_F(Parity, CommandsAgreeInAllThreeLanguages)
{
    TempGameDir game;
    game.write("data/present.txt", "x");
    // Each language stores case i's result into variable 10 + i (Lua) and 30 + i (Squirrel);
    // the script language writes 50 + i itself.
    std::string lua, squirrel;
    int n = static_cast<int>(sizeof kCases / sizeof kCases[0]);
    for (int i = 0; i < n; ++i) {
        const ParityCase &c = kCases[i];
        const char *setter = c.integerResult ? "setScriptInteger" : "setScriptString";
        lua += std::string(setter) + "(" + std::to_string(10 + i) + ", " + c.command + "(" +
               c.args + "))\n";
        squirrel += std::string(setter) + "(" + std::to_string(30 + i) + ", " + c.command + "(" +
                    c.args + "));\n";
    }
    game.write("p.lua", lua);
    game.write("p.nut", squirrel);
    runCommand(cmd_loadLua, "\"p.lua\"");
    runCommand(cmd_loadSqu, "\"p.nut\"");
    struct Named {
        const char *name;
        CommandBody body;
    } bodies[] = {
        {"getBaseName", cmd_getBaseName}, {"getExtensionName", cmd_getExtensionName},
        {"getFileName", cmd_getFileName}, {"getParentFolderName", cmd_getParentFolderName},
        {"existFile2", cmd_existFile2},   {"getWeek", cmd_getWeek}};
    for (int i = 0; i < n; ++i) {
        const ParityCase &c = kCases[i];
        CommandBody body = nullptr;
        for (const Named &b : bodies)
            if (std::strcmp(b.name, c.command) == 0)
                body = b.body;
        ASSERT_NE(body, nullptr);
        std::string out = (c.integerResult ? "%" : "$") + std::to_string(50 + i);
        runCommand(body, std::string(c.args) + ", " + out);
        if (c.integerResult) {
            EXPECT_EQ(g_vars.integers[10 + i], g_vars.integers[50 + i]) << c.command << " Lua";
            EXPECT_EQ(g_vars.integers[30 + i], g_vars.integers[50 + i]) << c.command << " Squirrel";
        } else {
            EXPECT_FALSE(g_vars.strings[50 + i].empty()) << c.command;
            EXPECT_EQ(g_vars.strings[10 + i], g_vars.strings[50 + i]) << c.command << " Lua";
            EXPECT_EQ(g_vars.strings[30 + i], g_vars.strings[50 + i]) << c.command << " Squirrel";
        }
    }
    EXPECT_EQ(g_vars.integers[54], 1);
    EXPECT_EQ(g_vars.integers[55], 0);
}

// 4294967295 keeps its bit pattern as an integer argument in every language.
TEST_F(Parity, LargeIntegersKeepTheirBits)
{
    TempGameDir game;
    game.write("p.lua", "setScriptInteger(1, 4294967295)\n");
    game.write("p.nut", "setScriptInteger(2, 4294967295);\n");
    runCommand(cmd_loadLua, "\"p.lua\"");
    runCommand(cmd_loadSqu, "\"p.nut\"");
    runCommand(cmd_setScriptInteger, "3, 4294967295");
    EXPECT_EQ(static_cast<uint32_t>(g_vars.integers[1]), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(g_vars.integers[2]), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(g_vars.integers[3]), 0xFFFFFFFFu);
}

// A Squirrel float does not pass as an integer type; the exported helpers build what a
// plug-in expects.
TEST_F(Parity, SquirrelExportsForPlugins)
{
    TempGameDir game;
    HSQUIRRELVM vm = nullptr;
    getVMSquirrel(&vm);
    EXPECT_EQ(vm, nullptr);
    game.write("p.nut", "::seen <- 1;\n");
    runCommand(cmd_loadSqu, "\"p.nut\"");
    getVMSquirrel(&vm);
    ASSERT_NE(vm, nullptr);
    sq_register_func(vm, "twice", [](HSQUIRRELVM v) -> SQInteger {
        SQInteger x = 0;
        sq_getinteger(v, 2, &x);
        sq_pushinteger(v, x * 2);
        return 1;
    });
    static const SQRegFunction members[] = {{"get",
                                             [](HSQUIRRELVM v) -> SQInteger {
                                                 sq_pushinteger(v, 7);
                                                 return 1;
                                             },
                                             1, "x"},
                                            {nullptr, nullptr, 0, nullptr}};
    sq_register_class(vm, "Plug", members);
    sq_const_int(vm, "PLUG_K", 5);
    game.write("q.nut", "setScriptInteger(5, twice(21) + Plug().get() + PLUG_K);\n"
                        "setScriptInteger(6, typeof 1.0 == \"float\" ? 1 : 0);\n");
    runCommand(cmd_loadSqu, "\"q.nut\"");
    EXPECT_EQ(g_vars.integers[5], 42 + 7 + 5);
    EXPECT_EQ(g_vars.integers[6], 1);
}

} // namespace

namespace {

// Squirrel's io library writes where the file commands do: '\' separators allowed, missing
// folders created.
TEST_F(Parity, SquirrelFilesResolveLikeOtherWrites)
{
    TempGameDir game;
    game.write("w.nut", "local f = file(\"out\\\\sub\\\\note.txt\", \"w\");\n"
                        "foreach (c in \"hi\") f.writen(c, 'b');\n"
                        "f.close();\n"
                        "setScriptInteger(7, file(\"out/sub/note.txt\", \"r\").len());\n");
    runCommand(cmd_loadSqu, "\"w.nut\"");
    EXPECT_EQ(game.read("out/sub/note.txt"), "hi");
    EXPECT_EQ(g_vars.integers[7], 2);
}

} // namespace

namespace {

// Squirrel code loaded from Lua reads its arguments through the Squirrel context, and Lua's is
// back afterwards.
TEST_F(Parity, SquirrelLoadedFromLuaUsesItsOwnContext)
{
    TempGameDir game;
    game.write("inner.nut", "setScriptString(8, getBaseName(\"x/inner.nut\"));\n");
    game.write("outer.lua",
               "loadSqu(\"inner.nut\")\nsetScriptString(9, getBaseName(\"y/outer.lua\"))\n");
    runCommand(cmd_loadLua, "\"outer.lua\"");
    EXPECT_EQ(g_vars.strings[8], "inner");
    EXPECT_EQ(g_vars.strings[9], "outer");
}

} // namespace
