// Runs every tests/squirrel/conformance/<name>.nut with the standard libraries and compares
// what it prints with <name>.out. An uncaught error fails the case with the error text.
#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Shared by the two print callbacks and cleared before each case opens its VM, so a case compares
// only its own output.
std::string s_out;
std::string s_err;

// vsnprintf returns the length the full text would have had, so text longer than 8191 characters
// is cut to 8191 (n = 10000 appends 8191). An empty or failed format appends nothing.
__attribute__((format(printf, 2, 3))) void capturePrint(HSQUIRRELVM, const SQChar *fmt, ...)
{
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        s_out.append(buf, std::min<size_t>((size_t)n, sizeof buf - 1));
}

// Formats exactly as capturePrint does, but into s_err, which becomes the failure message when a
// case does not finish.
__attribute__((format(printf, 2, 3))) void captureError(HSQUIRRELVM, const SQChar *fmt, ...)
{
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        s_err.append(buf, std::min<size_t>((size_t)n, sizeof buf - 1));
}

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gathers the stems of the .nut files in sorted order, so the cases run in the same order on every
// run. A .out file that has no matching .nut is never run.
std::vector<std::string> caseNames()
{
    std::vector<std::string> names;
    fs::path dir = fs::path(TSZ_SOURCE_DIR) / "tests/squirrel/conformance";
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".nut")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesExpectedOutput)
{
    fs::path dir = fs::path(TSZ_SOURCE_DIR) / "tests/squirrel/conformance";
    std::string src = readAll(dir / (GetParam() + ".nut"));
    std::string expected = readAll(dir / (GetParam() + ".out"));
    // Each case gets its own folder, which scripts reach through the root-table slot tmpdir. The
    // folder is removed after the VM closes.
    fs::path tmp = fs::temp_directory_path() / ("tsz_sq_" + GetParam());
    fs::create_directories(tmp);

    s_out.clear();
    s_err.clear();
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, capturePrint, captureError);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    // The root table pushed above is still on the stack. After the key and value are pushed it
    // sits at -3, sq_newslot consumes the key and value, and sq_pop removes the table.
    sq_pushstring(v, "tmpdir", -1);
    sq_pushstring(v, tmp.string().c_str(), -1);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // Installs the standard library handlers, so uncaught errors and compile errors are printed
    // through captureError.
    sqstd_seterrorhandlers(v);

    bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(),
                                            (GetParam() + ".nut").c_str(), SQTrue));
    if (ok) {
        sq_pushroottable(v);
        // One parameter, the root table, becomes this for the compiled chunk. No return value is
        // kept, and raising errors sends uncaught errors to the handler. The pop then removes the
        // closure.
        ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        sq_pop(v, 1);
    }
    sq_close(v);
    fs::remove_all(tmp);
    EXPECT_TRUE(ok) << s_err;
    EXPECT_EQ(s_out, expected);
}

// The case stems become the test names, so each stem must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Squirrel, Conformance, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string> &test) {
                             return test.param;
                         });

} // namespace
