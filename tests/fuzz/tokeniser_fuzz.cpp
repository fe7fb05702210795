// Tokenises arbitrary text and runs the label scan over it.
#include "base/report.h"
#include "runtime/commands.h"
#include "runtime/script.h"

#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process, so no input shows boxes or echoes reports.
    static bool ready = [] {
        reportSetShowBoxes(false);
        reportSetEcho(false);
        return true;
    }();
    (void)ready;
    ScriptFile file;
    tokeniseText(std::string_view(reinterpret_cast<const char *>(data), size), file);
    // Every token of every line is read, so a bad offset left by tokenising shows up here.
    for (size_t i = 0; i < file.lineCount(); ++i)
        for (uint32_t t = 0; t < file.tokenCount(i); ++t)
            (void)file.token(i, t);
    (void)scanLabels(1, file);
    // The tables are emptied so each input starts from the same state.
    scriptTablesClear();
    commandTablesClearScriptEntries();
    return 0;
}
