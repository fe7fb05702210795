// Feeds arbitrary bytes as script.dat through the whole start-up scan.
#include "base/report.h"
#include "fuzz_scratch_dir.h"
#include "runtime/commands.h"
#include "runtime/script.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process, so the scratch folder and silent reports stay set for every later
    // input.
    static bool ready = [] {
        fuzzEnterScratchDir("tsz-fuzz-script");
        reportSetShowBoxes(false);
        reportSetEcho(false);
        return true;
    }();
    (void)ready;
    // The start-up scan reads script.dat from the current folder, so each input is written there
    // first.
    std::FILE *fp = std::fopen("script.dat", "wb");
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    (void)loadAllScripts();
    // Emptying the tables this scan filled keeps the next input from seeing its entries.
    scriptTablesClear();
    scriptIndexClear();
    commandTablesClearScriptEntries();
    return 0;
}
