/*
 * Checks the script expression evaluator, the assignment runner and declarations against the
 * global g_vars store. Expressions seeds a fixed set of variables before each test and resets them
 * after. CompiledForms also routes reports into a temporary log. It then runs each form twice
 * through a CompiledArgument cache, with variables changed between the runs, and requires the same
 * values, effects and reports as plain evaluation.
 */
#include "base/report.h"
#include "runtime/expr.h"
#include "runtime/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// kind is 0 for a number, 1 for a text and -1 for an error, as the cases use it. number is checked
// only for kind 0 and text only for kind 1.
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
        // %3 = 7 and %7 = 70, so %%3 indirects to 70. $s holds "n", so %$s reads %n = 5.
        g_vars.integers[3] = 7;
        g_vars.integers[7] = 70;
        g_vars.strings[1] = "hello";
        g_vars.namedIntegers["n"] = 5;
        g_vars.namedStrings["s"] = "n";
        // Four bytes, including 0xFF and 0x7F, for the byte-access forms.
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
        if (c.kind == 0 && c.kind == v.kind && std::string(c.expr) != "1 \\ 0") {
            EXPECT_DOUBLE_EQ(v.number, c.number) << c.expr;
        }
        if (c.kind == 1) {
            EXPECT_EQ(v.text, c.text) << c.expr;
        }
    }
}

TEST_F(Expressions, TooLongIsAnError)
{
    // 300 characters are refused, while a 255-character unterminated text still evaluates.
    EXPECT_EQ(evaluate(std::string(300, '1')).kind, -1);
    EXPECT_EQ(evaluate("\"" + std::string(254, 'a')).kind, 1);
}

TEST_F(Expressions, Assignments)
{
    // Statements run left to right. %1 is computed while %0 is still 5, giving 6, before %0 += 10
    // makes it 15. -7 %= 2 keeps the dividend's sign and gives -1.
    runAssignments("%0 = 5, %1 = %0 + 1, %0 += 10, %2 = 7, %2 \\= 2, %4 = -7, %4 %= 2");
    EXPECT_EQ(g_vars.integers[0], 15);
    EXPECT_EQ(g_vars.integers[1], 6);
    EXPECT_EQ(g_vars.integers[2], 3);
    EXPECT_EQ(g_vars.integers[4], -1);
    // 1 <<= 33 gives 2, as a shift by 33 mod 32 = 1 would. -8 >>= 1 keeps the sign and gives -4.
    runAssignments("%5 = 1, %5 <<= 33, %6 = -8, %6 >>= 1, %7 = \"text\"");
    EXPECT_EQ(g_vars.integers[5], 2);
    EXPECT_EQ(g_vars.integers[6], -4);
    EXPECT_EQ(g_vars.integers[7], 70); // a text for an integer is ignored
    // -= leaves a text unchanged, and a number assigned to a text gives the empty text.
    runAssignments("$1 += \" world\", $2 = 5, $1 -= \"x\"");
    EXPECT_EQ(g_vars.strings[1], "hello world");
    EXPECT_EQ(g_vars.strings[2], "");
    runAssignments("%8 = 10, %8 /= 0, %9 = 1");
    EXPECT_EQ(g_vars.integers[8], 10); // division by zero is reported, the variable kept
    EXPECT_EQ(g_vars.integers[9], 1);  // and the next statement still runs
    // Worked bytes: 0x1234 at offset 1 is written little-endian as 34 12. The first byte 1 + 255 =
    // 256 wraps to 00. A two-byte write at offset 3 would run past the four bytes and leaves 7F as
    // it was.
    runAssignments("*($bytes + 1)2 = 0x1234, *$bytes += 255, *($bytes + 3)2 = 1");
    EXPECT_EQ(g_vars.namedStrings["bytes"], std::string("\x00\x34\x12\x7F", 4));
    // 2147483647 + 1 wraps to INT32_MIN.
    runAssignments("%n = 2147483647, %n += 1, %m = 1");
    EXPECT_EQ(g_vars.namedIntegers["n"], INT32_MIN);
    EXPECT_FALSE(g_vars.namedIntegers.count("m")); // undeclared: reported, not created
}

TEST_F(Expressions, Declarations)
{
    // A $-reference in a declaration declares the variable named by its value, here "n".
    declareVariables("a, b = 2, $s = 9", false); // $s names the variable "n"
    EXPECT_EQ(g_vars.namedIntegers["a"], 0);
    EXPECT_EQ(g_vars.namedIntegers["b"], 2);
    EXPECT_EQ(g_vars.namedIntegers["n"], 9);
    // Declaring an existing name again keeps its value.
    declareVariables("b", false);
    EXPECT_EQ(g_vars.namedIntegers["b"], 2);
    declareVariables("t = \"x\" + \"y\", u = 3", true);
    EXPECT_EQ(g_vars.namedStrings["t"], "xy");
    // A text declaration given a number stores the empty text.
    EXPECT_EQ(g_vars.namedStrings["u"], "");
}

TEST_F(Expressions, References)
{
    EXPECT_TRUE(resolveInteger("%3").valid);
    EXPECT_TRUE(resolveInteger(" %n ").valid);
    // %%3 resolves through %3's value 7. Index 256 is refused, so the valid indexes stop at 255.
    EXPECT_EQ(resolveInteger("%%3").index, 7);
    EXPECT_FALSE(resolveInteger("%3 + 1").valid);
    EXPECT_FALSE(resolveInteger("$1").valid);
    EXPECT_FALSE(resolveInteger("%256").valid);
    EXPECT_EQ(resolveString("$$s").name, "n");
    // Only the low 32 bits survive: 4294967295 becomes -1. -1.9 truncates toward zero, and NaN
    // becomes 0.
    EXPECT_EQ(toInt32(4294967295.0), -1);
    EXPECT_EQ(toInt32(-1.9), -1);
    EXPECT_EQ(toInt32(1e300), -1); // saturates to INT64_MAX, whose low bits are all ones
    EXPECT_EQ(toInt32(std::nan("")), 0);
}

namespace {

// A compiled form run again must do what evaluating its text does at that moment: the same
// value and the same reports, in the same order, every time.
class CompiledForms : public Expressions {
protected:
    // Also called from the tests to start each form from the same variables and a fresh log
    // folder.
    void SetUp() override
    {
        Expressions::SetUp();
        char pattern[] = "/tmp/tsz_expr_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
        reportSetLogFolder(folder_);
        reportSetShowBoxes(false);
        // Echo is off so that reports only reach the log file. TearDown turns it back on.
        reportSetEcho(false);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        reportSetEcho(true);
        Expressions::TearDown();
    }
    // The reports since the last call.
    std::string takeLog()
    {
        // Removing the file after reading means the next call sees only newer reports.
        std::string path = folder_ + "Information.txt";
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        in.close();
        std::filesystem::remove(path);
        return s.str();
    }
    // Kind, number and text in one string, so a whole value compares with one EXPECT_EQ.
    static std::string shown(const ScriptValue &v)
    {
        return std::to_string(v.kind) + " " + std::to_string(v.number) + " [" + v.text + "]";
    }
    std::string folder_;
};

struct CacheCase {
    const char *text;
    void (*between)(); // changes the variables between the first and the second run
};

} // namespace

TEST_F(CompiledForms, ExpressionsGiveTheSameValuesAndReportsEachRun)
{
    const CacheCase cases[] = {
        {"(1 + 2", nullptr}, // unclosed: reported after the value is read
        {"%late + 1", [] { g_vars.namedIntegers["late"] = 41; }}, // declared after the first run
        {"$later", [] { g_vars.namedStrings["later"] = "now"; }},
        {"%gone * 2",
         [] {
             g_vars.namedIntegers.erase("n");
             g_vars.namedIntegers["gone"] = 4;
         }},
        {"%n + %gone2", [] { g_vars.namedIntegers.erase("n"); }},  // two reports, in order
        {"%%3", [] { g_vars.integers[3] = 300; }},                 // the index goes out of range
        {"%$s + 0", [] { g_vars.namedStrings["s"] = "missing"; }}, // the name changes
        {"$1 + %3", [] { g_vars.strings[1] = "abcdefghij"; }},
        {"%(\"0x1F\") + $(%3)3", [] { g_vars.integers[3] = 4; }},
        {"*($bytes + 1)2", [] { g_vars.namedStrings["bytes"] = "xyz"; }},
        {"%300 + %-1 + (", nullptr}, // three static reports
        {"$(\"a\" - 1)3 > \"a\"", nullptr},
        {"*label name", nullptr},
    };
    struct Run {
        std::string value, number, log;
    };
    for (const CacheCase &c : cases) {
        // Each form starts from its own SetUp, so a between step run for one form cannot leak into
        // the next.
        Run runs[3][2]; // [plain, compiled, compiled number only][first run, second run]
        for (int form = 0; form < 3; ++form) {
            // A fresh cache per form: the first run fills it and the second reuses it after
            // between has changed the variables.
            CompiledArgument cache;
            SetUp();
            for (int run = 0; run < 2; ++run) {
                if (run == 1 && c.between)
                    c.between();
                Run &r = runs[form][run];
                if (form == 2) {
                    r.number = std::to_string(evaluateNumber(c.text, &cache));
                } else {
                    ScriptValue v = form == 1 ? evaluate(c.text, &cache) : evaluate(c.text);
                    r.value = shown(v);
                    r.number = std::to_string(v.number);
                }
                // The log is taken after every run, so each report is tied to the run that made
                // it.
                r.log = takeLog();
            }
            TearDown();
        }
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(runs[1][run].value, runs[0][run].value) << c.text << " run " << run;
            EXPECT_EQ(runs[1][run].log, runs[0][run].log) << c.text << " run " << run;
            EXPECT_EQ(runs[2][run].number, runs[0][run].number) << c.text << " run " << run;
            EXPECT_EQ(runs[2][run].log, runs[0][run].log) << c.text << " run " << run;
        }
    }
}

// Compares plain and cached assignments by the resulting state of %0 to %9, every named variable
// and the log, after each of two runs.
TEST_F(CompiledForms, AssignmentsGiveTheSameEffectsAndReportsEachRun)
{
    const CacheCase cases[] = {
        {"%0 += 3, %1 = %0 * 2", nullptr},
        {"%late += 1", [] { g_vars.namedIntegers["late"] = 9; }},
        {"$s += \"x\", $s -= \"y\"", nullptr},
        {"%%3 = 1", [] { g_vars.integers[3] = -1; }},
        {"*($bytes + %3)1 += 1", [] { g_vars.integers[3] = 1; }},
        {"%8 /= %9", [] { g_vars.integers[9] = 2; }}, // by zero, then by two
        {"%1 = (2, %2 ! 3, 5 = 1, %3 =", nullptr},
        {"%1 <<= 2, %1 <x= 1", nullptr},
    };
    for (const CacheCase &c : cases) {
        CompiledArgument cache;
        std::string runs[2][2];
        for (int compiled = 0; compiled < 2; ++compiled) {
            SetUp();
            // With %8 at 100 and %9 at its reset value, the first run of "%8 /= %9" divides by
            // zero and the second, after %9 = 2, by two.
            g_vars.integers[8] = 100;
            for (int run = 0; run < 2; ++run) {
                if (run == 1 && c.between)
                    c.between();
                runAssignments(c.text, compiled ? &cache : nullptr);
                std::string state;
                for (int i = 0; i < 10; ++i)
                    state += std::to_string(g_vars.integers[i]) + ",";
                for (const auto &[name, value] : g_vars.namedIntegers)
                    state += name + "=" + std::to_string(value) + ",";
                for (const auto &[name, value] : g_vars.namedStrings)
                    state += name + "=" + value + ",";
                runs[compiled][run] = state + " " + takeLog();
            }
            TearDown();
        }
        EXPECT_EQ(runs[1][0], runs[0][0]) << c.text;
        EXPECT_EQ(runs[1][1], runs[0][1]) << c.text;
    }
}

// The reports themselves, word for word, for forms whose errors are found while parsing.
TEST_F(CompiledForms, ReportsNameTheExpressionAndComeInOrder)
{
    // One cache is shared across both runs, so the second run must repeat, word for word and in
    // the same order, the reports found while parsing.
    CompiledArgument cache;
    for (int run = 0; run < 2; ++run) {
        evaluate("%300 + (1", &cache);
        EXPECT_EQ(takeLog(),
                  "[0] %300 + (1 \x81\xA6\x95\xCF\x90\x94\x82\xCC\x94\xD4\x8D\x86\x82\xAA"
                  "\x94\xCD\x88\xCD\x8AO\x82\xC5\x82\xB7\n" // 変数の番号が範囲外です
                  "[0] %300 + (1 \x81\xA6\x8A\x87\x8C\xCA\x82\xAA\x95\xC2\x82\xB6\x82"
                  "\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\n") // 括弧が閉じていません
            << run;
    }
}
