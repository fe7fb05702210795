// tsuzuri-sq, the stand-alone interpreter: arguments, output streams and exit status.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// status holds the interpreter's exit code. It is -1 when the process did not exit normally or the
// temporary folder could not be made.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The arguments are pasted into the shell command unquoted, so the shell splits them on spaces:
// "one two" reaches the script as two entries of vargv.
RunResult runScript(const std::string &source, const std::string &args)
{
    // A folder of its own: ctest runs these tests as parallel processes.
    std::string pattern = (fs::temp_directory_path() / "tsz_sq_interp_XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in pattern's own buffer, so afterwards pattern names the
    // created folder.
    if (!mkdtemp(pattern.data()))
        return RunResult{-1, "", "cannot make a temporary folder"};
    fs::path dir = pattern;
    std::ofstream(dir / "s.nut", std::ios::binary) << source;
    std::string cmd = std::string(TSZ_BINARY_DIR) + "/bin/tsuzuri-sq " + (dir / "s.nut").string() +
                      " " + args + " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    int rc = std::system(cmd.c_str());
    // A run killed by a signal, such as a crash, gives -1, which fails any test that expects
    // status 0 or 1.
    RunResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir / "out"), slurp(dir / "err")};
    fs::remove_all(dir);
    return r;
}

TEST(SquirrelInterpreter, RunsScriptsWithArgumentsAndStandardLibraries)
{
    // The source starts with a UTF-8 byte order mark, which the interpreter must skip. Traced
    // output: "one;two;" then "007" joined with sqrt(4), which prints as 2, giving "0072".
    RunResult r = runScript("\xEF\xBB\xBF"
                            "foreach (a in vargv) print(a + \";\");\n"
                            "print(format(\"%03d\", 7) + sqrt(4) + \"\\n\");",
                            "one two");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "one;two;0072\n");
    EXPECT_EQ(r.err, "");
}

TEST(SquirrelInterpreter, UncaughtErrorsGoToStandardErrorWithTheCallStack)
{
    RunResult r = runScript("print(\"before\\n\");\nfunction f() { throw \"boom\"; }\nf();\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_NE(r.err.find("AN ERROR HAS OCCURRED [boom]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("*FUNCTION [f()]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line [3]"), std::string::npos) << r.err;
}

TEST(SquirrelInterpreter, UncaughtErrorsListTheLocalsInnermostFirst)
{
    RunResult r = runScript("local a = 1;\nlocal b = \"two\";\nthrow \"x\";\n", "");
    EXPECT_EQ(r.status, 1);
    // Locals are listed most recently declared first: b, then a, then the implicit vargv and this
    // of the main chunk.
    EXPECT_NE(r.err.find("LOCALS\n[b] two\n[a] 1\n[vargv] ARRAY\n[this] TABLE\n"),
              std::string::npos)
        << r.err;
}

TEST(SquirrelInterpreter, ErrorsAtTheNestingLimitsAreReportedToo)
{
    // The handler itself needs a few levels: at the limit it must still run.
    struct Case {
        // what labels the failure message, and function is the frame the error report must still
        // name at the depth limit.
        const char *what;
        const char *source;
        const char *function;
    } cases[] = {
        {"native nesting through _get",
         "local t = {};\nt.setdelegate({ _get = function(k) { return this[k]; } });\nprint(t.x);\n",
         "*FUNCTION [main()]"},
        {"script frames", "function f(n) { return f(n + 1) + 1; }\nf(0);\n", "*FUNCTION [f()]"},
        {"class body whose _newmember recurses",
         "class B { function _newmember(i, v, a, s) { this.newmember(i, v, a, s); } }\n"
         "class D extends B { x = 1 }\n",
         "*FUNCTION [main()]"},
    };
    for (const Case &c : cases) {
        RunResult r = runScript(c.source, "");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("AN ERROR HAS OCCURRED [stack overflow]"), std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.function), std::string::npos) << c.what << ": " << r.err;
    }
}

TEST(SquirrelInterpreter, CompileErrorsNameTheLine)
{
    RunResult r = runScript("local a = 1;\nlocal b = (;\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line = (2)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Sources nested far past the compiler's limit, through every recursive rule of the grammar,
// are reported as errors instead of overflowing the process stack.
TEST(SquirrelInterpreter, DeeplyNestedSourcesAreReportedNotCrashed)
{
    auto repeat = [](const std::string &s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    // Each case nests 45000 levels deep through a single grammar rule: unary operators, brackets,
    // table literals, assignments, ternaries, function bodies, lambdas, blocks and if statements.
    const int n = 45000;
    const std::string cases[] = {
        "local x = " + repeat("!", n) + "1;",
        "local x = " + repeat("~", n) + "1;",
        "local x = " + repeat("-", n) + "1;",
        "local x = " + repeat("- -", n) + "1;",
        "local x = " + repeat("typeof ", n) + "1;",
        "local x = " + repeat("clone ", n) + "{};",
        "local y = 0; local x = " + repeat("++", n) + "y;",
        "local x = " + repeat("delete ", n) + "y.z;",
        "local x = " + repeat("resume ", n) + "y;",
        "local x = " + repeat("(", n) + "1" + repeat(")", n) + ";",
        "local x = " + repeat("[", n) + "1" + repeat("]", n) + ";",
        "local x = " + repeat("{a = ", n) + "1" + repeat("}", n) + ";",
        "local x; " + repeat("x = ", n) + "1;",
        "local x = " + repeat("1 ? 2 : ", n) + "3;",
        "local x = " + repeat("function() { return ", n) + "1" + repeat("; }", n) + ";",
        "local x = " + repeat("@() ", n) + "1;",
        repeat("{", n) + repeat("}", n),
        repeat("if (1) ", n) + ";",
    };
    for (const std::string &src : cases) {
        RunResult r = runScript(src, "");
        EXPECT_EQ(r.status, 1) << src.substr(0, 30);
        // Fails the case if a sanitizer report appears on standard error in builds that use one.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << src.substr(0, 30);
        EXPECT_TRUE(r.err.find("script too deeply nested") != std::string::npos ||
                    r.err.find("expression too complex") != std::string::npos)
            << src.substr(0, 30) << ": " << r.err.substr(0, 300);
    }
    // Long flat chains are no nesting and still compile.
    RunResult flat = runScript("local x = 0" + repeat(" + 1", n) + "; print(x);", "");
    EXPECT_EQ(flat.status, 0) << flat.err.substr(0, 300);
    // Adding 1 to 0 45000 times prints "45000" with no newline.
    EXPECT_EQ(flat.out, std::to_string(n));
}

// Runaway recursion of the interpreter itself, through script calls, natives, metamethods,
// generators and threads, ends in a catchable "stack overflow".
TEST(SquirrelInterpreter, RunawayRecursionIsACatchableError)
{
    // Each body recurses through a different path: plain calls, .call, a sort comparator, compiled
    // strings, the _add, _get, _tostring and _call metamethods, generators and threads.
    const char *const cases[] = {
        "function f(n) { return f(n + 1) + 1; } f(0);",
        "function f() { return f.call(this); } f();",
        "local a = [1, 2]; function f(x, y) { a.sort(f); return 0; } a.sort(f);",
        "function f() { return compilestring(\"return f();\")(); } f();",
        "class A { function _add(o) { return this + o; } } A() + 1;",
        "class A { function _get(k) { return this[k]; } } A().missing;",
        "class A { function _tostring() { return \"\" + this; } } \"\" + A();",
        "class A { function _call(t) { return this(); } } A()();",
        "function g(n) { local inner = g(n + 1); yield resume inner; } resume g(0);",
        "function f(n) { return newthread(f).call(n + 1); } f(0);",
    };
    for (const char *body : cases) {
        RunResult r = runScript(
            std::string("try { ") + body + " } catch (e) { print(\"caught \" + e); }", "");
        // Status 0 shows that the catch block ran and the script finished normally.
        EXPECT_EQ(r.status, 0) << body << ": " << r.err.substr(0, 300);
        EXPECT_EQ(r.out, "caught stack overflow") << body;
    }
}

// A regexp whose backtracking runs away (exponential time, or recursion as deep as the text is
// long) raises an error instead of running for minutes or reporting "no match"; ordinary
// matches on the same objects are unaffected.
TEST(SquirrelInterpreter, RunawayRegexpIsAnErrorNotNoMatch)
{
    // Cases 0 to 2 backtrack exponentially on 24 a's that have no b. Cases 3 and 4 recurse once
    // per character of the 20000-character text. The last two prints check ordinary results: true,
    // begin 1, false, and end 10.
    RunResult r = runScript(R"(
local a24 = "aaaaaaaaaaaaaaaaaaaaaaaa";
local long = ""; for (local i = 0; i < 20000; i++) long += "a";
local r = regexp("(a*)*b");
local cases = [@() r.match(a24), @() r.search(a24), @() r.capture(a24),
               @() regexp("(a)*c").search(long), @() regexp("(a)*").match(long)];
foreach (i, fn in cases) {
    try { print(i + " returned " + fn() + "\n"); } catch (e) { print(i + " " + e + "\n"); }
}
print(r.match("aab") + " " + r.search("xaab").begin + " " + r.match("aaa") + "\n");
print(regexp("(a|b)*c").search("ababababac").end + "\n");
)",
                            "");
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    const std::string runaway = "regexp too complex: backtracking ran past its limit for this text";
    // Each of the five cases prints its index followed by the error text.
    EXPECT_EQ(r.out, "0 " + runaway + "\n1 " + runaway + "\n2 " + runaway + "\n3 " + runaway +
                         "\n4 " + runaway + "\ntrue 1 false\n10\n");
}

} // namespace
