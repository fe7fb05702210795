// Our own BMP and Truevision TGA readers and the BMP writer. 16-bit BMP and 15/16-bit TGA
// data are read as 5-5-5 colour.

#include <algorithm>
#include <cstring>

#include "image/image_internal.h"

namespace {

// Widens a 5-bit channel to 8 bits by repeating its top three bits in the low bits, so 31 becomes
// 255 and 16 becomes 132. Blue comes from the low five bits, bit 15 is ignored and alpha is set
// opaque.
inline uint32_t from555(uint32_t v)
{
    auto expand = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return expand(v & 31) | expand((v >> 5) & 31) << 8 | expand((v >> 10) & 31) << 16 | 0xFF000000u;
}

} // namespace

Image *decodeBmp(const uint8_t *p, size_t size)
{
    if (size < 18)
        return nullptr;
    const uint32_t infoSize = rdLe32(p + 14);
    int32_t width, height;
    uint32_t bits;
    bool topDown = false;
    // As in headerBmp, an info header under 13 bytes means 16-bit size fields. Otherwise a
    // non-zero compression field refuses the file, and a negative height means rows are stored top
    // to bottom.
    if (infoSize < 13) {
        if (size < 26)
            return nullptr;
        width = rdLe16(p + 18);
        height = rdLe16(p + 20);
        bits = rdLe16(p + 24);
    } else {
        if (size < 34 || rdLe32(p + 30) != 0)
            return nullptr;
        width = int32_t(rdLe32(p + 18));
        height = int32_t(rdLe32(p + 22));
        bits = rdLe16(p + 28);
        if (height < 0) {
            if (height == INT32_MIN)
                return nullptr;
            height = -height;
            topDown = true;
        }
    }
    if (width <= 0 || height <= 0)
        return nullptr;
    // Only these depths have a row converter below; 32 bits is handled by the default branch.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    const uint64_t paletteStart = 14 + uint64_t(infoSize);
    const uint64_t dataStart = rdLe32(p + 10);
    // Rows are padded to whole 4-byte words: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
    // bytes.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    // Testing dataStart first keeps size - dataStart from wrapping. The 64-bit product cannot
    // overflow for 32-bit sizes, so every row read below stays inside the block.
    if (dataStart > size || stride * uint64_t(height) > size - dataStart)
        return nullptr;

    // Files often store fewer entries than 2^bits; missing ones read as black.
    uint32_t palette[256] = {};
    // The palette follows the info header. Its entry count is limited both to 2^bits and to the
    // whole entries left in the block. Each entry is blue, green, red and a fourth byte, which is
    // replaced by opaque alpha. Because the table has 256 slots, every 8-bit index is in range.
    if (bits <= 8 && paletteStart < size) {
        size_t available = size_t((size - paletteStart) / 4);
        size_t entries = std::min<size_t>(size_t(1) << bits, available);
        for (size_t i = 0; i < entries; ++i)
            palette[i] = (rdLe32(p + paletteStart + i * 4) & 0xFFFFFF) | 0xFF000000u;
    }

    // Only 32-bit sources keep their own alpha byte, so only they are marked bpp 32.
    Image *image = createImage(width, height, bits > 24 ? 32 : 24);
    if (!image)
        return nullptr;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t *src = p + dataStart + uint64_t(r) * stride;
        // Stored rows run bottom to top unless the height was negative.
        uint32_t *dst = image->pixels + size_t(topDown ? r : height - 1 - r) * size_t(width);
        switch (bits) {
        case 1:
            for (int32_t x = 0; x < width; ++x)
                dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int32_t x = 0; x < width; ++x)
                dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x)
                dst[x] = palette[src[x]];
            break;
        case 16:
            for (int32_t x = 0; x < width; ++x)
                dst[x] = from555(rdLe16(src + 2 * x));
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x, src += 3)
                dst[x] =
                    uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | 0xFF000000u;
            break;
        default:
            // 32-bit rows are copied as they are, alpha byte included.
            std::memcpy(dst, src, size_t(width) * 4);
            break;
        }
    }
    return image;
}

Image *decodeTga(const uint8_t *p, size_t size)
{
    if (size < 18)
        return nullptr;
    const uint8_t type = p[2];
    const int32_t width = rdLe16(p + 12);
    const int32_t height = rdLe16(p + 14);
    const uint32_t depth = p[16];
    // Type 0 carries no image data, and a zero width or height leaves nothing to decode.
    if (type == 0 || width == 0 || height == 0)
        return nullptr;
    // Skips the ID field of p[0] bytes. When a colour map is present, its entries are skipped too:
    // the count at bytes 5-6 times the entry bits at byte 7 rounded up to bytes. For example, 256
    // entries of 24 bits add 768 bytes.
    size_t pos = 18 + size_t(p[0]);
    if (p[1])
        pos += size_t(rdLe16(p + 5)) * ((size_t(p[7]) + 7) / 8);
    if (pos > size)
        return nullptr;
    // 15 and 16 bits both give 2 bytes, which convert reads as 5-5-5.
    const size_t bytesPer = (depth + 7) / 8;
    auto convert = [&](const uint8_t *s) -> uint32_t {
        switch (bytesPer) {
        case 1:
            // A single byte is spread over all three channels as a grey value.
            return uint32_t(s[0]) * 0x010101u | 0xFF000000u;
        case 2:
            return from555(rdLe16(s));
        case 3:
            return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | 0xFF000000u;
        default:
            // Four or more bytes are read as a full 32-bit pixel, alpha included.
            return rdLe32(s);
        }
    };

    // The data must at least be able to cover the picture: raw pixels, or one packet of at
    // most 128 pixels per 1 + bytesPer bytes.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // For example, 200 x 1 pixels at 3 bytes each need 600 bytes raw, but only 2 packets of 4
    // bytes = 8 bytes when run-length encoded. pos <= size was checked above, so size - pos does
    // not wrap.
    const uint64_t least = type < 9 ? pixels * bytesPer : (pixels + 127) / 128 * (1 + bytesPer);
    if (least > size - pos)
        return nullptr;
    Image *image = createImage(width, height, depth > 24 ? 32 : 24);
    if (!image)
        return nullptr;
    // Stored rows go from the bottom up, whatever the descriptor says.
    const size_t total = size_t(image->pixelCount);
    auto put = [&](size_t i, uint32_t v) {
        size_t row = i / size_t(width);
        // i counts pixels in stored order, so stored row 0 lands on the last image row.
        image->pixels[(size_t(height) - 1 - row) * size_t(width) + i % size_t(width)] = v;
    };
    size_t i = 0;
    bool ok = true;
    if (type < 9) {
        ok = total * bytesPer <= size - pos;
        for (; ok && i < total; ++i, pos += bytesPer)
            put(i, convert(p + pos));
    } else {
        while (ok && i < total) {
            if (pos >= size) {
                ok = false;
                break;
            }
            const uint8_t head = p[pos++];
            // The low seven bits of the packet head hold the count minus one (1 to 128). The count
            // is capped at the pixels still missing, so an overlong last packet cannot write past
            // the image.
            const size_t count = std::min<size_t>((head & 0x7F) + 1, total - i);
            // A set high bit means one value repeated count times; otherwise count literal values
            // follow. Each branch checks the remaining bytes before reading.
            if (head & 0x80) {
                if (size - pos < bytesPer) {
                    ok = false;
                    break;
                }
                const uint32_t v = convert(p + pos);
                pos += bytesPer;
                for (size_t k = 0; k < count; ++k)
                    put(i++, v);
            } else {
                if (count * bytesPer > size - pos) {
                    ok = false;
                    break;
                }
                for (size_t k = 0; k < count; ++k, pos += bytesPer)
                    put(i++, convert(p + pos));
            }
        }
    }
    // A truncated stream frees the partly filled image. freeImage sets the pointer to null, and
    // that null is returned.
    if (!ok)
        freeImage(&image);
    return image;
}

bool encodeBmp(const Image *image, int32_t depth, ByteBuffer &out)
{
    const int32_t width = image->width;
    const int32_t height = image->height;
    // Uses depth / 8 bytes per pixel, with rows padded to 4 bytes: width 5 at 24 bits gives 15
    // bytes, padded to 16. Depth is expected to be 8, 24 or 32.
    const size_t stride = (size_t(width) * size_t(depth / 8) + 3) & ~size_t(3);
    const size_t paletteSize = depth == 8 ? 1024 : 0;
    const size_t imageSize = stride * size_t(height);
    // Every size field in the header is 32 bits wide.
    if (54 + paletteSize + imageSize > UINT32_MAX)
        return false;
    uint8_t head[54] = {'B', 'M'};
    // Writes the file size at byte 2, the pixel offset at 10, a 40-byte info header at 14, then
    // width, a positive height (so rows are bottom-up), one plane at 26, the bit count at 28 and
    // the pixel size at 34. Every other field, compression included, stays 0.
    wrLe32(head + 2, uint32_t(54 + paletteSize + imageSize));
    wrLe32(head + 10, uint32_t(54 + paletteSize));
    wrLe32(head + 14, 40);
    wrLe32(head + 18, uint32_t(width));
    wrLe32(head + 22, uint32_t(height));
    head[26] = 1;
    head[28] = uint8_t(depth);
    wrLe32(head + 34, uint32_t(imageSize));
    // Reserving the whole file up front is what lets the row loop write straight into out.data
    // beyond out.size.
    if (!out.reserve(54 + paletteSize + imageSize) || !out.append(head, sizeof head))
        return false;
    // 8-bit output gets a 256-entry grey ramp, with entry i holding i in blue, green and red, so
    // each pixel's grey level is its own index.
    for (uint32_t i = 0; i < paletteSize / 4; ++i)
        if (!out.pushLe32(i * 0x010101u))
            return false;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint32_t *px = image->pixels + size_t(y) * size_t(width);
        uint8_t *dst = out.data + out.size;
        // Zeroing the row first fills its padding bytes.
        std::memset(dst, 0, stride);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = px[x];
            if (depth == 8) {
                dst[x] = imageGreyLevel(v);
            } else if (depth == 24) {
                dst[3 * x] = uint8_t(v);
                dst[3 * x + 1] = uint8_t(v >> 8);
                dst[3 * x + 2] = uint8_t(v >> 16);
            } else {
                // 32-bit output writes the pixel word as it is, alpha included.
                wrLe32(dst + 4 * x, v);
            }
        }
        out.size += stride;
    }
    return true;
}
