// JPEG decoder with the position segment and every alpha plane kind.

#include "image_fuzz_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int32_t width = 0, height = 0, bits = 0;
    loadHeader(data, size, &width, &height, &bits);
    if (fuzzImageTooLarge(width, height))
        return 0;
    fuzzImageDone(loadJpegImage(data, size));
    return 0;
}
