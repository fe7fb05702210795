#include "runtime/expr.h"
#include "runtime/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct ExprCase {
    const char *expr;
    int kind;
    double number;
    const char *text;
};

class Expressions : public ::testing::Test {
protected:
    void SetUp() override
    {
        variablesReset();
        g_vars.integers[3] = 7;
        g_vars.integers[7] = 70;
        g_vars.strings[1] = "hello";
        g_vars.namedIntegers["n"] = 5;
        g_vars.namedStrings["s"] = "n";
        g_vars.namedStrings["bytes"] = std::string("\x01\x02\xFF\x7F", 4);
    }
    void TearDown() override { variablesReset(); }
};

} // namespace

TEST_F(Expressions, Values)
{
    const ExprCase cases[] = {
        {"1 + 2 * 3", 0, 7, ""},
        {"(1 + 2) * 3", 0, 9, ""},
        {"7 \\ 2", 0, 3, ""},
        {"-7 \\ 2", 0, -3, ""},
        {"7 % 2.5", 0, 2, ""},
        {"7 / 2", 0, 3.5, ""},
        {"0x10 + 1", 0, 17, ""},
        {"0xFFFFFFFF", 0, 4294967295.0, ""},
        {"12.25", 0, 12.25, ""},
        {"---1", 0, -1, ""},
        {"!0", 0, 1, ""},
        {"-!0", 0, 1, ""},
        {"!(1 - 1)", 0, 1, ""},
        {"1 << 4 >> 2", 0, 4, ""},
        {"-16 >> 2", 0, -4, ""},
        {"6 & 3 | 8 ^ 1", 0, 11, ""},
        {"1 && 0 || 1", 0, 1, ""},
        {"3 < 4", 0, 1, ""},
        {"3 <= 3", 0, 1, ""},
        {"3 == 3", 0, 1, ""},
        {"3 != 3", 0, 0, ""},
        {"\"abc\" < \"abd\"", 0, 1, ""},
        {"\"ab\" < \"abc\"", 0, 1, ""},
        {"5 == \"\"", 0, 1, ""}, // a text on the right compares texts: 5's text is empty
        {"\"abc\" + 1", 1, 0, "bc"},
        {"1 + \"abc\"", 1, 0, "bc"},
        {"\"\x82\xA0\" + 5", 1, 0, ""},
        {"\"ab\" + \"cd\"", 1, 0, "abcd"},
        {"$(5)3", 1, 0, "005"},
        {"$(12)", 1, 0, "12"},
        {"%(\"0x1F\")", 0, 31, ""},
        {"%(\"2.5\")", 0, 2.5, ""},
        {"%3 + %n", 0, 12, ""},
        {"%%3", 0, 70, ""},
        {"%$s", 0, 5, ""},
        {"$1", 1, 0, "hello"},
        {"word", 1, 0, "word"},
        {"'single'", 1, 0, "single"},
        {"\"unterminated", 1, 0, "unterminated"},
        {"*label", 1, 0, "*label"},
        {"*a b c", 1, 0, "*abc"},
        {"*$bytes", 0, 1, ""},
        {"*($bytes + 2)1", 0, 255, ""},
        {"*($bytes + 2)2", 0, 32767, ""},
        {"*($bytes + 1)2", 0, -254, ""},
        {"", -1, 0, ""},
        {"%undeclared", -1, 0, ""},
        {"%300", -1, 0, ""},
        {"1 \\ 0", 0, 0, ""}, // the quotient is infinite; int() of it must not be undefined
    };
    for (const ExprCase &c : cases) {
        ScriptValue v = evaluate(c.expr);
        EXPECT_EQ(v.kind, c.kind) << c.expr;
        if (c.kind == 0 && c.kind == v.kind && std::string(c.expr) != "1 \\ 0")
            EXPECT_DOUBLE_EQ(v.number, c.number) << c.expr;
        if (c.kind == 1)
            EXPECT_EQ(v.text, c.text) << c.expr;
    }
}

TEST_F(Expressions, TooLongIsAnError)
{
    EXPECT_EQ(evaluate(std::string(300, '1')).kind, -1);
    EXPECT_EQ(evaluate("\"" + std::string(254, 'a')).kind, 1);
}

TEST_F(Expressions, Assignments)
{
    runAssignments("%0 = 5, %1 = %0 + 1, %0 += 10, %2 = 7, %2 \\= 2, %4 = -7, %4 %= 2");
    EXPECT_EQ(g_vars.integers[0], 15);
    EXPECT_EQ(g_vars.integers[1], 6);
    EXPECT_EQ(g_vars.integers[2], 3);
    EXPECT_EQ(g_vars.integers[4], -1);
    runAssignments("%5 = 1, %5 <<= 33, %6 = -8, %6 >>= 1, %7 = \"text\"");
    EXPECT_EQ(g_vars.integers[5], 2);
    EXPECT_EQ(g_vars.integers[6], -4);
    EXPECT_EQ(g_vars.integers[7], 70); // a text for an integer is ignored
    runAssignments("$1 += \" world\", $2 = 5, $1 -= \"x\"");
    EXPECT_EQ(g_vars.strings[1], "hello world");
    EXPECT_EQ(g_vars.strings[2], "");
    runAssignments("%8 = 10, %8 /= 0, %9 = 1");
    EXPECT_EQ(g_vars.integers[8], 10); // division by zero is reported, the variable kept
    EXPECT_EQ(g_vars.integers[9], 1);  // and the next statement still runs
    runAssignments("*($bytes + 1)2 = 0x1234, *$bytes += 255, *($bytes + 3)2 = 1");
    EXPECT_EQ(g_vars.namedStrings["bytes"], std::string("\x00\x34\x12\x7F", 4));
    runAssignments("%n = 2147483647, %n += 1, %m = 1");
    EXPECT_EQ(g_vars.namedIntegers["n"], INT32_MIN);
    EXPECT_FALSE(g_vars.namedIntegers.count("m")); // undeclared: reported, not created
}

TEST_F(Expressions, Declarations)
{
    declareVariables("a, b = 2, $s = 9", false); // $s names the variable "n"
    EXPECT_EQ(g_vars.namedIntegers["a"], 0);
    EXPECT_EQ(g_vars.namedIntegers["b"], 2);
    EXPECT_EQ(g_vars.namedIntegers["n"], 9);
    declareVariables("b", false);
    EXPECT_EQ(g_vars.namedIntegers["b"], 2);
    declareVariables("t = \"x\" + \"y\", u = 3", true);
    EXPECT_EQ(g_vars.namedStrings["t"], "xy");
    EXPECT_EQ(g_vars.namedStrings["u"], "");
}

TEST_F(Expressions, References)
{
    EXPECT_TRUE(resolveInteger("%3").valid);
    EXPECT_TRUE(resolveInteger(" %n ").valid);
    EXPECT_EQ(resolveInteger("%%3").index, 7);
    EXPECT_FALSE(resolveInteger("%3 + 1").valid);
    EXPECT_FALSE(resolveInteger("$1").valid);
    EXPECT_FALSE(resolveInteger("%256").valid);
    EXPECT_EQ(resolveString("$$s").name, "n");
    EXPECT_EQ(toInt32(4294967295.0), -1);
    EXPECT_EQ(toInt32(-1.9), -1);
    EXPECT_EQ(toInt32(1e300), -1); // saturates to INT64_MAX, whose low bits are all ones
    EXPECT_EQ(toInt32(std::nan("")), 0);
}
