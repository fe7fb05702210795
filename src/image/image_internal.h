#pragma once
// Pieces shared by the image module's own files: byte readers, a growable buffer, the
// per-format decoders and encoders, and the module's console and error reporters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "image/image.h"
#include "image/image_ops.h"
#include "image/image_settings.h"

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
bool encodeJpeg(const Image *image, int32_t depth, int32_t quality, int32_t option, bool withLayer,
                ByteBuffer &out);
bool encodeBmp(const Image *image, int32_t depth, ByteBuffer &out);
bool encodeTlg(const Image *image, int32_t depth, bool tlg6, bool withLayer, ByteBuffer &out);

// Parses a layer-info number text: hexadecimal (PNG "Left"/"Top") or signed decimal ("Mode");
// leading spaces and tabs skipped, 32-bit wrap-around.
int32_t imageParseHex(const char *text);
int32_t imageParseDecimal(const char *text);

// Runs fn(firstRow, endRow) over rows split into one share per image worker, the caller's
// thread taking the last share, and returns when all are done. Small jobs (work counted in
// pixels) stay on the calling thread: starting a thread costs more than they do.
template <typename Fn> void imageParallelRows(int32_t rows, int64_t work, Fn fn)
{
    int32_t n = imageWorkerCount();
    if (n > rows)
        n = rows;
    if (n <= 1 || work < 65536) {
        fn(int32_t(0), rows);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(n - 1));
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t from = int32_t(int64_t(rows) * i / n);
        int32_t to = int32_t(int64_t(rows) * (i + 1) / n);
        threads.emplace_back([fn, from, to] { fn(from, to); });
    }
    fn(int32_t(int64_t(rows) * (n - 1) / n), rows);
    for (std::thread &t : threads)
        t.join();
}

// Console lines of the image operations: "<code>: <message>\n".
void imageOpFail(const char *code, const char *messageSjis);
namespace imagemsg {
constexpr char kNoImage[] = "\x89\xE6\x91\x9C\x83"
                            "f\x81[\x83^"
                            "\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82"
                            "\xC5\x82\xB5\x82\xBD"; // 画像データを読み込めませんでした
constexpr char kNoImageLoaded[] = "\x89\xE6\x91\x9C\x83"
                                  "f\x81[\x83^"
                                  "\x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDC\x82\xEA\x82\xC4\x82\xDC"
                                  "\x82\xB9\x82\xF1"; // 画像データが読み込まれてません
constexpr char kNoMemory[] =
    "\x83\x81\x83\x82\x83\x8A\x82\xF0\x8Am\x95\xDB\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82"
    "\xB5\x82\xBD"; // メモリを確保出来ませんでした
constexpr char kBadCoordinates[] = "\x8D\xC0\x95W\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5"
                                   "\x82\xB7"; // 座標の指定が不正です
constexpr char kBadMode[] =
    "\x8D\x87\x90\xAC\x83\x82\x81["
    "\x83h\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"; // 合成モードの指定が不正です
constexpr char kBadColourMode[] = "\x83\x82\x81[\x83h\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82"
                                  "\xC5\x82\xB7"; // モードの指定が不正です
constexpr char kBadWidth[] = "-RES: "
                             "\x95\x9D\x92l\x82\xCC\x90\xDD\x92\xE8\x82\xAA\x96\xB3\x8C\xF8\x82\xC5"
                             "\x82\xB7"; // -RES: 幅値の設定が無効です
constexpr char kSizesDiffer[] =
    "-DIF: \x93\xF1\x82\xC2\x82\xCC\x89\xE6\x91\x9C\x82\xCC\x83T\x83"
    "C\x83Y\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7"; // -DIF: 二つの画像のサイズが違います
constexpr char kSameImage[] =
    "-SP3: \x93\xAF\x88\xEA\x82\xCC\x89\xE6\x91\x9C\x82\xC5\x82\xB7"; // -SP3: 同一の画像です
constexpr char kCannotLoad[] = " \x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1"
                               "\x82\xC5\x82\xB5\x82\xBD"; //  を読み込めませんでした
constexpr char kCannotCopyCached[] =
    " \x82\xF0\x83L\x83\x83\x83"
    "b\x83V\x83\x85\x82\xA9\x82\xE7\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5"
    "\x82\xB5\x82\xBD"; //  をキャッシュから読み込めませんでした
constexpr char kDataEmpty[] = "\x89\xE6\x91\x9C\x83"
                              "f\x81[\x83^\x82\xAA\x8B\xF3\x82\xC5\x82\xB7"; // 画像データが空です
constexpr char kNotSaved[] =
    "\x89\xE6\x91\x9C\x82\xF0\x95\xDB\x91\xB6\x8Fo\x97\x88\x82\xDC\x82\xB9\x82"
    "\xF1\x82\xC5\x82\xB5\x82\xBD"; // 画像を保存出来ませんでした
constexpr char kBadDepth[] =
    "\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x90[\x93x\x82\xC5\x82"
    "\xB7"; // 対応していない深度です
constexpr char kBadCompression[] =
    "\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x88\xB3"
    "\x8Fk\x92l\x82\xC5\x82\xB7"; // 対応していない圧縮値です
constexpr char kBadPngOption[] =
    "\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2PNG-OP\x82"
    "\xC5\x82\xB7"; // 対応していないPNG-OPです
constexpr char kBadQuality[] =
    "\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x95i\x8E\xBF"
    "\x92l\x82\xC5\x82\xB7"; // 対応していない品質値です
constexpr char kBadJpegOption[] =
    "-FMT: \x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2JPEG-OP"
    "\x82\xC5\x82\xB7"; // -FMT: 対応していないJPEG-OPです
constexpr char kTooLarge[] = " \x82\xCD\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xE9\x82\xBD\x82\xDF"
                             "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5"
                             "\x82\xB5\x82\xBD"; //  は大きすぎるため読み込めませんでした
} // namespace imagemsg

// Puts result into *holder (freeing what was there).
void imageReplaceHolder(Image **holder, Image *result);
// An image of w x h for an operation's result: *holder itself when it has that size and is not
// the source, else a new one (bpp as given). Null (after printing the code's memory message)
// when memory runs out.
Image *imageTarget(Image **holder, const Image *source, int32_t w, int32_t h, int32_t bpp,
                   const char *code);
// Cache internals shared with the look-ahead loader.
void imageCacheInsert(uint64_t key, Image *img); // takes img (frees it when caching is off)
bool imageCacheTouch(uint64_t key);              // marks a cached key used; false if absent
void imageCachePurgeExcept(const std::unordered_set<uint64_t> &keep);
bool imageResourceExists(std::string_view path); // in an archive or as a loose file
std::string imageLayerBasePath(std::string_view file, std::string_view baseName);

// Finishes an operation begun with imageTarget.
void imageCommitTarget(Image **holder, Image *target);
