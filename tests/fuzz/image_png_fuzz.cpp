// PNG decoder (libpng with our reader and transformations), also as a grey alpha plane.

#include "image_fuzz_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 24)
        return 0;
    if (fuzzImageTooLarge(rdBe32(data + 16), rdBe32(data + 20)))
        return 0;
    fuzzImageDone(decodePng(data, size));
    uint8_t plane[64 * 64];
    (void)decodePngGrey(data, size, 64, 64, plane);
    return 0;
}
