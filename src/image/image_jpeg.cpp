// JPEG through libjpeg-turbo, plus the engine's two extensions: an APP1 "pos" segment with the
// layer info, and an alpha plane announced by the first APP2 "ALP" segment and stored inside
// the segments or appended after the JPEG stream (raw, JPEG, zlib or PNG).
//
// libjpeg's errors come back here by longjmp and decoding fails: a corrupt or truncated file
// never ends the program. The functions that call setjmp hold no object with a destructor.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <zlib.h>

#include "image/image_internal.h"

namespace {

// Error state handed to libjpeg. pub must stay the first member, because the handlers cast
// cinfo->err back to this struct.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    // Target of every longjmp out of libjpeg. It is set by setjmp in decodeInto or encodeCore
    // before any library call that can fail.
    jmp_buf jump;
    bool report; // encoders print the library's message
};

// Replaces libjpeg's default error_exit, which would end the process. It prints the formatted
// message only when report is set, then jumps back to the setjmp of the running decode or encode,
// which destroys the struct and returns false.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    if (err->report) {
        char text[JMSG_LENGTH_MAX];
        cinfo->err->format_message(cinfo, text);
        imageConsole("JPEG: %s\n", text);
    }
    std::longjmp(err->jump, 1);
}

// Warnings are silent, except that running out of data means the file is truncated: that
// fails the decode instead of showing a half-grey picture.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    // A negative level is a warning, and JWRN_JPEG_EOF is the warning libjpeg raises when input
    // ends early and it pads the rest, so only that one aborts. Positive levels are trace messages
    // and are dropped.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        std::longjmp(reinterpret_cast<JpegErrorManager *>(cinfo->err)->jump, 1);
}

// Left empty so the library never prints on its own; messages appear only through jpegErrorExit.
void jpegOutputMessage(j_common_ptr) {}

// Must run before jpeg_create_compress or jpeg_create_decompress, since creation can already
// report errors through these handlers.
void installErrors(JpegErrorManager &err, bool report)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegOutputMessage;
    err.report = report;
}

// The layer info of an APP1 segment that starts with "pos" and NUL.
void applyPosition(Image *image, const jpeg_saved_marker_ptr marker)
{
    // Needs at least 16 bytes: "pos" plus NUL, then left, top and mode as little-endian 32-bit
    // values at offsets 4, 8 and 12, with the name starting at 16.
    if (!marker || marker->marker != JPEG_APP0 + 1 || marker->data_length < 16 ||
        std::memcmp(marker->data, "pos", 4) != 0)
        return;
    const uint8_t *d = marker->data;
    image->left = int32_t(rdLe32(d + 4));
    image->top = int32_t(rdLe32(d + 8));
    image->mode = int32_t(rdLe32(d + 12));
    // The name is read up to the first NUL, at most 240 bytes past the header and never beyond the
    // segment, then cut to fit image->name with its terminator. In the 256-byte segment encodeJpeg
    // writes, byte 255 is zero.
    size_t room = marker->data_length - 16;
    if (room > 240)
        room = 240;
    size_t n = 0;
    while (n < room && d[16 + n])
        ++n;
    if (n > sizeof image->name - 1)
        n = sizeof image->name - 1;
    std::memcpy(image->name, d + 16, n);
    image->name[n] = 0;
}

// Decodes a JPEG of exactly width x height into dst: grey bytes (grey) or B,G,R,255 pixels.
// A colour decode also reads the position segment into layer (when not null).
bool decodeInto(const uint8_t *bytes, size_t size, bool grey, int32_t width, int32_t height,
                uint8_t *dst, Image *layer)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    installErrors(err, false);
    cinfo.err = &err.pub;
    // After a longjmp, execution resumes here with a nonzero value. Destroying cinfo is the only
    // cleanup, because dst belongs to the caller.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
    // Markers are kept only for colour decodes, the only ones that read the position segment.
    // 0xFFFF keeps each segment whole.
    if (!grey)
        for (int app = 1; app <= 11; ++app)
            jpeg_save_markers(&cinfo, JPEG_APP0 + app, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // A frame whose size differs from what the caller sized dst for would overrun it, so the
    // mismatch is raised as a library error and takes the longjmp path to return false.
    if (cinfo.image_width != JDIMENSION(width) || cinfo.image_height != JDIMENSION(height))
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    // JCS_EXT_BGRA writes each pixel as B, G, R and an opaque alpha byte, the byte order Image
    // pixels use; applyAlpha may later replace that alpha.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(width) * (grey ? 1 : 4);
    // Guards the stride arithmetic: a different component count or width from the library would
    // write rows past their end.
    if (cinfo.output_components != (grey ? 1 : 4) || cinfo.output_width != JDIMENSION(width))
        ERREXIT(&cinfo, JERR_BAD_IN_COLORSPACE);
    // Scanlines are requested in batches of up to 16 row pointers aimed straight into dst, so no
    // intermediate copy is made.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION y = cinfo.output_scanline;
        JDIMENSION n = cinfo.output_height - y;
        if (n > 16)
            n = 16;
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = dst + size_t(y + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    // Taken before jpeg_finish_decompress, which releases the saved markers.
    if (layer)
        applyPosition(layer, cinfo.marker_list);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Takes the size from the first SOF0 to SOF3 segment, and the search stops there even if that
// segment is too short. pos is the 0xFF of the marker, so pos + 5 skips marker, length and
// precision to reach height, with width after it. Both must be nonzero.
bool frameSize(const uint8_t *p, size_t size, int32_t &width, int32_t &height)
{
    bool found = false;
    jpegForEachSegment(p, size, [&](uint8_t code, size_t pos, size_t len) {
        if (code < 0xC0 || code > 0xC3)
            return true;
        if (len >= 7) {
            height = rdBe16(p + pos + 5);
            width = rdBe16(p + pos + 7);
            found = width > 0 && height > 0;
        }
        return false;
    });
    return found;
}

// Succeeds only when a single Z_FINISH call ends the stream with exactly planeSize bytes out. A
// stream needing more room fails instead of being cut short. Input above 4 GB is clamped to zlib's
// 32-bit counter.
bool inflateExact(const uint8_t *data, size_t size, uint8_t *plane, size_t planeSize)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = uInt(size > UINT32_MAX ? UINT32_MAX : size);
    z.next_out = plane;
    z.avail_out = uInt(planeSize);
    int rc = inflate(&z, Z_FINISH);
    bool ok = rc == Z_STREAM_END && z.total_out == planeSize;
    inflateEnd(&z);
    return ok;
}

// Lets unique_ptr release malloc'd buffers with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Reads the alpha plane the first APP2 segment announces, if any, into the image's alpha.
void applyAlpha(Image *image, const uint8_t *p, size_t size)
{
    // Only the first APP2 segment is considered; a later one is never examined, even when the
    // first lacks the ALP header.
    size_t segPos = 0, segLen = 0;
    jpegForEachSegment(p, size, [&](uint8_t code, size_t pos, size_t len) {
        if (code != 0xE2)
            return true;
        segPos = pos;
        segLen = len;
        return false;
    });
    // The 8-byte ALP header follows the 2-byte length: "ALP", a kind byte, then a little-endian
    // 32-bit value n.
    if (segLen < 2 + 8 || std::memcmp(p + segPos + 4, "ALP", 3) != 0)
        return;
    const uint8_t *payload = p + segPos + 4;
    const uint8_t kind = payload[3];
    // For kinds below 0x10, n is the byte length of data carried in segments. From 0x10 up, n is
    // the file offset where the appended data begins, and that data runs to the end of the input.
    const size_t n = rdLe32(payload + 4);
    // One byte per pixel whatever the encoding. Any failure below returns early, leaving the image
    // 24-bit with its decoded pixels untouched.
    const size_t planeSize = size_t(image->pixelCount);
    std::unique_ptr<uint8_t[], FreeDeleter> plane(static_cast<uint8_t *>(std::malloc(planeSize)));
    std::unique_ptr<uint8_t[], FreeDeleter> gathered;
    if (!plane)
        return;
    const uint8_t *data;
    size_t dataSize;
    if (n > size)
        return;
    if (kind < 0x10) {
        // The data continues from the ALP segment into the segments right behind it.
        gathered.reset(static_cast<uint8_t *>(std::malloc(n ? n : 1)));
        if (!gathered)
            return;
        // A 16-bit segment length lets the ALP segment carry 65535 - 2 - 8 = 65525 data bytes
        // after its header, and each following segment 65535 - 2 = 65533. Example: n = 100000
        // takes 65525 here and 34475 from the next segment.
        size_t got = n < 65525 ? n : 65525;
        if (segLen - 2 - 8 < got)
            return;
        std::memcpy(gathered.get(), payload + 8, got);
        size_t pos = segPos + 2 + segLen;
        while (got < n) {
            // Each continuation must start with 0xFF and have a length that holds its share and
            // stays inside the buffer. Its marker code is not checked.
            if (size - pos < 4 || p[pos] != 0xFF)
                return;
            size_t len = rdBe16(p + pos + 2);
            size_t take = n - got < 65533 ? n - got : 65533;
            if (len < 2 || len - 2 < take || len > size - pos - 2)
                return;
            std::memcpy(gathered.get() + got, p + pos + 4, take);
            got += take;
            pos += 2 + len;
        }
        data = gathered.get();
        dataSize = n;
    } else {
        data = p + n;
        dataSize = size - n;
    }
    bool ok;
    switch (kind) {
    // Raw kind: the first planeSize bytes are the alpha values, and extra bytes are ignored.
    case 0x00:
        ok = dataSize >= planeSize;
        if (ok)
            std::memcpy(plane.get(), data, planeSize);
        break;
    case 0x01:
    case 0x11:
        ok = decodeJpegGrey(data, dataSize, image->width, image->height, plane.get());
        break;
    case 0x02:
    case 0x12:
        ok = inflateExact(data, dataSize, plane.get(), planeSize);
        break;
    case 0x03:
    case 0x13:
        ok = decodePngGrey(data, dataSize, image->width, image->height, plane.get());
        break;
    default:
        ok = false;
        break;
    }
    if (!ok)
        return;
    // Each alpha byte replaces the top byte of its pixel while the colour bits stay as decoded.
    // bpp 32 marks the image as carrying transparency.
    uint32_t *px = image->pixels;
    for (size_t i = 0; i < planeSize; ++i)
        px[i] = (px[i] & 0x00FFFFFFu) | uint32_t(plane[i]) << 24;
    image->bpp = 32;
}

// The library's growing output buffer; lives in the caller's frame so that it survives a
// longjmp out of the encoder.
struct JpegOutput {
    // Filled by jpeg_mem_dest, which allocates and grows the buffer itself. The caller frees data
    // whether or not encoding succeeded.
    unsigned char *data = nullptr;
    unsigned long size = 0;
};

struct JpegSource {
    int32_t width, height;
    // A non-null grey selects a one-channel encode and pixels is then ignored.
    const uint8_t *grey;    // grey plane, or
    const uint32_t *pixels; // B,G,R,X pixels
};

bool encodeCore(const JpegSource &src, int quality, int option, const uint8_t *app1,
                bool alphaMarker, JpegOutput *out)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    installErrors(err, true);
    cinfo.err = &err.pub;
    // Reached after jpegErrorExit has printed the library's message. out may already hold a
    // partial buffer, which encodeToBuffer still frees.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out->data, &out->size);
    cinfo.image_width = JDIMENSION(src.width);
    cinfo.image_height = JDIMENSION(src.height);
    cinfo.input_components = src.grey ? 1 : 4;
    cinfo.in_color_space = src.grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    if (!src.grey) {
        // Sampling luma at 2x2 against 1x1 chroma gives 4:2:0 subsampling for colour output.
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Option 1 optimises the Huffman tables, option 2 writes a progressive stream, and any other
    // value keeps the baseline defaults.
    if (option == 1)
        cinfo.optimize_coding = TRUE;
    else if (option == 2)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline. The
    // position segment is always the full 256 bytes.
    if (app1)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1, 256);
    if (alphaMarker) {
        // Reserves the ALP header with kind 0 and offset 0. encodeJpeg rewrites both in place once
        // the appended plane's encoding and offset are known.
        const JOCTET placeholder[8] = {'A', 'L', 'P', 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 2, placeholder, 8);
    }
    const size_t stride = size_t(src.width) * (src.grey ? 1 : 4);
    const uint8_t *base = src.grey ? src.grey : reinterpret_cast<const uint8_t *>(src.pixels);
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        JDIMENSION y = cinfo.next_scanline;
        JDIMENSION n = cinfo.image_height - y;
        if (n > 16)
            n = 16;
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(base + size_t(y + i) * stride);
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Copies the library's buffer into out and frees it on every path, so a failed append still
// releases the encoded bytes.
bool encodeToBuffer(const JpegSource &src, int quality, int option, const uint8_t *app1,
                    bool alphaMarker, ByteBuffer &out)
{
    JpegOutput mem;
    bool ok = encodeCore(src, quality, option, app1, alphaMarker, &mem);
    if (ok && !out.append(mem.data, mem.size)) {
        imageConsole("JPEG: %s\n", imagemsg::kNoMemory);
        ok = false;
    }
    std::free(mem.data);
    return ok;
}

} // namespace

// Returns a new image that is 24-bit, or 32-bit when an alpha plane decodes; it returns nullptr on
// any failure.
Image *decodeJpeg(const uint8_t *p, size_t size)
{
    // A stream without the start-of-image marker is refused before its frame size is trusted,
    // and the frame size meets the same limit as every other picture: libjpeg would only reject
    // either after the whole pixel buffer had been allocated and cleared.
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return nullptr;
    int32_t width = 0, height = 0;
    if (!frameSize(p, size, width, height) || !imageSizeAllowed(width, height))
        return nullptr;
    // Created at 24 bits; applyAlpha raises the depth to 32 only if a plane is found and decodes.
    Image *image = createImage(width, height, 24);
    if (!image)
        return nullptr;
    if (!decodeInto(p, size, false, width, height, reinterpret_cast<uint8_t *>(image->pixels),
                    image)) {
        freeImage(&image);
        return nullptr;
    }
    // Alpha is optional: a missing or undecodable plane still returns the colour image.
    applyAlpha(image, p, size);
    return image;
}

// Decodes JPEG-encoded alpha planes. The stream's own frame must match the expected size before
// any pixel is written into plane.
bool decodeJpegGrey(const uint8_t *bytes, size_t size, int32_t width, int32_t height,
                    uint8_t *plane)
{
    int32_t w = 0, h = 0;
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || !frameSize(bytes, size, w, h) ||
        w != width || h != height)
        return false;
    return decodeInto(bytes, size, true, width, height, plane, nullptr);
}

// Depth 8 or less encodes grey, depth 32 encodes colour plus an appended alpha plane, and any
// other depth encodes colour only. withLayer adds the 256-byte position segment.
bool encodeJpeg(const Image *image, int32_t depth, int32_t quality, int32_t option, bool withLayer,
                ByteBuffer &out)
{
    const size_t count = size_t(image->pixelCount);
    // Bytes not written stay zero, so the name is NUL-terminated and the tail is padding.
    uint8_t app1[256] = {'p', 'o', 's', 0};
    if (withLayer) {
        wrLe32(app1 + 4, uint32_t(image->left));
        wrLe32(app1 + 8, uint32_t(image->top));
        wrLe32(app1 + 12, uint32_t(image->mode));
        size_t n = std::strlen(image->name);
        // At most 239 name bytes keep byte 255 zero.
        std::memcpy(app1 + 16, image->name, n < 239 ? n : 239);
    }
    std::unique_ptr<uint8_t[], FreeDeleter> plane;
    // The buffer holds the grey image for depth 8 or less and the alpha plane for depth 32.
    if (depth <= 8 || depth == 32) {
        plane.reset(static_cast<uint8_t *>(std::malloc(count)));
        if (!plane) {
            imageConsole("JPEG: %s\n", imagemsg::kNoMemory);
            return false;
        }
    }
    JpegSource src{image->width, image->height, nullptr, image->pixels};
    if (depth <= 8) {
        for (size_t i = 0; i < count; ++i)
            plane[i] = imageGreyLevel(image->pixels[i]);
        src.grey = plane.get();
    }
    if (!encodeToBuffer(src, quality, option, withLayer ? app1 : nullptr, depth == 32, out))
        return false;
    if (depth != 32)
        return true;

    // The alpha plane three ways; the smallest is appended (ties: zlib, then PNG, then JPEG).
    const size_t jpegSize = out.size;
    for (size_t i = 0; i < count; ++i)
        plane[i] = uint8_t(image->pixels[i] >> 24);
    ByteBuffer asJpeg, asPng, asZlib;
    JpegSource alphaSrc{image->width, image->height, plane.get(), nullptr};
    bool jpegOk = encodeToBuffer(alphaSrc, quality, option, nullptr, false, asJpeg);
    bool pngOk = encodePngPlane(plane.get(), image->width, image->height, 9, asPng);
    // compressBound is the largest output compress2 can produce, so a successful reserve
    // guarantees room. zlibSize then becomes the actual length.
    uLongf zlibSize = compressBound(uLong(count));
    bool zlibOk = asZlib.reserve(zlibSize) &&
                  compress2(asZlib.data, &zlibSize, plane.get(), uLong(count), 9) == Z_OK;
    asZlib.size = zlibOk ? size_t(zlibSize) : 0;
    const ByteBuffer *best = nullptr;
    uint8_t kind = 0;
    if (zlibOk) {
        best = &asZlib;
        kind = 0x12;
    }
    // Strict less-than keeps the earlier candidate on a tie. Example: zlib 900, PNG 900, JPEG 850
    // picks JPEG, and zlib 900 with PNG 900 alone keeps zlib.
    if (pngOk && (!best || asPng.size < best->size)) {
        best = &asPng;
        kind = 0x13;
    }
    if (jpegOk && (!best || asJpeg.size < best->size)) {
        best = &asJpeg;
        kind = 0x11;
    }
    // Reached only when all three encodings failed.
    if (!best) {
        imageConsole("JPEG: %s\n", imagemsg::kNoMemory);
        return false;
    }
    if (!out.append(best->data, best->size)) {
        imageConsole("JPEG: %s\n", imagemsg::kNoMemory);
        return false;
    }
    // Searches only the first jpegSize bytes, whose first APP2 is the placeholder encodeCore
    // wrote. The kind becomes 0x11, 0x12 or 0x13, the appended-data cases of applyAlpha.
    jpegForEachSegment(out.data, jpegSize, [&](uint8_t code, size_t pos, size_t len) {
        if (code != 0xE2)
            return true;
        if (len >= 10) {
            out.data[pos + 4 + 3] = kind;
            wrLe32(out.data + pos + 4 + 4, uint32_t(jpegSize));
        }
        return false;
    });
    return true;
}
