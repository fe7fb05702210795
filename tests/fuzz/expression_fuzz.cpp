// Evaluates arbitrary expression texts and assignment statements.
#include "base/report.h"
#include "runtime/expr.h"

#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initializer runs this setup once per process, silencing report boxes and echo.
    static bool ready = [] {
        reportSetShowBoxes(false);
        reportSetEcho(false);
        return true;
    }();
    (void)ready;
    // The view covers exactly the input bytes, including any embedded zero bytes.
    std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)evaluate(text);
    runAssignments(text);
    // The low bit of the size picks the second argument, so both paths are exercised.
    declareVariables(text, size & 1);
    (void)resolveInteger(text);
    (void)resolveString(text);
    // Resetting keeps the named-variable tables from growing without bound across runs.
    if (g_vars.namedIntegers.size() > 1000 || g_vars.namedStrings.size() > 1000)
        variablesReset();
    return 0;
}
