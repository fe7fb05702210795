// TGA reader (uncompressed and run-length types, every depth), behind the format check.

#include "image_fuzz_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!tgaLooksValid(data, size) || fuzzImageTooLarge(rdLe16(data + 12), rdLe16(data + 14)))
        return 0;
    fuzzImageDone(decodeTga(data, size));
    return 0;
}
