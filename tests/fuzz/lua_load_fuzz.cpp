// Feeds arbitrary file texts to the Lua host's loader (what loadLua does before running a
// chunk): line normalisation, the bytecode refusal and compilation as source text. Errors
// must be reported, never crash; the state a failure closes is made again by the next input.
#include "base/report.h"
#include "bridge/lua_host.h"

#include "fuzz_scratch_dir.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        fuzzEnterScratchDir("tsz-fuzz-lua"); // reports append to Information.txt here
        reportSetShowBoxes(false);
        reportSetEcho(false);
        reportSetLogFolder("/dev/null/"); // nothing is kept: the folder cannot exist
        return true;
    }();
    (void)ready;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)luaHostCompile("fuzz.lua", text);
    return 0;
}
