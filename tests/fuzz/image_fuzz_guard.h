#pragma once
// Shared by the image decoder fuzz targets: pictures above 4 megapixels only measure the
// allocator, so their inputs are skipped.

#include <cstdint>

#include "image/image_internal.h"

inline bool fuzzImageTooLarge(int64_t width, int64_t height)
{
    const int64_t limit = int64_t(1) << 22;
    return width > limit || height > limit || width * height > limit;
}

// Frees a decoded image after checking the record is consistent.
inline void fuzzImageDone(Image *image)
{
    if (image && int64_t(image->pixelCount) != int64_t(image->width) * image->height)
        __builtin_trap();
    freeImage(&image);
}
