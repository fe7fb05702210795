// PNG through libpng, reading from and writing to memory, with the layer-info text chunks
// "Name", "Left", "Top" and "Mode".
//
// libpng reports errors by longjmp: the functions that call setjmp hold no object with a
// destructor, and everything they allocate is reachable from variables they free on the
// error path.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "image/image_internal.h"

namespace {

// Decodes PNG bytes held in memory into a new Image, or into a caller's 8-bit grey plane, and
// encodes an Image or a grey plane into a ByteBuffer. Both directions follow one pattern: create
// the libpng structures, install memory I/O callbacks, arm the jump buffer, then let any libpng
// error or callback failure longjmp back there, where the function frees what it allocated and
// fails. Decoding first rejects blocks whose chunk lengths run past the end, and brings every
// accepted colour type to four bytes per pixel in B, G, R, A order. Encoding writes that layout
// back, optionally with the layer texts that decoding reads into name, left, top and mode.
struct PngReader {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

// Serves libpng's reads from the memory block. pos never passes size, so size - pos cannot wrap,
// and a request for more bytes than remain raises a libpng error instead of reading past the
// block.
void pngReadFn(png_structp png, png_bytep out, size_t n)
{
    auto *r = static_cast<PngReader *>(png_get_io_ptr(png));
    if (n > r->size - r->pos)
        png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// Every libpng error, including those the callbacks here raise, jumps back to the setjmp in
// decodeImpl or encodeImpl; the message is dropped.
[[noreturn]] void pngErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngWarningFn(png_structp, png_const_charp) {}

// Keys other than the four are ignored, and a repeated key leaves its last value. Name is cut to
// fit the name buffer with its terminator. Left and Top are parsed as the hexadecimal that hexText
// writes, and Mode as decimal.
void applyTexts(Image *image, png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        const char *key = texts[i].key;
        const char *value = texts[i].text ? texts[i].text : "";
        if (std::strcmp(key, "Name") == 0) {
            size_t n = std::strlen(value);
            if (n > sizeof image->name - 1)
                n = sizeof image->name - 1;
            std::memcpy(image->name, value, n);
            image->name[n] = 0;
        } else if (std::strcmp(key, "Left") == 0) {
            image->left = imageParseHex(value);
        } else if (std::strcmp(key, "Top") == 0) {
            image->top = imageParseHex(value);
        } else if (std::strcmp(key, "Mode") == 0) {
            image->mode = imageParseDecimal(value);
        }
    }
}

// Every chunk must lie inside the block. libpng would find out only after allocating and
// clearing a buffer of the stated length, which a lying length makes gigabytes long.
bool chunksFit(const uint8_t *p, size_t size)
{
    // Starts past the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte CRC, hence the 12 + len step.
    size_t pos = 8;
    while (pos < size) {
        if (size - pos < 12)
            return false;
        size_t len = rdBe32(p + pos);
        // Written as len > size - pos - 12 rather than pos + 12 + len > size, so a length near
        // 2^32 cannot wrap the sum. With size 100 and pos 8, a chunk may hold at most 80 data
        // bytes.
        if (len > size - pos - 12)
            return false;
        // Reaching IEND with every earlier chunk inside means success. Running out of bytes first
        // fails, as any block of 8 bytes or fewer does at once.
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0)
            return true;
        pos += 12 + len;
    }
    return false;
}

// Decodes into a new Image (grey == false) or into the caller's plane of width x height grey
// bytes (grey == true, the PNG must be 8-bit grey without alpha).
Image *decodeImpl(const uint8_t *bytes, size_t size, bool grey, int32_t planeWidth,
                  int32_t planeHeight, uint8_t *plane)
{
    if (!chunksFit(bytes, size))
        return nullptr;
    PngReader reader{bytes, size, 0};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Both are volatile because they are assigned after setjmp and read again on the longjmp path;
    // without it their values there would be indeterminate.
    Image *volatile image = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        Image *dead = image;
        freeImage(&dead);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, pngReadFn);
    // Ancillary chunks are buffered whole: keep a lying chunk length from allocating gigabytes.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Image sizes are int32_t, so larger stated dimensions are rejected before anything is
    // allocated.
    if (width > INT32_MAX || height > INT32_MAX)
        png_error(png, "size");
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // A tRNS chunk gives a palette, grey or RGB image transparency as well, so it also selects a
    // 32-bit Image.
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || trns;
    if (grey) {
        // Plane decoding applies no transforms: only plain 8-bit grey of exactly the plane's size
        // fits the caller's buffer byte for byte.
        if (colourType != PNG_COLOR_TYPE_GRAY || depth != 8 || trns ||
            int32_t(width) != planeWidth || int32_t(height) != planeHeight)
            png_error(png, "not an alpha plane");
    } else {
        // These transforms bring every other format to 8-bit B, G, R, A. 16-bit channels are cut
        // to 8, and 1-, 2- and 4-bit samples are unpacked to a byte each. Palette and grey are
        // expanded to RGB, and the channels are swapped to B, G, R. tRNS becomes an alpha channel,
        // and an opaque image gets an A byte of 0xFF after each pixel.
        png_set_strip_16(png);
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
            png_set_packing(png);
        }
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (trns)
            png_set_tRNS_to_alpha(png);
        if (!alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // With interlace handling on, png_read_image runs every Adam7 pass itself and leaves finished
    // rows.
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    uint8_t *base;
    size_t stride;
    if (grey) {
        base = plane;
        stride = size_t(width);
    } else {
        image = createImage(int32_t(width), int32_t(height), alpha ? 32 : 24);
        if (!image)
            png_error(png, "memory");
        base = reinterpret_cast<uint8_t *>(image->pixels);
        stride = size_t(width) * 4;
    }
    // Checks that the transforms produce exactly one plane byte or one 4-byte pixel per column;
    // any other row length would overrun the destination rows.
    if (rowBytes != stride)
        png_error(png, "row size");
    // The row table points straight into the Image's pixels or the plane, so libpng decodes in
    // place without a copy.
    rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * height));
    if (!rows)
        png_error(png, "memory");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = base + size_t(y) * stride;
    png_read_image(png, rows);
    // Reading through IEND also collects text chunks placed after the image data, before the layer
    // texts are applied.
    png_read_end(png, info);
    Image *result = image;
    if (result)
        applyTexts(result, png, info);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // A plane decode has no Image to hand back: any non-null value means success.
    return grey ? reinterpret_cast<Image *>(plane) : result;
}

// Appends encoded bytes to the ByteBuffer. A failed append is raised as a libpng error, so
// encoding stops at the setjmp.
void pngWriteFn(png_structp png, png_bytep data, size_t n)
{
    auto *out = static_cast<ByteBuffer *>(png_get_io_ptr(png));
    if (!out->append(data, n))
        png_error(png, "memory");
}

void pngFlushFn(png_structp) {}

// Layer-info number texts: hexadecimal of the two's complement, decimal for the mode.
void hexText(char *buf, int32_t v) { std::snprintf(buf, 16, "%X", uint32_t(v)); }

// Rows come from rows(y) (depth 8: grey bytes; 24/32: B,G,R,A pixels of which 24 drops A).
struct PngSource {
    const Image *image;   // or null for a plane
    const uint8_t *plane; // grey plane
    // depth picks the PNG colour type: 8 grey, 24 RGB, any other value RGB with alpha.
    int32_t width, height, depth;
};

// Writes src with 8 bits per channel. At depth 8 an Image is turned into grey levels row by row
// through a scratch line, while a plane is written as it is. At 24 and 32 the Image's pixels go
// out directly.
bool encodeImpl(const PngSource &src, int32_t level, bool interlace, bool withLayer,
                ByteBuffer &out)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
    if (!png) {
        imageConsole("png_create_write_struct\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        imageConsole("png_create_info_struct\n");
        return false;
    }
    uint8_t *volatile line = nullptr;
    // Any libpng error lands here, including a failed append in pngWriteFn, and is reported as a
    // lack of memory. By then out may already hold part of the stream.
    if (setjmp(png_jmpbuf(png))) {
        std::free(line);
        png_destroy_write_struct(&png, &info);
        imageConsole("PNG: %s\n", imagemsg::kNoMemory);
        return false;
    }
    png_set_write_fn(png, &out, pngWriteFn, pngFlushFn);
    png_set_compression_level(png, level);
    const int colourType = src.depth == 8    ? PNG_COLOR_TYPE_GRAY
                           : src.depth == 24 ? PNG_COLOR_TYPE_RGB
                                             : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(src.width), png_uint_32(src.height), 8, colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    char left[16], top[16], mode[16];
    png_text texts[4];
    // Layer texts are written only for an Image, since a plane has no name or position. Left and
    // Top go out as hexadecimal of their two's complement, so -1 is written as FFFFFFFF.
    if (withLayer && src.image) {
        hexText(left, src.image->left);
        hexText(top, src.image->top);
        std::snprintf(mode, sizeof mode, "%d", src.image->mode);
        const char *keys[4] = {"Name", "Left", "Top", "Mode"};
        const char *values[4] = {src.image->name, left, top, mode};
        std::memset(texts, 0, sizeof texts);
        for (int i = 0; i < 4; ++i) {
            texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
            texts[i].key = const_cast<char *>(keys[i]);
            texts[i].text = const_cast<char *>(values[i]);
            texts[i].text_length = std::strlen(values[i]);
        }
        png_set_text(png, info, texts, 4);
    }
    png_write_info(png, info);
    // Memory rows are B, G, R(, A), which set_bgr swaps into PNG order. For depth 24 the filler
    // call makes libpng skip the fourth byte of each pixel instead of writing it.
    if (src.depth != 8) {
        png_set_bgr(png);
        if (src.depth == 24)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    // With Adam7 libpng takes every row once per pass and picks out the pixels that pass needs, so
    // the loop below feeds the whole image once per pass.
    const int passes = interlace ? png_set_interlace_handling(png) : 1;
    if (src.depth == 8 && src.image) {
        line = static_cast<uint8_t *>(std::malloc(size_t(src.width)));
        // This failure returns before any longjmp can occur, and line is null, so only the libpng
        // structures need freeing.
        if (!line) {
            imageConsole("malloc line\n");
            png_destroy_write_struct(&png, &info);
            return false;
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < src.height; ++y) {
            png_bytep row;
            // Grey levels are recomputed on every interlace pass rather than kept for the whole
            // image.
            if (src.depth == 8 && src.image) {
                const uint32_t *px = src.image->pixels + size_t(y) * size_t(src.width);
                for (int32_t x = 0; x < src.width; ++x)
                    line[x] = imageGreyLevel(px[x]);
                row = line;
            } else if (src.depth == 8) {
                row = const_cast<png_bytep>(src.plane + size_t(y) * size_t(src.width));
            } else {
                row =
                    reinterpret_cast<png_bytep>(src.image->pixels + size_t(y) * size_t(src.width));
            }
            png_write_row(png, row);
        }
    }
    // png_write_end closes the stream with IEND; only after it does out hold a complete PNG.
    png_write_end(png, info);
    std::free(line);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Image *decodePng(const uint8_t *bytes, size_t size)
{
    return decodeImpl(bytes, size, false, 0, 0, nullptr);
}

bool decodePngGrey(const uint8_t *bytes, size_t size, int32_t width, int32_t height, uint8_t *plane)
{
    // A successful plane decode returns the plane pointer, so non-null means the plane was filled.
    return size >= 8 && decodeImpl(bytes, size, true, width, height, plane) != nullptr;
}

bool encodePng(const Image *image, int32_t depth, int32_t level, bool interlace, bool withLayer,
               ByteBuffer &out)
{
    // image must be non-null: its size is read here, before encoding starts.
    PngSource src{image, nullptr, image->width, image->height, depth};
    return encodeImpl(src, level, interlace, withLayer, out);
}

bool encodePngPlane(const uint8_t *plane, int32_t width, int32_t height, int32_t level,
                    ByteBuffer &out)
{
    // Planes are written without interlacing and without layer texts.
    PngSource src{nullptr, plane, width, height, 8};
    return encodeImpl(src, level, false, false, out);
}
