#pragma once
// Pieces shared by the image module's own files: byte readers, a growable buffer, the
// per-format decoders and encoders, and the module's console and error reporters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "image/image.h"

// Little/big-endian readers over bytes the caller has bounds-checked.
inline uint16_t rdLe16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t rdLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t rdBe16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t rdBe32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void wrLe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A malloc-backed byte buffer whose growth can fail without throwing.
struct ByteBuffer {
    uint8_t *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ~ByteBuffer() { std::free(data); }

    [[nodiscard]] bool reserve(size_t need)
    {
        if (need <= capacity)
            return true;
        size_t grown = capacity < 4096 ? 4096 : capacity;
        while (grown < need)
            grown = grown > SIZE_MAX / 2 ? need : grown * 2;
        auto *p = static_cast<uint8_t *>(std::realloc(data, grown));
        if (!p)
            return false;
        data = p;
        capacity = grown;
        return true;
    }
    [[nodiscard]] bool append(const void *bytes, size_t n)
    {
        if (n > SIZE_MAX - size || !reserve(size + n))
            return false;
        if (n)
            std::memcpy(data + size, bytes, n);
        size += n;
        return true;
    }
    [[nodiscard]] bool push(uint8_t b) { return append(&b, 1); }
    [[nodiscard]] bool pushLe32(uint32_t v)
    {
        uint8_t b[4];
        wrLe32(b, v);
        return append(b, 4);
    }
};

// Walks a JPEG's marker segments from offset 2 up to the first SOS or EOI, skipping fill bytes
// and markers without a length. fn(code, start, length) gets the offset of the segment's 0xFF
// and its length field (counted from the length field, so the data is start + 4 to
// start + 2 + length); it returns false to stop. Segments running past the block end the walk.
template <typename Fn> void jpegForEachSegment(const uint8_t *p, size_t size, Fn fn)
{
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (p[pos] != 0xFF)
            return;
        uint8_t code = p[pos + 1];
        if (code == 0xFF) {
            ++pos;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA)
            return;
        size_t len = rdBe16(p + pos + 2);
        if (len < 2 || len > size - pos - 2 || !fn(code, pos, len))
            return;
        pos += 2 + len;
    }
}

// Diagnostics of encoders and image operations go to the console (standard output); texts are
// Shift_JIS bytes.
void imageConsole(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A failure the player must see (a picture that cannot be loaded).
void imageReport(std::string_view messageSjis);

// Per-format decoders behind loadImage. Null on any failure; nothing printed.
Image *decodeTlg(const uint8_t *bytes, size_t size);
Image *decodePng(const uint8_t *bytes, size_t size);
Image *decodeJpeg(const uint8_t *bytes, size_t size);
Image *decodeBmp(const uint8_t *bytes, size_t size);
Image *decodeTga(const uint8_t *bytes, size_t size);
bool tgaLooksValid(const uint8_t *bytes, size_t size);

// Decodes a grey-scale PNG or JPEG of exactly width x height into plane (one byte per pixel).
bool decodePngGrey(const uint8_t *bytes, size_t size, int32_t width, int32_t height,
                   uint8_t *plane);
bool decodeJpegGrey(const uint8_t *bytes, size_t size, int32_t width, int32_t height,
                    uint8_t *plane);

// Encoders into memory. depth is 8, 24 or 32; withLayer adds the layer info. They print their
// own diagnostics and return false on failure.
bool encodePng(const Image *image, int32_t depth, int32_t level, bool interlace, bool withLayer,
               ByteBuffer &out);
bool encodePngPlane(const uint8_t *plane, int32_t width, int32_t height, int32_t level,
                    ByteBuffer &out);
bool encodeJpeg(const Image *image, int32_t depth, int32_t quality, int32_t option,
                bool withLayer, ByteBuffer &out);
bool encodeBmp(const Image *image, int32_t depth, ByteBuffer &out);
bool encodeTlg(const Image *image, int32_t depth, bool tlg6, bool withLayer, ByteBuffer &out);

// Parses a layer-info number text: hexadecimal (PNG "Left"/"Top") or signed decimal ("Mode");
// leading spaces and tabs skipped, 32-bit wrap-around.
int32_t imageParseHex(const char *text);
int32_t imageParseDecimal(const char *text);

// Whether pixel SIMD variants may be used (the SSE2 setting); tests switch it to compare.
extern bool g_imageUseSimd;
