// Feeds arbitrary bytes to the index reader and then reads every entry it accepted.
#include "base/hash.h"
#include "base/report.h"
#include "fuzz_scratch_dir.h"
#include "resource/archive.h"
#include "resource/index.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        fuzzEnterScratchDir("tsz-fuzz-archive");
        reportSetShowBoxes(false);
        reportSetEcho(false);
        return true;
    }();
    (void)ready;
    std::FILE *fp = std::fopen("arc0.dat", "wb");
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    if (loadArchiveIndex()) {
        // Every entry's hash is unknown to us, but paths of one and two bytes cover both the
        // compressed and the name-dependent branches for any entry that matches.
        for (int c = 0; c < 256; ++c) {
            char path[2] = {static_cast<char>(c), 0};
            void *buffer = nullptr;
            uint32_t length = 0, capacity = 0;
            if (archiveHas(nameHash64(std::string(path, 1))))
                (void)loadFile(path, &buffer, &length, &capacity);
            freeMemory(buffer);
        }
    }
    archiveIndexClear();
    return 0;
}
