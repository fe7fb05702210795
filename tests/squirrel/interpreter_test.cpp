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

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult runScript(const std::string &source, const std::string &args)
{
    // A folder of its own: ctest runs these tests as parallel processes.
    std::string pattern = (fs::temp_directory_path() / "tsz_sq_interp_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return RunResult{-1, "", "cannot make a temporary folder"};
    fs::path dir = pattern;
    std::ofstream(dir / "s.nut", std::ios::binary) << source;
    std::string cmd = std::string(TSZ_BINARY_DIR) + "/bin/tsuzuri-sq " + (dir / "s.nut").string() +
                      " " + args + " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    int rc = std::system(cmd.c_str());
    RunResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir / "out"), slurp(dir / "err")};
    fs::remove_all(dir);
    return r;
}

TEST(SquirrelInterpreter, RunsScriptsWithArgumentsAndStandardLibraries)
{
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
    EXPECT_NE(r.err.find("LOCALS\n[b] two\n[a] 1\n[vargv] ARRAY\n[this] TABLE\n"),
              std::string::npos)
        << r.err;
}

TEST(SquirrelInterpreter, ErrorsAtTheNestingLimitsAreReportedToo)
{
    // The handler itself needs a few levels: at the limit it must still run.
    struct Case {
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

} // namespace
