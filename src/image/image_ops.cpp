// Image operations on one image or into a holder: colour effects, blur, mosaic, flips,
// clipping, trimming, erasing, colour replacement, transparency cleaning, comparison, and the
// sprite effect chain. Resizing and rotation live in image_resize.cpp, composition in
// image_compose.cpp.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sched.h>

#include "base/terminal.h"
#include "image/image_internal.h"

// Only the thread flag is read in this code, by imageWorkerCount.
ImageSettings g_imageSettings;

namespace {

// Filled once by imageProcessorCount and zero until then.
int32_t s_processors = 0;
// A positive value forces the worker count; zero or below falls back to the settings.
int32_t s_workerOverride = 0;
std::once_flag s_processorsOnce;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Saturates to 0..255; every computed channel value passes through it.
inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Applies a 256-entry table to B, G and R of every pixel; alpha is kept.
void applyTables(Image *img, const uint8_t *tb, const uint8_t *tg, const uint8_t *tr)
{
    uint32_t *px = img->pixels;
    for (int32_t i = 0; i < img->pixelCount; ++i) {
        uint32_t v = px[i];
        // tr is indexed by bits 16-23, tg by 8-15 and tb by 0-7; the alpha byte is masked through.
        px[i] = (v & 0xFF000000u) | uint32_t(tr[(v >> 16) & 0xFF]) << 16 |
                uint32_t(tg[(v >> 8) & 0xFF]) << 8 | tb[v & 0xFF];
    }
}

} // namespace

// Prints "code: message" on its own line and flushes, so the text appears before whatever the
// caller writes next.
void imageOpFail(const char *code, const char *messageSjis)
{
    std::string line = std::string(code) + ": " + messageSjis + "\n";
    terminalWrite(stdout, line);
    std::fflush(stdout);
}

// Frees the holder's image and installs result. When both are the same image nothing is freed,
// which is how a target reused in place survives the commit.
void imageReplaceHolder(Image **holder, Image *result)
{
    if (*holder == result)
        return;
    freeImage(holder);
    *holder = result;
}

// Gives the image an operation writes into: the holder's image when it has the requested size and
// is not the source being read, otherwise a new one. Writing into the source would overwrite
// pixels still to be read. A reused target keeps its old pixels and other fields, so callers
// overwrite what they need. On allocation failure the message is printed, null is returned and the
// holder is untouched.
Image *imageTarget(Image **holder, const Image *source, int32_t w, int32_t h, int32_t bpp,
                   const char *code)
{
    Image *current = *holder;
    if (current && current != source && current->width == w && current->height == h) {
        current->bpp = bpp;
        return current;
    }
    Image *fresh = createImage(w, h, bpp);
    if (!fresh)
        imageOpFail(code, imagemsg::kNoMemory);
    return fresh;
}

void imageCommitTarget(Image **holder, Image *target) { imageReplaceHolder(holder, target); }

int32_t imageProcessorCount()
{
    // sched_getaffinity counts the CPUs this process may run on; if the call fails, one is
    // assumed.
    std::call_once(s_processorsOnce, [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        s_processors = n < 1 ? 1 : n;
    });
    return s_processors;
}

void imageSetWorkerCount(int32_t count) { s_workerOverride = count; }

// An explicit override wins. Otherwise the thread setting chooses between all available processors
// and a single worker.
int32_t imageWorkerCount()
{
    if (s_workerOverride > 0)
        return s_workerOverride;
    return g_imageSettings.thread ? imageProcessorCount() : 1;
}

// Fills the processor count early, so the first parallel operation does not have to.
void imageInit()
{
    (void)imageProcessorCount();
    // The composition tables (1.7 MB) are built by the first composition that needs them, so
    // games that never compose do not pay for them at start-up.
}

int negaposiImage(Image *image)
{
    if (!image) {
        imageOpFail("-REV", imagemsg::kNoImage);
        return 0;
    }
    // XOR with 0x00FFFFFF turns each of B, G and R into 255 minus itself and leaves alpha alone.
    // Example: 0xFF102030 becomes 0xFFEFDFCF.
    for (int32_t i = 0; i < image->pixelCount; ++i)
        image->pixels[i] ^= 0x00FFFFFFu;
    return 1;
}

int grayscalImage(Image *image)
{
    if (!image) {
        imageOpFail("-GRY", imagemsg::kNoImage);
        return 0;
    }
    for (int32_t i = 0; i < image->pixelCount; ++i) {
        uint32_t v = image->pixels[i];
        // Multiplying the grey level by 0x010101 copies it into all three colour bytes.
        image->pixels[i] = (v & 0xFF000000u) | imageGreyLevel(v) * 0x010101u;
    }
    return 1;
}

int bcImage(Image *image, int32_t brightness, int32_t contrast)
{
    if (!image) {
        imageOpFail("-BC", imagemsg::kNoImage);
        return 0;
    }
    uint8_t t[256];
    // Contrast scales the distance from 128 by (100 + contrast) / 100, truncated toward zero, and
    // brightness then shifts the result. Example: contrast 100 with brightness 0 maps 192 to 256,
    // clamped to 255, and 64 to 0, while 128 stays put.
    for (int v = 0; v < 256; ++v)
        t[v] = clampByte(int((100.0 + contrast) / 100.0 * (v - 128)) + brightness + 128);
    applyTables(image, t, t, t);
    return 1;
}

int colorImage(Image *image, int32_t r, int32_t g, int32_t b)
{
    if (!image) {
        imageOpFail("-RGB", imagemsg::kNoImage);
        return 0;
    }
    // Exponent 0.5^(value / 100); the curve is rounded to the nearest level so that 0 is the
    // identity and 100 maps 64 to 128.
    uint8_t t[3][256];
    // Ordered B, G, R to match applyTables' parameters.
    const int32_t values[3] = {b, g, r};
    for (int c = 0; c < 3; ++c) {
        double e = std::pow(0.5, values[c] / 100.0);
        for (int v = 0; v < 256; ++v)
            t[c][v] =
                values[c] == 0 ? uint8_t(v) : clampByte(int(255.0 * std::pow(v / 255.0, e) + 0.5));
    }
    applyTables(image, t[0], t[1], t[2]);
    return 1;
}

namespace {

// Integer HSL in which the first stored byte (B) takes the role of the 0-degree component.
uint32_t hslPixel(uint32_t v, int32_t hue, int32_t k, int32_t m)
{
    // p holds B, G and R. Saturation s runs 0..256, hue h is in degrees, and lightness l is the
    // midpoint of max and min.
    int p[3] = {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    const int mx = std::max({p[0], p[1], p[2]});
    const int mn = std::min({p[0], p[1], p[2]});
    // Grey pixels have no hue and keep their channels; only the lightness step below changes them.
    if (mx != mn) {
        const int diff = mx - mn;
        const int l = (mx + mn) / 2;
        int s = mx + mn < 256 ? diff * 256 / (mx + mn) : diff * 256 / (510 - mx - mn);
        int h;
        if (mx == p[0])
            h = 60 * (p[1] - p[2]) / diff;
        else if (mx == p[1])
            h = 120 + 60 * (p[2] - p[0]) / diff;
        else
            h = 240 + 60 * (p[0] - p[1]) / diff;
        // Negative k scales s by (256 + k) / 256, while positive k moves s toward 256 by the
        // fraction k / 256. Example with s = 100: k = 128 gives 178, and k = -128 gives 50.
        s += (k < 1 ? s : 256 - s) * k / 256;
        s = std::clamp(s, 0, 256);
        // Subtracting hue rotates the colour. The double modulo keeps the result in 0..359 even
        // when h or hue is negative.
        h = ((h - hue) % 360 + 360) % 360;
        // q and lo are the highest and lowest channel values for the new saturation at lightness
        // l.
        const int q = l < 128 ? l * (256 + s) / 256 : l + s * 255 / 256 - l * s / 256;
        const int lo = 2 * l - q;
        // A trapezoid over the hue circle: it rises from lo to q over 0-60 degrees, stays at q to
        // 180, falls back to lo by 240 and stays there. The three channels sample it 120 degrees
        // apart.
        auto component = [&](int t) {
            t = (t % 360 + 360) % 360;
            if (t < 60)
                return lo + (q - lo) * t / 60;
            if (t < 180)
                return q;
            if (t < 240)
                return lo + (q - lo) * (240 - t) / 60;
            return lo;
        };
        p[0] = clampByte(component(h + 120));
        p[1] = clampByte(component(h));
        p[2] = clampByte(component(h - 120));
    }
    // Negative m scales toward black, and positive m starts at m and scales the rest. Example m =
    // 127: 0 becomes 127 and 255 becomes 127 + 255*128/256 = 254. With m zero each channel becomes
    // x*255/256, so 255 becomes 254.
    for (int &x : p) {
        if (m < 0)
            x = x * (255 + m) / 256;
        else if (m > 0)
            x = m + x * (255 - m) / 256;
        else
            x = x * 255 / 256;
        x = clampByte(x);
    }
    return (v & 0xFF000000u) | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

} // namespace

int colImage(Image *image, uint32_t colour, int32_t mode, int32_t amount)
{
    if (!image) {
        imageOpFail("-COL", imagemsg::kNoImage);
        return 0;
    }
    if (mode < 0 || mode > 2) {
        imageOpFail("-COL", imagemsg::kBadColourMode);
        return 0;
    }
    // amount is the blend weight out of 255; 0 leaves the image as it is.
    const int p = std::clamp(amount, 0, 255);
    if (p == 0)
        return 1;
    // target[c][v]: the recoloured channel c for the channel value v (modes 0 and 2) or for the
    // grey level v (mode 1); mix[c][v]: that blended over the original value v.
    uint8_t target[3][256];
    for (int c = 0; c < 3; ++c) {
        // The bytes of colour are taken in B, G, R order, matching c.
        const int tint = int((colour >> (8 * c)) & 0xFF);
        for (int v = 0; v < 256; ++v)
            target[c][v] = uint8_t(mode == 2 ? tint : (v * tint + 127) / 255);
    }
    // Rounded weighted mean. With p = 128, original 200 and result 100: (200*127 + 100*128 + 127)
    // / 255 = 150.
    auto blend = [p](int original, int result) {
        return uint32_t((original * (255 - p) + result * p + 127) / 255);
    };
    // Modes 0 and 2 depend only on each channel's own value, so they fold into per-channel tables.
    // Mode 1 needs the pixel's grey level and goes pixel by pixel.
    if (mode != 1) {
        uint8_t mix[3][256];
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                mix[c][v] = uint8_t(blend(v, target[c][v]));
        applyTables(image, mix[0], mix[1], mix[2]);
        return 1;
    }
    for (int32_t i = 0; i < image->pixelCount; ++i) {
        const uint32_t v = image->pixels[i];
        const uint8_t g = imageGreyLevel(v);
        uint32_t out = v & 0xFF000000u;
        for (int c = 0; c < 3; ++c)
            out |= blend(int((v >> (8 * c)) & 0xFF), target[c][g]) << (8 * c);
        image->pixels[i] = out;
    }
    return 1;
}

int hslImage(Image *image, int32_t hue, int32_t saturation, int32_t lightness)
{
    if (!image) {
        imageOpFail("-HLB", imagemsg::kNoImage);
        return 0;
    }
    // Saturation percent becomes 1/256 units and lightness percent becomes 1/255 units: 50 gives k
    // = 128 and m = 127.
    const int32_t k = saturation * 256 / 100;
    const int32_t m = std::clamp(lightness * 255 / 100, -255, 255);
    for (int32_t i = 0; i < image->pixelCount; ++i)
        image->pixels[i] = hslPixel(image->pixels[i], hue, k, m);
    return 1;
}

namespace {

// Exact box average with rounding to nearest: horizontal window sums, then vertical sums of
// those, divided by the number of pixels in the clipped window. Acc holds a window's sum.
template <typename Acc> bool blurWith(Image *img, int32_t rx, int32_t ry)
{
    const int32_t w = img->width, h = img->height;
    // Four accumulators per pixel, so alpha is blurred along with B, G and R.
    const size_t count = size_t(img->pixelCount) * 4;
    std::unique_ptr<Acc[], FreeDeleter> rowSums(
        static_cast<Acc *>(std::malloc(count * sizeof(Acc))));
    std::unique_ptr<uint32_t[], FreeDeleter> spanX(
        static_cast<uint32_t *>(std::malloc(size_t(w) * sizeof(uint32_t))));
    if (!rowSums || !spanX)
        return false;
    // spanX[x] counts the columns in the clipped horizontal window. Example w = 5, rx = 1: 2 at x
    // = 0, 3 inside, 2 at x = 4.
    for (int32_t x = 0; x < w; ++x)
        spanX[x] = uint32_t(std::min(w - 1, x + rx) - std::max(0, x - rx) + 1);
    const int64_t work = int64_t(img->pixelCount);
    // Rows are independent here, so workers split them. Each sum starts as columns 0..rx and
    // slides: after storing x, it adds column x+rx+1 and drops column x-rx.
    imageParallelRows(h, work, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const uint32_t *src = img->pixels + size_t(y) * size_t(w);
            Acc *out = rowSums.get() + size_t(y) * size_t(w) * 4;
            Acc sum[4] = {0, 0, 0, 0};
            for (int32_t x = 0; x <= std::min(rx, w - 1); ++x)
                for (int c = 0; c < 4; ++c)
                    sum[c] += (src[x] >> (8 * c)) & 0xFF;
            for (int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = sum[c];
                const int32_t add = x + rx + 1, drop = x - rx;
                for (int c = 0; c < 4; ++c) {
                    if (add < w)
                        sum[c] += (src[add] >> (8 * c)) & 0xFF;
                    if (drop >= 0)
                        sum[c] -= (src[drop] >> (8 * c)) & 0xFF;
                }
            }
        }
    });
    // This pass starts only after every row sum exists, since a band's window reaches rows outside
    // it. Writing into img->pixels in place works because it reads only rowSums.
    std::atomic<bool> ok{true};
    imageParallelRows(h, work, [&](int32_t from, int32_t to) {
        // Each band keeps its own column accumulator. If one cannot be allocated, the call reports
        // false, although other bands may already have written their rows.
        std::unique_ptr<Acc[], FreeDeleter> col(
            static_cast<Acc *>(std::calloc(size_t(w) * 4, sizeof(Acc))));
        if (!col) {
            ok = false;
            return;
        }
        auto addRow = [&](int32_t y, bool subtract) {
            const Acc *r = rowSums.get() + size_t(y) * size_t(w) * 4;
            for (size_t i = 0; i < size_t(w) * 4; ++i)
                col[i] = subtract ? col[i] - r[i] : col[i] + r[i];
        };
        // Seeds the accumulator with the window of the band's first row: rows from-ry to from+ry,
        // clipped to the image.
        for (int32_t y = std::max(0, from - ry); y <= std::min(h - 1, from + ry); ++y)
            addRow(y, false);
        for (int32_t y = from; y < to; ++y) {
            const uint32_t spanY = uint32_t(std::min(h - 1, y + ry) - std::max(0, y - ry) + 1);
            uint32_t *dst = img->pixels + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                // n counts the pixels in the clipped window, and adding n/2 rounds to the nearest
                // value.
                const Acc n = Acc(spanX[x]) * spanY;
                uint32_t v = 0;
                for (int c = 0; c < 4; ++c)
                    v |= uint32_t((col[4 * x + c] + n / 2) / n) << (8 * c);
                dst[x] = v;
            }
            // Slides the window to the next row by adding the row that enters at the bottom and
            // removing the one that leaves at the top. A row is removed only after it was added,
            // so unsigned sums never wrap.
            if (y + ry + 1 < h)
                addRow(y + ry + 1, false);
            if (y - ry >= 0)
                addRow(y - ry, true);
        }
    });
    return ok;
}

} // namespace

int blurImage(Image *image, int32_t radiusX, int32_t radiusY)
{
    if (!image) {
        imageOpFail("-BLR", imagemsg::kNoImage);
        return 0;
    }
    // Radii are capped so the window never exceeds the image. 0 on both axes leaves the image
    // unchanged.
    const int32_t rx = std::clamp(radiusX, 0, image->width - 1);
    const int32_t ry = std::clamp(radiusY, 0, image->height - 1);
    if (rx == 0 && ry == 0)
        return 1;
    // A window sum is at most 255 times its pixel count, and 32-bit accumulators are used while
    // that fits. Example rx = ry = 100: 201*201*255 = 10,302,255.
    const uint64_t window = uint64_t(2 * rx + 1) * uint64_t(2 * ry + 1);
    const bool ok = window * 255 <= UINT32_MAX ? blurWith<uint32_t>(image, rx, ry)
                                               : blurWith<uint64_t>(image, rx, ry);
    if (!ok) {
        imageOpFail("-BLR", imagemsg::kNoMemory);
        return 0;
    }
    return 1;
}

int mosaicImage(Image *image, int32_t cellWidth, int32_t cellHeight)
{
    if (!image) {
        imageOpFail("-BLR", imagemsg::kNoImage);
        return 0;
    }
    if (cellWidth <= 0 || cellHeight <= 0)
        return 1;
    // Cells tile from the top-left corner, and those cut by the right or bottom edge are averaged
    // over their actual size. Each channel, alpha included, gets the rounded mean.
    const int32_t w = image->width, h = image->height;
    for (int32_t y0 = 0; y0 < h; y0 += cellHeight)
        for (int32_t x0 = 0; x0 < w; x0 += cellWidth) {
            const int32_t y1 = std::min(h, y0 + cellHeight), x1 = std::min(w, x0 + cellWidth);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] +=
                            (image->pixels[size_t(y) * size_t(w) + size_t(x)] >> (8 * c)) & 0xFF;
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
            for (int32_t y = y0; y < y1; ++y)
                std::fill(image->pixels + size_t(y) * size_t(w) + x0,
                          image->pixels + size_t(y) * size_t(w) + x1, v);
        }
    return 1;
}

namespace {

int flip(Image **holder, const Image *source, bool horizontal)
{
    if (!holder || !source) {
        imageOpFail("-ROT", imagemsg::kNoImage);
        return 0;
    }
    const int32_t w = source->width, h = source->height;
    Image *out = imageTarget(holder, source, w, h, source->bpp, "-ROT");
    if (!out)
        return 0;
    // Copies every Image member laid out before width from the source, so a reused target takes
    // the source's values there.
    std::memcpy(out, source, offsetof(Image, width));
    for (int32_t y = 0; y < h; ++y) {
        // A horizontal flip reverses row y; a vertical flip copies row h-1-y whole.
        const uint32_t *src = source->pixels + size_t(horizontal ? y : h - 1 - y) * size_t(w);
        uint32_t *dst = out->pixels + size_t(y) * size_t(w);
        if (horizontal)
            std::reverse_copy(src, src + w, dst);
        else
            std::memcpy(dst, src, size_t(w) * 4);
    }
    imageCommitTarget(holder, out);
    return 1;
}

} // namespace

int flipHorizontalImage(Image **holder, const Image *source) { return flip(holder, source, true); }
int flipVerticalImage(Image **holder, const Image *source) { return flip(holder, source, false); }
// These variants flip the holder's own image. The holder always gets a new image, since
// imageTarget never reuses the source, and the old one is freed on commit.
int flipHorizontalImage2(Image **holder) { return holder ? flip(holder, *holder, true) : 0; }
int flipVerticalImage2(Image **holder) { return holder ? flip(holder, *holder, false) : 0; }

namespace {

int clip(Image **holder, const Image *source, int32_t x, int32_t y, int32_t w, int32_t h,
         int32_t mode)
{
    if (!holder || !source) {
        imageOpFail("-CUT", imagemsg::kNoImage);
        return 0;
    }
    // A width or height of zero or less means the source's full extent.
    if (w <= 0)
        w = source->width;
    if (h <= 0)
        h = source->height;
    // A window fully inside keeps the source depth. If any part lies outside, the target is 32-bit
    // and zeroed first, so that part is transparent.
    const bool inside =
        x >= 0 && y >= 0 && int64_t(x) + w <= source->width && int64_t(y) + h <= source->height;
    Image *out = imageTarget(holder, source, w, h, inside ? source->bpp : 32, "-CUT");
    if (!out)
        return 0;
    if (!inside)
        std::memset(out->pixels, 0, size_t(out->pixelCount) * 4);
    // Only the overlap is copied, at offset (x0 - x, row - y) in the target. Example: a 100x100
    // source with x = -10 and w = 50 puts source columns 0..39 at target columns 10..49.
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(source->width, int64_t(x) + w);
    const int64_t y1 = std::min<int64_t>(source->height, int64_t(y) + h);
    for (int64_t row = y0; row < y1 && x0 < x1; ++row)
        std::memcpy(out->pixels + size_t(row - y) * size_t(w) + size_t(x0 - x),
                    source->pixels + size_t(row) * size_t(source->width) + size_t(x0),
                    size_t(x1 - x0) * 4);
    // The result is a new layer: its name is cleared, its position is the requested corner and its
    // mode comes from the caller.
    out->name[0] = 0;
    out->left = x;
    out->top = y;
    out->mode = mode;
    imageCommitTarget(holder, out);
    return 1;
}

} // namespace

int clippingImage(Image **holder, const Image *source, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return clip(holder, source, x, y, w, h, 0);
}

int clippingImage2(Image **holder, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!holder || !*holder) {
        imageOpFail("-CUT", imagemsg::kNoImage);
        return 0;
    }
    // Keeps the holder's mode, whereas clippingImage resets it to 0.
    return clip(holder, *holder, x, y, w, h, (*holder)->mode);
}

namespace {

// Rounds the span [start, start + size) out to multiples of unit.
void alignSpan(int32_t &start, int32_t &size, int32_t unit)
{
    // Floors start to a multiple of unit, negatives included through the double modulo, and rounds
    // the end up. Example start 5, size 6, unit 4: start 4 and size 8, covering 4..11.
    const int32_t end = start + size;
    start -= ((start % unit) + unit) % unit;
    size = (end - start + unit - 1) / unit * unit;
}

int trim(Image **holder, const Image *source, int32_t sides, int32_t symmetry, int32_t alignment,
         bool keepMode)
{
    if (!holder || !source) {
        imageOpFail("-TRM", imagemsg::kNoImage);
        return 0;
    }
    const int32_t w = source->width, h = source->height;
    // Bounding box of pixels with nonzero alpha; bottom stays -1 when there are none.
    int32_t top = h, bottom = -1, left = w, right = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (source->pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0)
        top = bottom = left = right = 0; // nothing visible: one pixel
    // sides bits are 1 top, 2 bottom, 4 left and 8 right; an unset bit keeps that margin at zero.
    int32_t mTop = (sides & 1) ? top : 0, mBottom = (sides & 2) ? h - 1 - bottom : 0;
    int32_t mLeft = (sides & 4) ? left : 0, mRight = (sides & 8) ? w - 1 - right : 0;
    // Symmetry bit 1 (vertical) or 2 (horizontal) trims both opposite margins by the smaller one,
    // and only when both sides are selected. Example: left margin 3 and right margin 4 become 3
    // and 3.
    if ((symmetry & 1) && (sides & 3) == 3)
        mTop = mBottom = std::min(mTop, mBottom);
    if ((symmetry & 2) && (sides & 12) == 12)
        mLeft = mRight = std::min(mLeft, mRight);
    int32_t x = mLeft, y = mTop;
    int32_t cw = std::max(1, w - mLeft - mRight), ch = std::max(1, h - mTop - mBottom);
    // Alignment 1 aligns to 2 and larger values align to 4. The aligned window can extend past the
    // image, and clip fills that part with transparent pixels.
    if (alignment > 0) {
        const int32_t unit = alignment == 1 ? 2 : 4;
        alignSpan(x, cw, unit);
        alignSpan(y, ch, unit);
    }
    return clip(holder, source, x, y, cw, ch, keepMode ? source->mode : 0);
}

} // namespace

int trimmingImage(Image **holder, const Image *source, int32_t sides, int32_t symmetry,
                  int32_t alignment)
{
    return trim(holder, source, sides, symmetry, alignment, false);
}

int trimmingImage2(Image **holder, int32_t sides, int32_t symmetry, int32_t alignment)
{
    if (!holder || !*holder) {
        imageOpFail("-TRM", imagemsg::kNoImage);
        return 0;
    }
    return trim(holder, *holder, sides, symmetry, alignment, true);
}

int eraseImage(Image *image, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!image) {
        imageOpFail("-ERS", imagemsg::kNoImage);
        return 0;
    }
    if (w <= 0)
        w = image->width;
    if (h <= 0)
        h = image->height;
    // Clipped to the image. A rectangle with no overlap changes nothing and leaves bpp as it was.
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(image->width, int64_t(x) + w);
    const int64_t y1 = std::min<int64_t>(image->height, int64_t(y) + h);
    for (int64_t row = y0; row < y1 && x0 < x1; ++row)
        std::memset(image->pixels + size_t(row) * size_t(image->width) + size_t(x0), 0,
                    size_t(x1 - x0) * 4);
    if (x0 < x1 && y0 < y1)
        image->bpp = 32;
    return 1;
}

int color2colorImage(Image *image, uint32_t from, uint32_t to, int32_t kind)
{
    if (!image) {
        imageOpFail("-C2C", imagemsg::kNoImage);
        return 0;
    }
    // Kind 1 takes the colour to replace from the top-left pixel and kind 2 from the top-right;
    // otherwise from is used as given. Matching compares all 32 bits, alpha included.
    if (kind == 1)
        from = image->pixels[0];
    else if (kind == 2)
        from = image->pixels[image->width - 1];
    for (int32_t i = 0; i < image->pixelCount; ++i)
        if (image->pixels[i] == from)
            image->pixels[i] = to;
    // A replacement colour with a nonzero alpha byte marks the image 32-bit.
    if (to > 0xFFFFFFu)
        image->bpp = 32;
    return 1;
}

int DurtyTransparency(Image *image, int32_t rounds)
{
    if (!image) {
        imageOpFail("-DTP", imagemsg::kNoImage);
        return 0;
    }
    uint32_t *px = image->pixels;
    const int32_t n = image->pixelCount;
    // An all-opaque 32-bit image is only marked 24-bit, and nothing else changes.
    if (image->bpp == 32 && std::all_of(px, px + n, [](uint32_t v) { return v >> 24 == 255; })) {
        image->bpp = 24;
        return 1;
    }
    // Fully transparent pixels become 0, which clears any colour they carried.
    for (int32_t i = 0; i < n; ++i)
        if ((px[i] >> 24) == 0)
            px[i] = 0;
    if (rounds == 0)
        return 1;
    std::unique_ptr<uint8_t[], FreeDeleter> known(static_cast<uint8_t *>(std::malloc(size_t(n))));
    std::unique_ptr<uint8_t[], FreeDeleter> next(static_cast<uint8_t *>(std::malloc(size_t(n))));
    if (!known || !next) {
        imageOpFail("-DTP", imagemsg::kNoMemory);
        return 0;
    }
    // known marks pixels with some alpha; only their colours spread.
    for (int32_t i = 0; i < n; ++i)
        known[i] = (px[i] >> 24) != 0;
    const int32_t w = image->width, h = image->height;
    // A negative count gives the same number of rounds as its magnitude.
    const int64_t times = rounds < 0 ? -int64_t(rounds) : rounds;
    for (int64_t r = 0; r < times; ++r) {
        // Each round reads known and writes next, so colour advances one pixel per round. After
        // three rounds, pixels up to three steps from an opaque one are filled, and filled pixels
        // keep alpha 0.
        std::memcpy(next.get(), known.get(), size_t(n));
        bool changed = false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t i = y * w + x;
                if (known[i])
                    continue;
                // Neighbours in the order up, left, right, down; the first coloured one wins.
                const int32_t candidates[4] = {y > 0 ? i - w : -1, x > 0 ? i - 1 : -1,
                                               x + 1 < w ? i + 1 : -1, y + 1 < h ? i + w : -1};
                for (int32_t c : candidates)
                    if (c >= 0 && known[c]) {
                        px[i] = px[c] & 0x00FFFFFFu;
                        next[i] = 1;
                        changed = true;
                        break;
                    }
            }
        std::swap(known, next);
        // Stops early once a round fills nothing.
        if (!changed)
            break;
    }
    return 1;
}

int differenceImage(Image **holder, const Image *image, int32_t mode, int32_t alignment)
{
    if (!holder || !*holder || !image) {
        imageOpFail("-DIF", imagemsg::kNoImage);
        return 0;
    }
    const Image *before = *holder;
    if (before->width != image->width || before->height != image->height) {
        imageOpFail("-DIF", imagemsg::kSizesDiffer + 6);
        return 0;
    }
    const int32_t w = image->width, h = image->height;
    // Bounding box of pixels whose 32-bit values differ.
    int32_t top = h, bottom = -1, left = w, right = -1;
    int64_t changed = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (before->pixels[i] != image->pixels[i]) {
                ++changed;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    if (changed == 0) {
        imageOpFail("-SP3", imagemsg::kSameImage + 6);
        return 0;
    }
    int32_t x = left, y = top, cw = right - left + 1, ch = bottom - top + 1;
    // Here alignment is the unit itself, unlike in trimming.
    if (alignment > 1) {
        alignSpan(x, cw, alignment);
        alignSpan(y, ch, alignment);
    }
    // Prints the number of changed pixels, the image's pixel count and the area of the box.
    char line[96];
    std::snprintf(line, sizeof line, "%lld, d%d, s%lld\n", static_cast<long long>(changed),
                  before->pixelCount, static_cast<long long>(int64_t(cw) * ch));
    terminalWrite(stdout, line);
    // Cuts the box out of the new image into the holder, replacing the old image. When the box has
    // the image's size, imageTarget reuses the old image as the target, since it is not the
    // source.
    if (!clip(holder, image, x, y, cw, ch, mode))
        return 0;
    return 1;
}

// Effects run in a fixed order: negative, grey, flip, brightness/contrast, colour, HSL, blur,
// mosaic. A failing step does not stop later ones, and the result is false if any step failed.
bool imageApplySpriteEffects(Image **holder, const SpriteEffects &e)
{
    bool ok = true;
    if (e.negative)
        ok = negaposiImage(*holder) && ok;
    if (e.grey)
        ok = grayscalImage(*holder) && ok;
    if (e.flip == 1)
        ok = flipHorizontalImage2(holder) && ok;
    else if (e.flip == 2)
        ok = flipVerticalImage2(holder) && ok;
    else if (e.flip == 3)
        ok = rotateImage2(holder, 180.0, 0.0, 0) && ok;
    // Packed fields are read by truncating to signed integers: brightness from the high byte,
    // contrast from the low byte. Example 0x0AF6: brightness 10, contrast -10.
    if (e.brightnessContrast)
        ok =
            bcImage(*holder, int8_t(e.brightnessContrast >> 8), int8_t(e.brightnessContrast)) && ok;
    // Red comes from bits 16-23, green from 8-15 and blue from 0-7, each signed.
    if (e.colour)
        ok = colorImage(*holder, int8_t(e.colour >> 16), int8_t(e.colour >> 8), int8_t(e.colour)) &&
             ok;
    // Hue comes from the upper 16 bits, and saturation and lightness from the next two bytes.
    if (e.hsl)
        ok = hslImage(*holder, int16_t(e.hsl >> 16), int8_t(e.hsl >> 8), int8_t(e.hsl)) && ok;
    // Horizontal radius or cell width sits in the upper 16 bits, vertical in the lower 16.
    if (e.blur)
        ok = blurImage(*holder, int32_t(uint32_t(e.blur) >> 16), e.blur & 0xFFFF) && ok;
    if (e.mosaic)
        ok = mosaicImage(*holder, int32_t(uint32_t(e.mosaic) >> 16), e.mosaic & 0xFFFF) && ok;
    return ok;
}
