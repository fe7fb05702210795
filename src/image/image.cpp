// The Image record, format detection and header probing.

#include "image/image.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/report.h"
#include "base/terminal.h"
#include "image/image_codecs.h"
#include "image/image_internal.h"
#include "platform/memory_info.h"

bool g_imageUseSimd = true;

namespace {

// Each array holds one channel's weighted contribution for every byte value, so a grey level costs
// three lookups and no multiplications.
struct GreyTables {
    double r[256], g[256], b[256];
};
// Evaluated at compile time through kGrey below. The three weights sum to 1.0, so a pixel whose
// three channels are all v gives v again after rounding; white gives 255.
constexpr GreyTables makeGreyTables()
{
    GreyTables t{};
    for (int i = 0; i < 256; ++i) {
        t.r[i] = 0.298912 * i;
        t.g[i] = 0.586611 * i;
        t.b[i] = 0.114477 * i;
    }
    return t;
}
constexpr GreyTables kGrey = makeGreyTables();

} // namespace

uint8_t imageGreyLevel(uint32_t pixel)
{
    // Red is taken from bits 16-23, green from bits 8-15 and blue from bits 0-7, matching the
    // 0xAARRGGBB layout; alpha is ignored. Adding 0.5 before the int cast rounds to nearest: pixel
    // 0xFF808080 gives 128 * 1.0 + 0.5 = 128.5, which truncates to 128.
    return uint8_t(int(0.5 + kGrey.r[(pixel >> 16) & 0xFF] + kGrey.g[(pixel >> 8) & 0xFF] +
                       kGrey.b[pixel & 0xFF]));
}

void imageConsole(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have had, which can exceed the buffer. A
    // negative value means formatting failed, and then nothing is written.
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    // When the text was truncated, only the 1023 characters actually stored before the terminating
    // NUL are written.
    terminalWrite(stdout,
                  std::string_view(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1));
    std::fflush(stdout);
}

void imageReport(std::string_view messageSjis) { ReportError(messageSjis); }

Image *createImage(int32_t width, int32_t height, int32_t bpp)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const int64_t count = int64_t(width) * int64_t(height);
    // Keeps count * 4, the pixel byte size, within int32. For example, 32768 x 16384 = 536870912
    // pixels is refused by exactly one pixel against the limit of 536870911.
    if (count > INT32_MAX / 4)
        return nullptr;
    // calloc zeroes the record, so name starts empty and left, top and mode start at 0.
    auto *image = static_cast<Image *>(std::calloc(1, sizeof(Image)));
    if (!image)
        return nullptr;
    // Pixels, one zeroed spare row, `height` spare bytes, rounded up for the alignment.
    const size_t pixelBytes = size_t(count) * 4;
    const size_t spare = size_t(width) * 4 + size_t(height);
    // Rounds up to a multiple of 16, as aligned_alloc requires. Width 3 and height 2 give 24 pixel
    // bytes plus 12 + 2 spare bytes = 38, rounded up to 48.
    const size_t total = (pixelBytes + spare + 15) & ~size_t(15);
    image->pixels = static_cast<uint32_t *>(std::aligned_alloc(16, total));
    if (!image->pixels) {
        std::free(image);
        return nullptr;
    }
    // Only the area after the pixels is zeroed; the pixels themselves stay uninitialised for the
    // caller or decoder to fill.
    std::memset(reinterpret_cast<uint8_t *>(image->pixels) + pixelBytes, 0, total - pixelBytes);
    image->width = width;
    image->height = height;
    image->bpp = bpp;
    image->pixelCount = int32_t(count);
    return image;
}

// Tolerates a null holder or an empty holder, so it can be called on every cleanup path. Clearing
// *holder prevents a second free through the same pointer.
void freeImage(Image **holder)
{
    if (!holder || !*holder)
        return;
    std::free((*holder)->pixels);
    std::free(*holder);
    *holder = nullptr;
}

bool copyImage(Image **holder, const Image *source)
{
    if (!holder || !source)
        return false;
    Image *target = *holder;
    // A missing target or a size mismatch needs a new image. It is made before the old one is
    // freed, so a failed allocation leaves *holder as it was.
    if (!target || target->width != source->width || target->height != source->height) {
        Image *fresh = createImage(source->width, source->height, source->bpp);
        if (!fresh)
            return false;
        freeImage(holder);
        *holder = target = fresh;
    }
    std::memcpy(target->pixels, source->pixels, size_t(source->pixelCount) * 4);
    return true;
}

// TGA has no signature, so header fields are checked instead: byte 1 is the colour-map flag (0 or
// 1), byte 2 is the image type (0-3 raw, 9-11 run-length) and byte 16 is the pixel depth.
// Requiring more than 16 bytes makes p[16] readable, and headerTga relies on this check having
// passed.
bool tgaLooksValid(const uint8_t *p, size_t size)
{
    if (size <= 16 || p[1] > 1)
        return false;
    switch (p[2]) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
        break;
    default:
        return false;
    }
    switch (p[16]) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

bool imageSizeAllowed(int64_t width, int64_t height)
{
    // Used whenever maxTextureSize is not set to a positive value.
    constexpr int64_t kDefaultTextureSide = 16384;
    // Below this the memory available is not worth reading from the system for every load.
    constexpr uint64_t kMemoryCheckBytes = uint64_t(256) << 20;
    // Sizes of 0 or less pass here. This includes the 0 x 0 that imageHeaderTooLarge passes on
    // when no header was recognised.
    if (width <= 0 || height <= 0)
        return true;
    const int64_t side =
        g_imageSettings.maxTextureSize > 0 ? g_imageSettings.maxTextureSize : kDefaultTextureSide;
    // For example, 20000 x 20000 = 400,000,000 pixels is refused against the default 16384 x 16384
    // = 268,435,456.
    if (width * height > side * side) // both below 2^31: no overflow
        return false;
    const uint64_t bytes = uint64_t(width * height) * 4;
    // 8192 x 8192 gives exactly 256 MiB. That is not below the threshold, so a picture of that
    // size already asks the system for its free memory.
    if (bytes < kMemoryCheckBytes)
        return true;
    const uint64_t available = platformAvailableMemory();
    // A result of 0 from platformAvailableMemory is treated as unknown, and the size is allowed.
    return available == 0 || bytes <= available / 2;
}

bool imageHeaderTooLarge(const void *bytes, size_t size, int32_t *width, int32_t *height)
{
    int32_t w = 0, h = 0, bits = 0;
    // w, h and bits start at 0 because loadHeader leaves them untouched for unrecognised or
    // truncated headers. Such input is then allowed here and left to the decoders. The outputs are
    // written only on refusal.
    loadHeader(bytes, size, &w, &h, &bits);
    if (imageSizeAllowed(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}

Image *loadImage(const void *bytes, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    if (!p || size < 2)
        return nullptr;
    int32_t width, height;
    // The header check runs before a codec is chosen, so an oversized picture is refused before
    // any pixels are allocated. The returned width and height are not used here.
    if (imageHeaderTooLarge(p, size, &width, &height))
        return nullptr;
    // imageCodecFor returns the first table entry whose test matches. A block starting with 'TL'
    // is therefore always decoded as TLG, even if it would also pass the TGA header test.
    const ImageCodec *codec = imageCodecFor(p, size);
    return codec ? codec->decode(p, size) : nullptr;
}

Image *loadJpegImage(const void *bytes, size_t size)
{
    if (!bytes || size < 2)
        return nullptr;
    // Skips the size check and the format detection of loadImage: the bytes are decoded as JPEG
    // directly.
    return decodeJpeg(static_cast<const uint8_t *>(bytes), size);
}

bool loadImageData(Image *image, const void *bytes, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    // A block starting with 'TL' is refused before decoding; this is how TLG is excluded.
    if (!image || !p || size < 2 || (p[0] == 'T' && p[1] == 'L'))
        return false;
    Image *decoded = loadImage(bytes, size);
    if (!decoded)
        return false;
    // A decoded size that differs from image's own leaves image entirely unchanged.
    bool ok = decoded->width == image->width && decoded->height == image->height;
    if (ok) {
        std::memcpy(image->pixels, decoded->pixels, size_t(image->pixelCount) * 4);
        // Copies name, left, top and mode in one block. This relies on those fields being laid out
        // before width in Image.
        std::memcpy(image, decoded, offsetof(Image, width));
        image->bpp = decoded->bpp;
    }
    freeImage(&decoded);
    return ok;
}

namespace {

void headerTlg(const uint8_t *p, size_t size, int32_t *width, int32_t *height, int32_t *bits)
{
    // An optional 15-byte outer header is skipped first, so the checks below see the inner TLG5 or
    // TLG6 header.
    if (size >= 15 && std::memcmp(p, "TLG0.0\0sds\x1a", 11) == 0) {
        p += 15;
        size -= 15;
    }
    // TLG5 stores width and height at bytes 12 and 16, TLG6 at bytes 15 and 19. In both, byte 11
    // is the colour count, so 3 or 4 colours give 24 or 32 bits.
    if (size >= 24 && std::memcmp(p, "TLG5.0\0raw\x1a", 11) == 0) {
        *width = int32_t(rdLe32(p + 12));
        *height = int32_t(rdLe32(p + 16));
        *bits = p[11] * 8;
    } else if (size >= 23 && std::memcmp(p, "TLG6.0\0raw\x1a", 11) == 0) {
        *width = int32_t(rdLe32(p + 15));
        *height = int32_t(rdLe32(p + 19));
        *bits = p[11] * 8;
    }
}

void headerBmp(const uint8_t *p, size_t size, int32_t *width, int32_t *height, int32_t *bits)
{
    if (size < 18)
        return;
    uint32_t infoSize = rdLe32(p + 14);
    // An info header under 13 bytes is read as the old layout with 16-bit width, height and bit
    // count. Larger info headers use 32-bit size fields.
    if (infoSize < 13) {
        if (size < 26)
            return;
        *width = rdLe16(p + 18);
        *height = rdLe16(p + 20);
        *bits = rdLe16(p + 24);
        return;
    }
    // A non-zero compression field leaves all outputs unset, so the file is not refused by size
    // here; decodeBmp rejects it as well.
    if (size < 34 || rdLe32(p + 30) != 0)
        return;
    // A negative height marks a top-down file and is reported as its magnitude. INT32_MIN cannot
    // be negated and is passed on unchanged.
    int32_t h = int32_t(rdLe32(p + 22));
    *width = int32_t(rdLe32(p + 18));
    *height = h < 0 && h != INT32_MIN ? -h : h;
    *bits = rdLe16(p + 28);
}

void headerPng(const uint8_t *p, size_t size, int32_t *width, int32_t *height, int32_t *bits)
{
    if (size < 26 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return;
    *width = int32_t(rdBe32(p + 16));
    *height = int32_t(rdBe32(p + 20));
    // Byte 25 is the PNG colour type. Type 2 (RGB) maps to 24 bits, types 4 and 6 (with alpha) map
    // to 32, and every other type, such as grey or palette, maps to 8.
    switch (p[25]) {
    case 2:
        *bits = 24;
        break;
    case 4:
    case 6:
        *bits = 32;
        break;
    default:
        *bits = 8;
        break;
    }
}

void headerJpeg(const uint8_t *p, size_t size, int32_t *width, int32_t *height, int32_t *bits)
{
    jpegForEachSegment(p, size, [&](uint8_t code, size_t pos, size_t len) {
        // Markers 0xC0-0xC3 are start-of-frame segments. Returning true keeps the walk going past
        // every other segment.
        if (code < 0xC0 || code > 0xC3)
            return true;
        // In the frame header, height comes before width. Bits is the component count times 8, so
        // 3 components give 24.
        if (len >= 8) {
            *height = rdBe16(p + pos + 5);
            *width = rdBe16(p + pos + 7);
            *bits = p[pos + 9] * 8;
        }
        // The walk stops at the first frame segment even when that segment is too short to read,
        // so later segments are never used.
        return false;
    });
}

// There is no size check here: this function is reached only through imageCodecFor, where
// tgaLooksValid has already required more than 16 bytes.
void headerTga(const uint8_t *p, size_t, int32_t *width, int32_t *height, int32_t *bits)
{
    *width = rdLe16(p + 12);
    *height = rdLe16(p + 14);
    *bits = p[16];
}

bool startsWith(const uint8_t *p, size_t size, uint8_t first, uint8_t second)
{
    return size >= 2 && p[0] == first && p[1] == second;
}

// The row adapters give every table entry the same encoder signature (image, depth, quality,
// option, withLayer, output). BMP ignores quality, option and withLayer.
bool encodeBmpRow(const Image *image, int32_t depth, int32_t, int32_t, bool, ByteBuffer &out)
{
    return encodeBmp(image, depth, out);
}

// PNG uses quality as the zlib level and treats any non-zero option as interlacing.
bool encodePngRow(const Image *image, int32_t depth, int32_t level, int32_t interlace,
                  bool withLayer, ByteBuffer &out)
{
    return encodePng(image, depth, level, interlace != 0, withLayer, out);
}

// For TLG, a non-zero quality selects TLG6, and option is ignored.
bool encodeTlgRow(const Image *image, int32_t depth, int32_t tlg6, int32_t, bool withLayer,
                  ByteBuffer &out)
{
    bool ok = encodeTlg(image, depth, tlg6 != 0, withLayer, out);
    if (!ok && tlg6 == 0)
        imageConsole("SaveTLG6: Insufficient memory\n");
    return ok;
}

// Detection order; the saveImage formats are found by name below.
const ImageCodec kCodecs[] = {
    {"TLG", "tlg", [](const uint8_t *p, size_t n) { return startsWith(p, n, 'T', 'L'); }, decodeTlg,
     headerTlg, encodeTlgRow},
    {"BMP", "bmp", [](const uint8_t *p, size_t n) { return startsWith(p, n, 'B', 'M'); }, decodeBmp,
     headerBmp, encodeBmpRow},
    {"PNG", "png", [](const uint8_t *p, size_t n) { return startsWith(p, n, 0x89, 0x50); },
     decodePng, headerPng, encodePngRow},
    {"JPEG", "jpg", [](const uint8_t *p, size_t n) { return startsWith(p, n, 0xFF, 0xD8); },
     decodeJpeg, headerJpeg, encodeJpeg},
    {"TGA", "tga", tgaLooksValid, decodeTga, headerTga, nullptr},
};

} // namespace

// Entries are tried in table order, so the looser TGA header test runs only after all four
// signature checks have failed. When nothing matches, the result is null.
const ImageCodec *imageCodecFor(const uint8_t *bytes, size_t size)
{
    for (const ImageCodec &codec : kCodecs)
        if (codec.matches(bytes, size))
            return &codec;
    return nullptr;
}

const ImageCodec *imageCodecForFormat(int32_t format)
{
    static const char *const kNames[] = {"BMP", "PNG", "JPEG", "TLG"}; // by ImageFormat
    // The range check keeps kNames from being indexed out of bounds. TGA has no ImageFormat value,
    // so this function never returns it.
    if (format < kImageBmp || format > kImageTlg)
        return nullptr;
    for (const ImageCodec &codec : kCodecs)
        if (std::strcmp(codec.name, kNames[format]) == 0)
            return &codec;
    return nullptr;
}

void loadHeader(const void *bytes, size_t size, int32_t *width, int32_t *height, int32_t *bits)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    // A null output, a null or too-short input, or an unrecognised format returns without writing
    // anything.
    if (!p || size < 2 || !width || !height || !bits)
        return;
    if (const ImageCodec *codec = imageCodecFor(p, size))
        codec->header(p, size, width, height, bits);
}

int32_t imageParseHex(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    uint32_t v = 0;
    // Parsing stops at the first non-hex character and no prefix is handled, so "0x1F" yields 0
    // and "  1F" yields 31.
    for (;; ++text) {
        char c = *text;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else
            break;
        // Digits beyond the eighth shift out of the top, keeping only the last eight: "123456789"
        // gives 0x23456789. "FFFFFFFF" becomes -1 after the cast.
        v = v << 4 | d;
    }
    return int32_t(v);
}

int32_t imageParseDecimal(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    uint32_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = v * 10 + uint32_t(*text - '0');
    // The value accumulates unsigned, so overflow wraps modulo 2^32. Negation is done as 0u - v
    // before the cast: "-12" is 4294967284 before the cast and -12 after it. A text without digits
    // yields 0.
    return int32_t(negative ? 0u - v : v);
}
