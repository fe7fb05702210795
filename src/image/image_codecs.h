#pragma once
// The image formats in one table: how each is recognised, decoded, probed for its size and
// (for the four saveImage formats) encoded. Detection tries the rows in order; TGA, whose
// header has no signature, comes last.

#include "image/image_internal.h"

struct ImageCodec {
    const char *name;      // console prefix of the encoder ("PNG")
    const char *extension; // what a saved picture's layer name ends in ("png")
    bool (*matches)(const uint8_t *bytes, size_t size);
    Image *(*decode)(const uint8_t *bytes, size_t size);
    // Width, height and bits per pixel from the header alone; leaves them when it cannot tell.
    void (*header)(const uint8_t *bytes, size_t size, int32_t *width, int32_t *height,
                   int32_t *bits);
    // Null for formats saveImage does not write. depth 8, 24 or 32; quality and option as
    // saveImage passes them.
    bool (*encode)(const Image *image, int32_t depth, int32_t quality, int32_t option,
                   bool withLayer, ByteBuffer &out);
};

// The codec whose signature bytes start with, or nullptr.
const ImageCodec *imageCodecFor(const uint8_t *bytes, size_t size);
// The codec of a saveImage format (kImageBmp ... kImageTlg), or nullptr.
const ImageCodec *imageCodecForFormat(int32_t format);
