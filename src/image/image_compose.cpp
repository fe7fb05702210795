// Layer composition: copy modes, XOR, mask-to-alpha, and the blend modes whose per-channel
// function f(d, s) (d the base, s the overlay) is a 256 x 256 table built once.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "image/image_internal.h"

namespace {

// Valid modes are 0 to 28 except 3; the tables hold a slot for each mode but only 4 to 26 are
// filled, so the rows for copy and mask modes stay zero.
constexpr int32_t kModeCount = 29;

// Division by 255 as the blend formulas round it.
inline uint32_t div255(uint32_t x) { return ((x + 1) * 257) >> 16; }

// Blend function per mode (modes 4-26; 3 is not valid, 5 is a copy).
int blendFunction(int mode, int d, int s)
{
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // Overlay values above 127 divide by twice the distance to 255, others by twice s; the ends
    // 255 and 0 are returned directly so neither branch divides by zero. Example d=100, s=200:
    // 25500 / 110 = 231.
    auto vivid = [](int dd, int ss) {
        if (ss > 127)
            return ss == 255 ? 255 : std::min(255, dd * 255 / (2 * (255 - ss)));
        return ss == 0 ? 0 : std::max(0, (dd - 255) * 255 / (2 * ss) + 255);
    };
    switch (mode) {
    case 7:
    case 16:
        return std::min(d + s, 255);
    case 8:
        return std::max(d - s, 0);
    case 9:
        // div255 rounds like the blend formulas: 128*128 = 16384 gives 64, and 255*255 gives 255.
        return int(div255(uint32_t(d * s)));
    case 10:
        // s of 0 returns d unchanged instead of dividing by zero; d=100, s=200 gives 127.
        return s == 0 ? d : std::min(255, d * 255 / s);
    case 11:
        return d + s - int(div255(uint32_t(d * s)));
    case 12:
        return std::max(d, s);
    case 13:
        return std::min(d, s);
    case 14:
        return std::abs(d - s);
    case 15:
        return d + s - int(div255(uint32_t(2 * d * s)));
    case 17:
        if (s == 255)
            return 255;
        // s of 255 would divide by zero, so it is returned as 255 first.
        return std::min(255, d * 255 / (255 - s));
    case 18:
        return std::max(d + s - 255, 0);
    case 19:
        return s == 0 ? 0 : std::max(0, (d - 255) * 255 / s + 255);
    case 20:
    case 21: {
        // Mode 20 picks the branch from the base value, mode 21 from the overlay. Example mode 20,
        // d=200, s=100: 400 + 200 - 156 - 255 = 189.
        bool high = mode == 20 ? d > 127 : s > 127;
        int v = high ? 2 * d + 2 * s - int(div255(uint32_t(2 * d * s))) - 255
                     : int(div255(uint32_t(2 * d * s)));
        return clamp(v);
    }
    case 22: {
        // The exponent falls below 1 for s above 127 and rises toward 2 as s falls to 0; s=255
        // gives 0.5, so d=64 becomes 127.
        double e = s > 127 ? 127.5 / s : 2.0 - s / 127.5;
        return clamp(int(255.0 * std::pow(d / 255.0, e)));
    }
    case 23:
        return vivid(d, s);
    case 24:
        return clamp(d + 2 * s - 255);
    case 25:
        if (s > 127)
            return 2 * s - 255 < d ? d : 2 * s - 255;
        return d < 2 * s ? d : 2 * s;
    // Intentional: hard mix stores 1 or 0 as its table value, not 255 or 0.
    case 26:
        return vivid(d, s) >= 128 ? 1 : 0;
    default:
        return s; // 4, 6: normal
    }
}

struct BlendTables {
    // Each table is f[mode][d][s]; at 29 * 256 * 256 bytes the block is allocated on first use
    // rather than held statically.
    uint8_t f[kModeCount][256][256];
};
BlendTables *s_tables = nullptr;
std::once_flag s_tablesOnce;

// Null when memory ran out.
const BlendTables *tables()
{
    // call_once builds the tables once even when several worker threads arrive together; if calloc
    // fails the lambda still returns normally, so s_tables stays null for the rest of the run.
    std::call_once(s_tablesOnce, [] {
        s_tables = static_cast<BlendTables *>(std::calloc(1, sizeof(BlendTables)));
        if (!s_tables)
            return;
        for (int mode = 4; mode <= 26; ++mode)
            for (int d = 0; d < 256; ++d)
                for (int s = 0; s < 256; ++s)
                    s_tables->f[mode][d][s] = uint8_t(blendFunction(mode, d, s));
    });
    return s_tables;
}

const char *modeCode(int32_t mode)
{
    if (mode == 27 || mode == 28)
        return "-M2A";
    // Out-of-range modes never reach here; composeImpl reports them as -CMP.
    return mode <= 2 ? "-CMP" : "-BLD";
}

// One overlay pixel onto one base pixel with a blend table.
inline uint32_t blendPixel(const uint8_t (*f)[256], uint32_t dpx, uint32_t spx, uint32_t opacity)
{
    // Opacity 256 means full; below that it scales the overlay alpha, e.g. alpha 200 at opacity
    // 128 becomes 100.
    uint32_t as = spx >> 24;
    if (opacity < 256)
        as = as * opacity >> 8;
    if (as == 0)
        return dpx;
    uint32_t ad = dpx >> 24;
    // Over a fully transparent base the overlay colour is taken as it is, with no blend function
    // applied.
    if (ad == 0)
        return (spx & 0xFFFFFFu) | as << 24;
    uint32_t out = 0;
    if (ad == 255 && as == 255) {
        for (int k = 0; k < 24; k += 8)
            out |= uint32_t(f[(dpx >> k) & 0xFF][(spx >> k) & 0xFF]) << k;
        return out | 0xFF000000u;
    }
    if (ad == 255) {
        for (int k = 0; k < 24; k += 8) {
            uint32_t d = (dpx >> k) & 0xFF, s = (spx >> k) & 0xFF;
            // Opaque base: the blended value is mixed with the base by the overlay alpha, and the
            // result stays opaque.
            out |= div255(f[d][s] * as + d * (255 - as)) << k;
        }
        return out | 0xFF000000u;
    }
    if (as == 255) {
        for (int k = 0; k < 24; k += 8) {
            uint32_t d = (dpx >> k) & 0xFF, s = (spx >> k) & 0xFF;
            // Opaque overlay on a partly transparent base: the blended value is weighted by the
            // base alpha and the overlay colour takes the rest.
            out |= div255(f[d][s] * ad + s * (255 - ad)) << k;
        }
        return out | 0xFF000000u;
    }
    // Weights for blended, overlay-only and base-only coverage; as=128, ad=128 gives 16384, 16256
    // and 16256, and a result alpha of 256 - 64 = 192.
    const uint32_t wf = as * ad, ws = as * (255 - ad), wd = ad * (255 - as);
    const uint32_t total = wf + ws + wd;
    for (int k = 0; k < 24; k += 8) {
        uint32_t d = (dpx >> k) & 0xFF, s = (spx >> k) & 0xFF;
        out |= ((f[d][s] * wf + s * ws + d * wd + total / 2) / total) << k;
    }
    return out | (as + ad - div255(as * ad)) << 24;
}

// Composes the overlapping rectangle; base and overlay are known to overlap.
void composeRows(Image *base, const Image *overlay, int32_t mode, int32_t x, int32_t y,
                 uint32_t opacity)
{
    // The rectangle is clipped to the base. A 50-wide overlay at x=-10 on a 100-wide base gives
    // x0=0, x1=40 and w=40, with overlay reading starting at its column 10.
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
    const int32_t x1 = std::min(base->width, x + overlay->width);
    const int32_t y1 = std::min(base->height, y + overlay->height);
    const int32_t w = x1 - x0;
    // f stays null for the copy, XOR and mask modes; for blend modes composeImpl has already
    // checked that tables() is not null.
    const uint8_t(*f)[256] = mode >= 4 && mode <= 26 && mode != 5 ? tables()->f[mode] : nullptr;
    // Work counted in pixels decides whether the rows are split over the image workers.
    imageParallelRows(y1 - y0, int64_t(w) * (y1 - y0), [&](int32_t from, int32_t to) {
        for (int32_t row = y0 + from; row < y0 + to; ++row) {
            uint32_t *d = base->pixels + size_t(row) * size_t(base->width) + x0;
            const uint32_t *s =
                overlay->pixels + size_t(row - y) * size_t(overlay->width) + (x0 - x);
            switch (mode) {
            case 0:
                std::memcpy(d, s, size_t(w) * 4);
                break;
            case 1:
                for (int32_t i = 0; i < w; ++i)
                    if (s[i] >> 24)
                        d[i] = s[i];
                break;
            case 2:
                for (int32_t i = 0; i < w; ++i)
                    d[i] ^= s[i];
                break;
            case 5:
                for (int32_t i = 0; i < w; ++i) {
                    uint32_t a = s[i] >> 24;
                    if (opacity < 256)
                        a = a * opacity >> 8;
                    // Mode 5 replaces the base pixel with the overlay colour and the
                    // opacity-scaled alpha, with no mixing.
                    d[i] = (s[i] & 0xFFFFFFu) | a << 24;
                }
                break;
            case 27:
            case 28:
                for (int32_t i = 0; i < w; ++i) {
                    // The overlay's lowest byte becomes the base alpha, inverted for mode 28: 0x40
                    // gives alpha 0x40 or 0xBF, with the base colour kept.
                    uint32_t a = s[i] & 0xFF;
                    d[i] = (d[i] & 0xFFFFFFu) | (mode == 27 ? a : 255 - a) << 24;
                }
                break;
            default:
                for (int32_t i = 0; i < w; ++i)
                    d[i] = blendPixel(f, d[i], s[i], opacity);
                break;
            }
        }
    });
}

int composeImpl(Image **holder, const Image *overlay, int32_t mode, int32_t x, int32_t y,
                uint32_t opacity, bool enlarge, const char *codeOverride)
{
    // blendImage passes its own code, so every blend call reports as -BLD.
    const char *code = codeOverride                     ? codeOverride
                       : mode >= 0 && mode < kModeCount ? modeCode(mode)
                                                        : "-CMP";
    if (!holder || !*holder || !overlay || !overlay->pixels) {
        imageOpFail(code, imagemsg::kNoImageLoaded);
        return 0;
    }
    if (mode < 0 || mode >= kModeCount || mode == 3) {
        imageOpFail(code, imagemsg::kBadMode);
        return 0;
    }
    if (mode >= 4 && mode <= 26 && mode != 5 && !tables()) {
        imageOpFail(code, imagemsg::kNoMemory);
        return 0;
    }
    Image *base = *holder;
    const int64_t right = int64_t(x) + overlay->width, bottom = int64_t(y) + overlay->height;
    const bool fits = x >= 0 && y >= 0 && right <= base->width && bottom <= base->height;
    // The canvas grows to the union of both rectangles: base 100x100 with a 50x50 overlay at (-20,
    // 80) gives left=-20, top=0 and a 120x130 image, the old pixels at column 20 and the overlay
    // at (0, 80).
    if (enlarge && !fits) {
        const int64_t left = std::min<int64_t>(0, x), top = std::min<int64_t>(0, y);
        const int64_t w = std::max<int64_t>(base->width, right) - left;
        const int64_t h = std::max<int64_t>(base->height, bottom) - top;
        Image *grown =
            w <= INT32_MAX && h <= INT32_MAX ? createImage(int32_t(w), int32_t(h), 32) : nullptr;
        if (!grown) {
            imageOpFail(code, imagemsg::kNoMemory);
            return 0;
        }
        // The fields laid out before width come from the old image, while size and pixels stay
        // those of the new one.
        std::memcpy(grown, base, offsetof(Image, width));
        // Area not covered by the old image starts as transparent black.
        std::memset(grown->pixels, 0, size_t(grown->pixelCount) * 4);
        for (int32_t row = 0; row < base->height; ++row)
            std::memcpy(grown->pixels + size_t(row - top) * size_t(w) + size_t(-left),
                        base->pixels + size_t(row) * size_t(base->width), size_t(base->width) * 4);
        imageReplaceHolder(holder, grown);
        base = grown;
        x = int32_t(x - left);
        y = int32_t(y - top);
    } else if (x >= base->width || y >= base->height || right <= 0 || bottom <= 0) {
        imageOpFail(code, imagemsg::kBadCoordinates);
        return 0;
    }
    // Rows are read and written in parallel, so an image composed onto itself needs a separate
    // copy to read from.
    if (overlay == base) {
        // Composing an image onto itself: work from a copy of the overlay.
        Image *copy = nullptr;
        if (!copyImage(&copy, overlay)) {
            imageOpFail(code, imagemsg::kNoMemory);
            return 0;
        }
        composeRows(base, copy, mode, x, y, opacity);
        freeImage(&copy);
    } else {
        composeRows(base, overlay, mode, x, y, opacity);
    }
    const bool copiesAlpha = mode == 0 || mode == 1 || mode == 5;
    // XOR, the mask modes, and copies of a 32-bit overlay or at partial opacity may leave alpha in
    // use, so the base is marked 32-bit; blend modes leave bpp as it was.
    if (mode == 2 || mode >= 27 || (copiesAlpha && (overlay->bpp == 32 || opacity < 256)))
        base->bpp = 32;
    return 1;
}

} // namespace

int compositeImage(Image **base, const Image *overlay, int32_t mode, int32_t x, int32_t y,
                   int32_t enlarge)
{
    return composeImpl(base, overlay, mode, x, y, 256, enlarge != 0, nullptr);
}

int blendImage(Image **base, const Image *overlay, int32_t mode, int32_t x, int32_t y,
               int32_t opacity, int32_t enlarge)
{
    // 255 and above become 256, so full opacity skips scaling; 0 or less makes every overlay pixel
    // transparent. Blend mode 0 maps to internal mode 5 and 22 to 27.
    uint32_t p = opacity >= 255 ? 256u : opacity <= 0 ? 0u : uint32_t(opacity);
    return composeImpl(base, overlay, mode + 5, x, y, p, enlarge != 0, "-BLD");
}

bool imageComposeLayer(Image **base, const Image *layer)
{
    // Left and top are cut to 16 bits, so -1 becomes 65535; since enlarge is off, an offset
    // outside the base fails as bad coordinates.
    return compositeImage(base, layer, layer->mode, layer->left & 0xFFFF, layer->top & 0xFFFF, 0) !=
           0;
}
