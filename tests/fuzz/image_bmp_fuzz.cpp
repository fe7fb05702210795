// BMP reader (every header variant and depth).

#include "image_fuzz_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 26 bytes covers every header field read below, the last ending at offset 26.
    if (size < 26)
        return 0;
    // A header-size field below 13 selects 16-bit dimensions at offsets 18 and 20; otherwise
    // signed 32-bit dimensions are read at offsets 18 and 22.
    int64_t width = rdLe32(data + 14) < 13 ? rdLe16(data + 18) : int32_t(rdLe32(data + 18));
    int64_t height = rdLe32(data + 14) < 13 ? rdLe16(data + 20) : int32_t(rdLe32(data + 22));
    // The height can be negative, so its magnitude is checked.
    if (fuzzImageTooLarge(width, height < 0 ? -height : height))
        return 0;
    fuzzImageDone(decodeBmp(data, size));
    return 0;
}
