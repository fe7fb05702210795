// Decoder of ".cur" and ".ani" cursor files.

#include "platform/cursor_file.h"

#include <png.h>

#include <cstring>

namespace {

// Cursor, icon and RIFF fields are little-endian; these read them byte by byte, whatever the host
// order.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Largest accepted width or height. A bitmap's height field may be twice this, because it includes
// the mask.
constexpr int kMaxSide = 256;

// libpng's simplified reader checks the size before any allocation, then converts to BGRA rows
// from top to bottom (row stride 0 means packed rows).
bool decodePng(const uint8_t *data, size_t size, CursorPicture &out, std::string &error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = "cursor picture: " + std::string(image.message);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        error = "cursor picture: unusable size";
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) {
        error = "cursor picture: " + std::string(image.message);
        return false;
    }
    return true;
}

// A device-independent bitmap with the AND mask below the colour rows (height doubled).
bool decodeDib(const uint8_t *data, size_t size, CursorPicture &out, std::string &error)
{
    // 40 bytes is the smallest bitmap info header; a larger header size is accepted and the
    // palette follows it.
    if (size < 40 || le32(data) < 40) {
        error = "cursor picture: bitmap header missing";
        return false;
    }
    uint32_t headerSize = le32(data);
    int32_t width = static_cast<int32_t>(le32(data + 4));
    int32_t height2 = static_cast<int32_t>(le32(data + 8));
    uint16_t bits = le16(data + 14);
    uint32_t compression = le32(data + 16);
    uint32_t used = le32(data + 32);
    if (width <= 0 || width > kMaxSide || height2 <= 0 || height2 > 2 * kMaxSide ||
        height2 % 2 != 0 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        error = "cursor picture: unsupported bitmap";
        return false;
    }
    int height = height2 / 2;
    // A bitmap of 8 bits or fewer per pixel has a palette of biClrUsed entries, or 2^bits when
    // that is 0. With 4 bits and 0 used, that is 16 entries of 4 bytes each.
    size_t paletteCount = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (paletteCount > 256) {
        error = "cursor picture: bad palette";
        return false;
    }
    // Rows are padded to 4 bytes. Width 32 at 24 bits gives (768+31)/32*4 = 96 bytes; its 1-bit
    // mask row gives 4 bytes.
    size_t colorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t paletteAt = headerSize;
    size_t colorAt = paletteAt + paletteCount * 4;
    size_t maskAt = colorAt + colorStride * height;
    // Every region is checked against the data before any pixel is read. Widths and heights are
    // capped, so these sums cannot overflow.
    if (headerSize > size || colorAt > size || maskAt > size ||
        maskAt + maskStride * height > size) {
        error = "cursor picture: truncated";
        return false;
    }
    out.width = width;
    out.height = height;
    out.bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    std::vector<uint8_t> masked(static_cast<size_t>(width) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Bitmap rows are stored bottom-up, so output row y reads stored row height-1-y.
        const uint8_t *row = data + colorAt + colorStride * (height - 1 - y);
        const uint8_t *mask = data + maskAt + maskStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint8_t *px = &out.bgra[(static_cast<size_t>(y) * width + x) * 4];
            // Mask bits are most significant first; a set bit marks a transparent pixel.
            bool transparent = (mask[x >> 3] >> (7 - (x & 7))) & 1;
            if (bits == 32) {
                std::memcpy(px, row + x * 4, 4);
                anyAlpha = anyAlpha || px[3] != 0;
            } else if (bits == 24) {
                std::memcpy(px, row + x * 3, 3);
            } else {
                // For 4 bits the high nibble holds the even pixel; for 1 bit the most significant
                // bit holds the leftmost pixel.
                unsigned index = bits == 8   ? row[x]
                                 : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                             : (row[x >> 3] >> (7 - (x & 7))) & 1;
                // An index past the palette leaves the pixel black, because the buffer was
                // zero-filled.
                if (index < paletteCount)
                    std::memcpy(px, data + paletteAt + index * 4, 3);
            }
            masked[static_cast<size_t>(y) * width + x] = transparent;
            if (bits != 32)
                px[3] = transparent ? 0 : 255;
        }
    }
    // A 32-bit picture without any alpha takes its transparency from the mask.
    if (bits == 32 && !anyAlpha)
        for (size_t i = 0; i < masked.size(); ++i)
            out.bgra[i * 4 + 3] = masked[i] ? 0 : 255;
    return true;
}

// The header holds a reserved 0, a type (1 icon, 2 cursor) and an entry count; 16-byte entries
// follow.
bool decodeCur(const uint8_t *data, size_t size, CursorPicture &out, std::string &error)
{
    if (size < 6 || le16(data) != 0 || (le16(data + 2) != 2 && le16(data + 2) != 1)) {
        error = "not a cursor file";
        return false;
    }
    bool isCursor = le16(data + 2) == 2;
    unsigned count = le16(data + 4);
    if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) {
        error = "cursor file: no pictures";
        return false;
    }
    // The largest entry wins.
    size_t best = 0;
    int bestArea = -1;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *e = data + 6 + i * 16;
        // A size byte of 0 means 256. The strict comparison keeps the earlier entry on ties.
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    const uint8_t *e = data + 6 + best * 16;
    uint32_t length = le32(e + 8), offset = le32(e + 12);
    // At least 8 bytes are needed so that the PNG signature test and the header reads stay inside
    // the entry.
    if (offset >= size || length > size - offset || length < 8) {
        error = "cursor file: picture outside the file";
        return false;
    }
    const uint8_t *pic = data + offset;
    bool ok = std::memcmp(pic, "\x89PNG", 4) == 0 ? decodePng(pic, length, out, error)
                                                  : decodeDib(pic, length, out, error);
    if (!ok)
        return false;
    // Only cursor entries carry a hot spot at these offsets. It is clamped into the picture (a hot
    // spot of 40 on a 32-wide picture becomes 31).
    out.hotX = isCursor ? le16(e + 4) : 0;
    out.hotY = isCursor ? le16(e + 6) : 0;
    if (out.hotX >= out.width)
        out.hotX = out.width - 1;
    if (out.hotY >= out.height)
        out.hotY = out.height - 1;
    return true;
}

// The first "icon" chunk of a RIFF ACON file, searched through LIST chunks.
bool findAniFrame(const uint8_t *data, size_t size, const uint8_t *&frame, size_t &frameSize,
                  int depth)
{
    // Walks the chunks: an 8-byte id and length, then the body padded to an even size. Recursion
    // stops at depth 4.
    size_t pos = 0;
    while (pos + 8 <= size && depth < 4) {
        uint32_t length = le32(data + pos + 4);
        // A chunk claiming more bytes than its container holds ends the search with false.
        if (length > size - pos - 8)
            return false;
        const uint8_t *body = data + pos + 8;
        if (std::memcmp(data + pos, "icon", 4) == 0) {
            frame = body;
            frameSize = length;
            return true;
        }
        // A LIST body starts with a 4-byte list type, which is skipped before searching inside it.
        if (std::memcmp(data + pos, "LIST", 4) == 0 && length >= 4 &&
            findAniFrame(body + 4, length - 4, frame, frameSize, depth + 1))
            return true;
        pos += 8 + length + (length & 1);
    }
    return false;
}

} // namespace

// out is reset first, so a failed decode never leaves an earlier picture behind.
bool platformDecodeCursor(const uint8_t *data, size_t size, CursorPicture &out, std::string &error)
{
    out = CursorPicture{};
    if (!data) {
        error = "no data";
        return false;
    }
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
        if (std::memcmp(data + 8, "ACON", 4) != 0) {
            error = "not an animated cursor";
            return false;
        }
        uint32_t length = le32(data + 4);
        // The RIFF length is clamped to the bytes present. Its body begins with the 4-byte "ACON"
        // type, so chunks start at offset 12.
        size_t body = length < size - 8 ? length : size - 8;
        const uint8_t *frame = nullptr;
        size_t frameSize = 0;
        if (body < 4 || !findAniFrame(data + 12, body - 4, frame, frameSize, 0)) {
            error = "animated cursor without frames";
            return false;
        }
        // An animation frame is itself a complete cursor file and goes through the same decoder.
        return decodeCur(frame, frameSize, out, error);
    }
    return decodeCur(data, size, out, error);
}
