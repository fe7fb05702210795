#include "base/report.h"
#include "runtime/builtins.h"
#include "runtime/commands.h"
#include "runtime/expr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs script commands through the command table, with reports going to a log of our own.
class NativeForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tsz_builtins_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
        reportSetLogFolder(folder_);
        reportSetShowBoxes(false);
        switchToNative();
        variablesReset();
        builtinsInit(1);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        variablesReset();
    }
    void run(const char *name, const std::string &args)
    {
        ASSERT_TRUE(dispatchCommand(name, args.c_str(), static_cast<int>(args.size()))) << name;
    }
    std::string log()
    {
        std::ifstream in(folder_ + "Information.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_;
};

} // namespace

TEST_F(NativeForms, VariableExistReadsTheReferenceUnevaluated)
{
    declareVariables("name", true);
    declareVariables("count = 3", false);
    struct Case {
        const char *reference;
        int32_t exists;
    };
    const Case cases[] = {
        {"$name", 1}, {"%count", 1}, {"$count", 0}, {"$undeclared", 0},
        {"%7", 1},    {"$300", 0},   {"name", 0},   {"\"$name\"", 0},
    };
    for (const Case &c : cases) {
        g_vars.integers[1] = -1;
        run("variableExist", std::string("%1, ") + c.reference);
        EXPECT_EQ(g_vars.integers[1], c.exists) << c.reference;
    }
    EXPECT_EQ(log(), ""); // asking about an undeclared variable is no error

    run("variableErase", "$name");
    run("variableErase", "%count");
    run("variableErase", "$5");
    EXPECT_EQ(g_vars.namedStrings.count("name"), 0u);
    EXPECT_EQ(g_vars.namedIntegers.count("count"), 0u);
    EXPECT_EQ(log(), "");
    run("variableErase", "name");
    EXPECT_NE(log().find("\x95\xCF\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"),
              std::string::npos); // 変数が不正です
}

TEST_F(NativeForms, SplitDistributesPiecesOverOutputs)
{
    declareVariables("out, fallback = \"from var\"", true);
    declareVariables("number", false);
    g_vars.integers[9] = 42;
    g_vars.strings[9] = "nine";
    run("split", "\"a,,0x1F,%9,$9,12\", \",\", $1, $2=def, %3, %4, $5, %number, $6, $7=$fallback, "
                 "%8=0x10, $out = \"q r\"");
    EXPECT_EQ(g_vars.strings[1], "a");
    EXPECT_EQ(g_vars.strings[2], "def");  // an empty piece takes the default
    EXPECT_EQ(g_vars.integers[3], 31);    // 0x1F read as hexadecimal
    EXPECT_EQ(g_vars.integers[4], 42);    // a piece naming an integer variable
    EXPECT_EQ(g_vars.strings[5], "nine"); // a piece naming a string variable
    EXPECT_EQ(g_vars.namedIntegers["number"], 12);
    EXPECT_EQ(g_vars.strings[6], ""); // more outputs than pieces
    EXPECT_EQ(g_vars.strings[7], "from var");
    EXPECT_EQ(g_vars.integers[8], 16);
    EXPECT_EQ(g_vars.namedStrings["out"], "q r");
    EXPECT_EQ(log(), "");

    // A separator must be one character; the outputs then stay as they were.
    run("split", "\"x;y\", \";;\", $1");
    EXPECT_EQ(g_vars.strings[1], "a");
    EXPECT_NE(log(), "");
}
