/*
 * Builds repeatable test pictures, compares images pixel by pixel, and reads and writes PNG and
 * PNM bytes without going through the module's own codecs. ImagePtr owns each Image handed back by
 * createImage, loadImage or copyImage and passes it to freeImage when it goes out of scope, so
 * helpers return it by move. Every helper uses one pixel layout: B in the low byte, then G, then
 * R, and A in the top byte. ScratchDir names its folder after the running gtest test, so it must
 * be created inside a test body.
 */
#pragma once
// Test helpers of the image module: picture generators, an independent minimal PNG writer
// (zlib only), a scratch folder and external tools (cjpeg, djpeg, ImageMagick).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "image/image.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// Move-only owner of one Image. Copying is deleted so two owners can never free the same pointer,
// and a moved-from owner is left holding null.
struct ImagePtr {
    Image *p = nullptr;
    ImagePtr() = default;
    explicit ImagePtr(Image *image) : p(image) {}
    ImagePtr(const ImagePtr &) = delete;
    ImagePtr &operator=(const ImagePtr &) = delete;
    ImagePtr(ImagePtr &&o) noexcept : p(o.p) { o.p = nullptr; }
    ImagePtr &operator=(ImagePtr &&o) noexcept
    {
        // Swapping hands the old image to o, and o's destructor then frees it, so nothing is freed
        // here.
        std::swap(p, o.p);
        return *this;
    }
    ~ImagePtr() { freeImage(&p); }
    Image *operator->() const { return p; }
    Image *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    // Row-major lookup in size_t arithmetic, so y * width cannot overflow int. There is no bounds
    // check, so x must be below width and y below height. Example: on a 3-wide image, at(1, 1)
    // reads pixels[4].
    uint32_t at(int x, int y) const { return p->pixels[size_t(y) * size_t(p->width) + size_t(x)]; }
};

// Scrambles x with three xor-shifts and two odd multiplications. Each step is a bijection on 32
// bits, so distinct inputs stay distinct while neighbouring inputs give unrelated outputs.
inline uint32_t hashMix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Picture kinds that stress different coder paths: pure noise (large residuals, escapes),
// smooth gradients with a little noise (small residuals), flat areas with hard edges (long
// zero runs, long LZSS matches) and a photo-like mix.
enum class Pattern { Noise, Gradient, Flat, Mixed };

// The output depends only on the arguments, so two calls with the same seed give identical pixels.
// With alpha the image is created at 32 bits, otherwise at 24.
inline ImagePtr makePicture(int w, int h, Pattern pattern, bool alpha, uint32_t seed = 1)
{
    ImagePtr img(createImage(w, h, alpha ? 32 : 24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // This position hash, mixed with seed, is the noise source for every pattern.
            // Different seeds give different pictures of the same kind.
            uint32_t n = hashMix(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed);
            uint32_t b, g, r, a;
            switch (pattern) {
            case Pattern::Noise:
                b = n & 0xFF, g = (n >> 8) & 0xFF, r = (n >> 16) & 0xFF, a = n >> 24;
                break;
            case Pattern::Gradient:
                // Rises from 0 at x = 0 to 255 at the last column, and noise flips its low two
                // bits. The w > 1 guard avoids a division by zero on one-column images. Example: w
                // = 5, x = 2 gives 2 * 255 / 4 = 127 before the xor.
                b = uint32_t(x * 255 / (w > 1 ? w - 1 : 1)) ^ (n & 3);
                g = uint32_t(y * 255 / (h > 1 ? h - 1 : 1)) ^ ((n >> 2) & 3);
                r = uint32_t((x + y) * 127 / (w + h)) ^ ((n >> 4) & 1);
                // Alpha falls from 255 at x = 0 to just above 55 at the last column, because x *
                // 200 / w stays below 200.
                a = uint32_t(255 - (x * 200 / (w > 1 ? w : 1)));
                break;
            case Pattern::Flat: {
                // Cells are 5 pixels wide and 3 tall, and every third diagonal band is the opaque
                // inside colour; the rest is fully transparent. Example: x = 7, y = 4 gives (1 +
                // 1) % 3 = 2, which is outside.
                bool inside = (x / 5 + y / 3) % 3 == 0;
                b = inside ? 200 : 10, g = inside ? 30 : 10, r = inside ? 90 : 240;
                a = inside ? 255 : 0;
                break;
            }
            default: {
                double fx = double(x) / w, fy = double(y) / h;
                // Smooth ramps plus 0 to 7 of noise. The largest values reached are 235 for B, 217
                // for G and 220 for R, so the 8-bit masks below never cut them off.
                b = uint32_t(128 + 100 * fx * fy) + (n & 7);
                g = uint32_t(60 + 150 * fy) + ((n >> 3) & 7);
                r = (x / 16 + y / 16) % 2 ? 220 : uint32_t(40 + 180 * fx);
                // Roughly 10 pixels in 97 are made fully transparent, scattered by the quadratic.
                a = (x * x + y * y) % 97 < 10 ? 0 : 255;
                break;
            }
            }
            // Forces 24-bit pictures to be fully opaque whatever the pattern produced.
            if (!alpha)
                a = 255;
            // Each colour is masked to 8 bits before packing. a is not masked, but every path
            // above keeps it at 255 or below.
            img->pixels[size_t(y) * size_t(w) + size_t(x)] =
                (b & 0xFF) | (g & 0xFF) << 8 | (r & 0xFF) << 16 | a << 24;
        }
    return img;
}

// Number of pixels that differ after applying mask to both sides.
inline size_t countDiffs(const Image *a, const Image *b, uint32_t mask = 0xFFFFFFFFu)
{
    // Images of different sizes report SIZE_MAX differences, which never equals the small counts
    // the tests expect.
    if (a->width != b->width || a->height != b->height)
        return SIZE_MAX;
    size_t n = 0;
    // mask selects what counts. Example: 0xFF000000 compares only alpha, and 0xFFFFFF compares
    // only colour.
    for (int32_t i = 0; i < a->pixelCount; ++i)
        n += (a->pixels[i] & mask) != (b->pixels[i] & mask);
    return n;
}

// Returns the largest absolute difference in any of the four bytes, alpha included, over all
// pixels. Sizes are not compared, so b needs at least a's pixel count.
inline int maxChannelDiff(const Image *a, const Image *b)
{
    int worst = 0;
    for (int32_t i = 0; i < a->pixelCount; ++i)
        for (int k = 0; k < 32; k += 8) {
            int d = std::abs(int((a->pixels[i] >> k) & 0xFF) - int((b->pixels[i] >> k) & 0xFF));
            worst = d > worst ? d : worst;
        }
    return worst;
}

// Writes the most significant byte first, as PNG stores lengths and CRCs. Example: 0x01020304
// becomes 01 02 03 04.
inline void putBe32(Bytes &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// A minimal PNG writer of our own (filter 0 on every row, one IDAT): an encoder independent of
// libpng. rows holds the raw samples of each row, packed as the PNG format stores them.
struct PngSpec {
    uint32_t width = 0, height = 0;
    // In PNG terms, colour type 2 is RGB truecolour and 0 is greyscale. depth is the number of
    // bits per sample.
    uint8_t depth = 8, colourType = 2;
    std::vector<Bytes> rows;
    Bytes palette; // PLTE (RGB triples)
    Bytes trns;    // tRNS payload
    std::vector<std::pair<std::string, std::string>> texts;
};

// Writes the length, the four-byte type, the data and a CRC-32. start marks where the type begins,
// so the CRC covers type and data but not the length, as PNG requires.
inline void pngChunk(Bytes &out, const char *type, const Bytes &data)
{
    putBe32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    putBe32(out, uint32_t(crc));
}

inline Bytes writePng(const PngSpec &s)
{
    // The eight-byte PNG signature.
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    putBe32(ihdr, s.width);
    putBe32(ihdr, s.height);
    // Compression method, filter method and interlace method are all 0: deflate, adaptive
    // filtering, no interlace.
    ihdr.insert(ihdr.end(), {s.depth, s.colourType, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    // PLTE and tRNS are written only when set, and PLTE comes before tRNS. Both come before IDAT,
    // as the format requires.
    if (!s.palette.empty())
        pngChunk(out, "PLTE", s.palette);
    if (!s.trns.empty())
        pngChunk(out, "tRNS", s.trns);
    for (const auto &[key, value] : s.texts) {
        // The tEXt body is the keyword, one zero byte, then the text with no terminator.
        Bytes t(key.begin(), key.end());
        t.push_back(0);
        t.insert(t.end(), value.begin(), value.end());
        pngChunk(out, "tEXt", t);
    }
    Bytes raw;
    for (const Bytes &row : s.rows) {
        // Filter byte 0 (none) goes in front of each row's samples.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the worst-case output size. compress2 then lowers zsize to the bytes
    // actually written at zlib level 6, and the buffer is cut to that size.
    uLongf zsize = compressBound(uLong(raw.size()));
    Bytes z(zsize);
    compress2(z.data(), &zsize, raw.data(), uLong(raw.size()), 6);
    z.resize(zsize);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

// The tEXt chunks of a PNG file, read without libpng.
inline std::vector<std::pair<std::string, std::string>> pngTexts(const Bytes &file)
{
    std::vector<std::pair<std::string, std::string>> texts;
    // Starts after the eight-byte signature and steps chunk by chunk. Each chunk is 4 bytes of
    // length, 4 of type, the data and 4 of CRC, hence the 12 added to len.
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        uint32_t len = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                       uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        std::string type(file.begin() + long(pos) + 4, file.begin() + long(pos) + 8);
        if (type == "tEXt") {
            std::string body(file.begin() + long(pos) + 8, file.begin() + long(pos + 8 + len));
            size_t nul = body.find('\0');
            // The keyword is everything before the first zero byte and the text is everything
            // after it. With no zero byte, npos + 1 wraps to 0, so both strings become the whole
            // body.
            texts.emplace_back(body.substr(0, nul), body.substr(nul + 1));
        }
        pos += 12 + len;
    }
    return texts;
}

inline Bytes readFile(const std::string &path)
{
    Bytes data;
    // A file that cannot be opened gives an empty vector instead of a failure.
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

inline void writeFile(const std::string &path, const Bytes &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this void function when it fails, so the file stays unwritten while
    // the test records the failure.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A scratch folder under the build tree, one per test, removed afterwards.
class ScratchDir {
public:
    // The path includes the suite and test names, so each test gets its own folder. A folder left
    // over from an earlier run is removed before it is made again.
    ScratchDir()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string(TSZ_BINARY_DIR) + "/test-scratch/image-" + info->test_suite_name() +
                "-" + info->name();
        std::system(("rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'").c_str());
    }
    // Deletes the folder and everything the test wrote into it.
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a shell command; true when it exits with 0.
inline bool run(const std::string &command)
{
    // Output and errors are discarded, so only the exit status matters. A zero exit makes
    // std::system return 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Binary PPM (P6) or PGM (P5) of an image's colours or of its grey B lane.
inline Bytes toPnm(const Image *img, bool grey)
{
    // The header is the magic, width, height and maxval 255, each followed by whitespace, as
    // binary PNM requires.
    std::string head = (grey ? "P5\n" : "P6\n") + std::to_string(img->width) + " " +
                       std::to_string(img->height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    for (int32_t i = 0; i < img->pixelCount; ++i) {
        uint32_t v = img->pixels[i];
        if (grey) {
            // A grey image keeps only the low byte, which is the B channel.
            out.push_back(uint8_t(v));
        } else {
            // PPM stores samples as R, G, B, so the bytes are taken from bits 16, 8 and 0.
            out.push_back(uint8_t(v >> 16));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        }
    }
    return out;
}

// Reads a binary PPM/PGM into B,G,R,255 pixels (grey expanded).
inline ImagePtr fromPnm(const Bytes &data)
{
    size_t pos = 0;
    // Skips leading whitespace, then gathers bytes up to the next whitespace.
    auto token = [&]() {
        while (pos < data.size() && isspace(data[pos]))
            ++pos;
        std::string t;
        while (pos < data.size() && !isspace(data[pos]))
            t += char(data[pos++]);
        return t;
    };
    std::string magic = token();
    int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
    // The maxval token is read and ignored. Then exactly one whitespace byte is skipped so pos
    // lands on the first sample.
    token();
    ++pos;
    bool grey = magic == "P5";
    ImagePtr img(createImage(w, h, 24));
    // If createImage fails, the caller gets an empty ImagePtr.
    if (!img)
        return img;
    for (int32_t i = 0; i < img->pixelCount; ++i) {
        uint32_t r, g, b;
        if (grey) {
            // data.at throws std::out_of_range when sample data runs short, instead of reading
            // past the end.
            r = g = b = data.at(pos++);
        } else {
            r = data.at(pos), g = data.at(pos + 1), b = data.at(pos + 2);
            pos += 3;
        }
        img->pixels[i] = b | g << 8 | r << 16 | 0xFF000000u;
    }
    return img;
}

// A failed decode gives an empty ImagePtr, which tests check through operator bool.
inline ImagePtr load(const Bytes &data) { return ImagePtr(loadImage(data.data(), data.size())); }

} // namespace imgtest
