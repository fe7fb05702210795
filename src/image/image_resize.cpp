// Resizing (nearest neighbour, bilinear in 18-bit fixed point, exact area averaging) and
// rotation (exact quarter turns, or resampling in 18-bit fixed point).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "image/image_internal.h"

namespace {

// Resizes and rotates Images by mapping each output pixel back to source positions. Bilinear
// sampling and resampled rotation step through the source in 64-bit fixed point with 18 fractional
// bits, so kOne = 262144 is one pixel, and blend all four bytes of a pixel, alpha included. Area
// averaging instead sums exact integer box weights per axis. Each path gets an output from
// imageTarget, fills it, copies the Image fields laid out before width from the source, and hands
// it to imageCommitTarget. Bilinear, nearest and resampled rotation split output rows among the
// workers; area averaging and quarter turns stay on the calling thread.
constexpr int kFrac = 18;
constexpr int64_t kOne = int64_t(1) << kFrac;
constexpr int64_t kMask = kOne - 1;

// Lets unique_ptr release resizeArea's malloc'd row sums with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// The bilinear sample positions along one axis: ix, the next index and the fraction.
struct Axis {
    std::vector<int32_t> i0, i1, frac;
};

// Maps each of dst outputs to two neighbouring inputs and the fixed-point weight of the second.
// Outputs are src/dst apart. When shrinking, the first output sits (src - dst)/src in, so 4 to 2
// samples at 0.5 and 2.5 and blends columns 0/1 and 2/3 equally. When enlarging, the start would
// be before 0 and is clamped to 0, so 2 to 4 samples at 0, 0.25, 0.75 and 1.25.
Axis bilinearAxis(int32_t src, int32_t dst)
{
    Axis a;
    a.i0.resize(size_t(dst));
    a.i1.resize(size_t(dst));
    a.frac.resize(size_t(dst));
    const int64_t step = (int64_t(src) << kFrac) / dst;
    const int64_t start = dst < src ? ((int64_t(src) - dst) << kFrac) / src
                                    : ((int64_t(src) - dst) << kFrac) / dst / 2;
    for (int32_t x = 0; x < dst; ++x) {
        int64_t pos = std::max<int64_t>(0, start + x * step);
        int64_t ix = pos >> kFrac;
        int64_t fx = pos & kMask;
        // In the 2-to-4 case, position 1.25 lands here and becomes ix 0 with the full weight of
        // column 1.
        if (ix >= src - 1) {
            // The last column is used fully; a one-pixel source has only its single column.
            ix = src > 1 ? src - 2 : 0;
            fx = src > 1 ? kOne : 0;
        }
        a.i0[size_t(x)] = int32_t(ix);
        // i1 is clamped too, so a one-pixel source reads its only column twice with weight 0.
        a.i1[size_t(x)] = int32_t(std::min<int64_t>(ix + 1, src - 1));
        a.frac[size_t(x)] = int32_t(fx);
    }
    return a;
}

// Blends each of the four bytes separately as a * (1 - f) + b * f, with f in [0, kOne]. The shift
// truncates, so f = 0 returns a and f = kOne returns b exactly.
inline uint32_t lerpPixel(uint32_t a, uint32_t b, int64_t f)
{
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) {
        int64_t v = (int64_t((a >> k) & 0xFF) * (kOne - f) + int64_t((b >> k) & 0xFF) * f) >> kFrac;
        out |= uint32_t(v) << k;
    }
    return out;
}

// Interpolates along x on the two source rows that ay picks, then between those two results along
// y. The axis tables are built once and only read by the workers, each of which writes just its
// own rows.
void resizeBilinear(const Image *src, Image *dst)
{
    const Axis ax = bilinearAxis(src->width, dst->width);
    const Axis ay = bilinearAxis(src->height, dst->height);
    const int32_t w = dst->width;
    imageParallelRows(dst->height, int64_t(dst->pixelCount), [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const uint32_t *r0 = src->pixels + size_t(ay.i0[size_t(y)]) * size_t(src->width);
            const uint32_t *r1 = src->pixels + size_t(ay.i1[size_t(y)]) * size_t(src->width);
            const int64_t fy = ay.frac[size_t(y)];
            uint32_t *out = dst->pixels + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t x0 = ax.i0[size_t(x)], x1 = ax.i1[size_t(x)];
                const int64_t fx = ax.frac[size_t(x)];
                uint32_t top = lerpPixel(r0[x0], r0[x1], fx);
                uint32_t bottom = lerpPixel(r1[x0], r1[x1], fx);
                out[x] = lerpPixel(top, bottom, fy);
            }
        }
    });
}

void resizeNearest(const Image *src, Image *dst)
{
    // Columns and rows both map by rounding src/dst * x to the nearest index and clamping to the
    // last. For example, 3 to 2 picks columns 0 and 2, since 1.5 * 1 + 0.5 truncates to 2.
    std::vector<int32_t> cols(size_t(dst->width));
    for (int32_t x = 0; x < dst->width; ++x)
        cols[size_t(x)] =
            std::min(int32_t(double(src->width) / dst->width * x + 0.5), src->width - 1);
    imageParallelRows(dst->height, int64_t(dst->pixelCount), [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            int32_t sy =
                std::min(int32_t(double(src->height) / dst->height * y + 0.5), src->height - 1);
            const uint32_t *row = src->pixels + size_t(sy) * size_t(src->width);
            uint32_t *out = dst->pixels + size_t(y) * size_t(dst->width);
            for (int32_t x = 0; x < dst->width; ++x)
                out[x] = row[cols[size_t(x)]];
        }
    });
}

// Box weights of one axis: output i covers [i * src, (i + 1) * src) and input j covers
// [j * dst, (j + 1) * dst), both divided by their greatest common divisor.
struct Spans {
    std::vector<int32_t> first;   // first input index per output
    std::vector<int32_t> offsets; // start of each output's weights in weights
    std::vector<uint32_t> weights;
    uint64_t total; // sum of one output's weights
};

// Example src 3, dst 2: g is 1, each output spans 3 units and each input 2. Output 0 covers [0, 3)
// and takes input 0 with weight 2 and input 1 with weight 1. Output 1 takes inputs 1 and 2 with
// weights 1 and 2. Each output's weights sum to total, here 3.
Spans boxSpans(int32_t src, int32_t dst)
{
    Spans sp;
    const int64_t g = std::gcd(int64_t(src), int64_t(dst));
    const int64_t inLen = dst / g, outLen = src / g;
    sp.total = uint64_t(outLen);
    for (int32_t i = 0; i < dst; ++i) {
        const int64_t a = i * outLen, b = (i + 1) * outLen;
        // j1 uses b - 1 because the span's end is exclusive: an output ending exactly on an input
        // boundary does not take the next input with weight 0.
        const int32_t j0 = int32_t(a / inLen), j1 = int32_t((b - 1) / inLen);
        sp.first.push_back(j0);
        sp.offsets.push_back(int32_t(sp.weights.size()));
        for (int32_t j = j0; j <= j1; ++j)
            sp.weights.push_back(uint32_t(std::min(b, (j + 1) * inLen) - std::max(a, j * inLen)));
    }
    // A closing offset ends the last output's range, so offsets[i + 1] bounds output i for every
    // i.
    sp.offsets.push_back(int32_t(sp.weights.size()));
    return sp;
}

// Works in two passes. First every source row is reduced horizontally to unscaled 64-bit weighted
// sums per channel. Then each output row combines the rows its vertical span covers and divides by
// the product of both totals, rounding half up. The intermediate buffer holds src->height *
// dst->width * 4 values; if it cannot be allocated the result is false and dst is left unwritten.
bool resizeArea(const Image *src, Image *dst)
{
    const Spans sx = boxSpans(src->width, dst->width);
    const Spans sy = boxSpans(src->height, dst->height);
    const size_t rowLen = size_t(dst->width) * 4;
    std::unique_ptr<uint64_t[], FreeDeleter> rows(
        static_cast<uint64_t *>(std::malloc(size_t(src->height) * rowLen * sizeof(uint64_t))));
    if (!rows)
        return false;
    for (int32_t y = 0; y < src->height; ++y) {
        const uint32_t *in = src->pixels + size_t(y) * size_t(src->width);
        uint64_t *out = rows.get() + size_t(y) * rowLen;
        for (int32_t i = 0; i < dst->width; ++i) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t k = sx.offsets[size_t(i)]; k < sx.offsets[size_t(i) + 1]; ++k) {
                const uint32_t v = in[sx.first[size_t(i)] + (k - sx.offsets[size_t(i)])];
                for (int c = 0; c < 4; ++c)
                    sum[c] += uint64_t((v >> (8 * c)) & 0xFF) * sx.weights[size_t(k)];
            }
            std::memcpy(out + 4 * size_t(i), sum, sizeof sum);
        }
    }
    // Example 3x3 to 2x2: total is 3 * 3 = 9, so each output channel is its 9 weighted source
    // units divided by 9.
    const uint64_t total = sx.total * sy.total;
    for (int32_t y = 0; y < dst->height; ++y) {
        uint32_t *out = dst->pixels + size_t(y) * size_t(dst->width);
        for (int32_t i = 0; i < dst->width; ++i) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t k = sy.offsets[size_t(y)]; k < sy.offsets[size_t(y) + 1]; ++k) {
                const uint64_t *r =
                    rows.get() + size_t(sy.first[size_t(y)] + (k - sy.offsets[size_t(y)])) * rowLen;
                for (int c = 0; c < 4; ++c)
                    sum[c] += r[4 * size_t(i) + size_t(c)] * sy.weights[size_t(k)];
            }
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= uint32_t((sum[c] + total / 2) / total) << (8 * c);
            out[i] = v;
        }
    }
    return true;
}

// Sizes below 1 become 1, and sizes beyond int32_t fail with the no-memory message before
// imageTarget is called. The same size copies the pixels. Growing in either dimension uses the
// enlarge filter (1 bilinear, anything else nearest), even when the other dimension shrinks.
// Shrinking uses 1 for bilinear, 2 for area averaging and anything else for nearest.
int resizeTo(Image **holder, const Image *source, int64_t w, int64_t h, int32_t shrinkFilter,
             int32_t enlargeFilter)
{
    w = std::max<int64_t>(1, w);
    h = std::max<int64_t>(1, h);
    Image *out = w <= INT32_MAX && h <= INT32_MAX
                     ? imageTarget(holder, source, int32_t(w), int32_t(h), source->bpp, "-RES")
                     : nullptr;
    if (!out) {
        if (w > INT32_MAX || h > INT32_MAX)
            imageOpFail("-RES", imagemsg::kNoMemory);
        return 0;
    }
    if (w == source->width && h == source->height) {
        std::memcpy(out->pixels, source->pixels, size_t(source->pixelCount) * 4);
    } else if (w > source->width || h > source->height) {
        if (enlargeFilter == 1)
            resizeBilinear(source, out);
        else
            resizeNearest(source, out);
    } else if (shrinkFilter == 1) {
        resizeBilinear(source, out);
    } else if (shrinkFilter == 2) {
        if (!resizeArea(source, out)) {
            // Only an output created for this call is freed; a reused holder image stays where it
            // is, and *holder is not replaced.
            if (out != *holder)
                freeImage(&out);
            imageOpFail("-RES", imagemsg::kNoMemory);
            return 0;
        }
    } else {
        resizeNearest(source, out);
    }
    // Keeps the source's fields laid out before width in the result. The copy is skipped when the
    // output is the source itself.
    if (out != source)
        std::memcpy(out, source, offsetof(Image, width));
    imageCommitTarget(holder, out);
    return 1;
}

} // namespace

// Turns the size arguments into pixel sizes rounded to nearest. kind 1 takes pixels and derives a
// missing one from the aspect: 200x100 with a 0, b 50 gives 100x50. Every other kind reads per
// cent, or factors for kind 2, and a missing value copies the other: 200x100 with a 1.5, b 0 and
// kind 2 gives 300x150.
int resizeImage(Image **holder, const Image *source, double a, double b, int32_t kind,
                int32_t shrinkFilter, int32_t enlargeFilter)
{
    if (!holder || !source) {
        imageOpFail("-RES", imagemsg::kNoImage);
        return 0;
    }
    const double sw = source->width, sh = source->height;
    // Factors (kind 2) may be fractions; per-cent and pixel sizes below 1 mean "not given".
    const bool noSize = kind == 2 ? (a <= 0 && b <= 0) : (a < 1 && b < 1);
    if (noSize) {
        imageOpFail("-RES", imagemsg::kBadWidth + 6);
        return 0;
    }
    double w, h;
    if (kind == 1) {
        w = a >= 1 ? a : sw * b / sh;
        h = b >= 1 ? b : sh * a / sw;
    } else {
        const double fa = a > 0 ? a : b, fb = b > 0 ? b : a;
        const double unit = kind == 2 ? 1.0 : 100.0;
        w = sw * fa / unit;
        h = sh * fb / unit;
    }
    return resizeTo(holder, source, int64_t(std::floor(w + 0.5)), int64_t(std::floor(h + 0.5)),
                    shrinkFilter, enlargeFilter);
}

// Passes *holder as the source, so the result replaces it under imageTarget's holder rules.
int resizeImage2(Image **holder, double a, double b, int32_t kind, int32_t shrinkFilter,
                 int32_t enlargeFilter)
{
    if (!holder || !*holder) {
        imageOpFail("-RES", imagemsg::kNoImage);
        return 0;
    }
    return resizeImage(holder, *holder, a, b, kind, shrinkFilter, enlargeFilter);
}

namespace {

// Rotates by exact index mapping with no resampling. Odd turns swap width and height, and bpp is
// kept. For a clockwise turn with W = 3 and H = 2, the output is 2 wide and 3 tall, and its pixel
// (0, 0) reads source (0, 1), the bottom-left corner.
int quarterTurn(Image **holder, const Image *src, int turns)
{
    const int32_t W = src->width, H = src->height;
    const bool swap = turns % 2 != 0;
    Image *out = imageTarget(holder, src, swap ? H : W, swap ? W : H, src->bpp, "-ROT");
    if (!out)
        return 0;
    const int32_t w = out->width, h = out->height;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t *row = out->pixels + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            int32_t sx, sy;
            switch (turns) {
            case 1:
                sx = y, sy = H - 1 - x;
                break; // clockwise
            case 2:
                sx = W - 1 - x, sy = H - 1 - y;
                break; // half turn
            case 3:
                sx = W - 1 - y, sy = x;
                break; // counter-clockwise
            default:
                sx = x, sy = y;
                break;
            }
            row[x] = src->pixels[size_t(sy) * size_t(W) + size_t(sx)];
        }
    }
    std::memcpy(out, src, offsetof(Image, width));
    imageCommitTarget(holder, out);
    return 1;
}

// Positions outside the source read as 0, fully transparent; the rotation relies on this for the
// corners its bounding box adds.
inline uint32_t sourceAt(const Image *src, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= src->width || y >= src->height)
        return 0;
    return src->pixels[size_t(y) * size_t(src->width) + size_t(x)];
}

// The output is the rotated source's bounding box, scaled. For example, 100x50 at 45 degrees gives
// 70.7 + 35.4, rounded to 106 pixels each way. Each output pixel is rotated back into the source
// in fixed point around centres that coincide. The output is always 32 bits, because the corners
// outside the source are transparent.
int resample(Image **holder, const Image *src, double angle, double scale, bool bilinear)
{
    const int64_t W = src->width, H = src->height;
    // theta is the negated angle because output positions are rotated back into the source, the
    // inverse of the turn applied to the image.
    const double theta = -angle * 3.1415927 / 180.0;
    double s = std::sin(theta), c = std::cos(theta);
    int64_t w = int64_t(W * std::fabs(c) + H * std::fabs(s) + 0.5);
    int64_t h = int64_t(W * std::fabs(s) + H * std::fabs(c) + 0.5);
    // Scaling multiplies the box and divides the steps, so each output pixel covers 1/scale of a
    // source pixel; scale 0 changes neither.
    if (scale != 0) {
        w = int64_t(scale * double(w));
        h = int64_t(scale * double(h));
        s /= scale;
        c /= scale;
    }
    w = std::max<int64_t>(1, w);
    h = std::max<int64_t>(1, h);
    if (w > INT32_MAX || h > INT32_MAX) {
        imageOpFail("-ROT", imagemsg::kNoMemory);
        return 0;
    }
    Image *out = imageTarget(holder, src, int32_t(w), int32_t(h), 32, "-ROT");
    if (!out)
        return 0;
    const int64_t U = int64_t(s * double(kOne) + 0.5);
    const int64_t V = int64_t(c * double(kOne) + 0.5);
    // X0 and Y0 are the source position of output pixel (0, 0). They are chosen so that output (w
    // >> 1, h >> 1) lands on source (W >> 1, H >> 1): substituting those X and Y below gives x =
    // (W >> 1) << kFrac and y = (H >> 1) << kFrac.
    int64_t X0 = (h >> 1) * U + ((W >> 1) << kFrac) - (w >> 1) * V;
    int64_t Y0 = ((H >> 1) << kFrac) - (h >> 1) * V - (w >> 1) * U;
    // Bilinear sampling adds the same offset that bilinearAxis uses for its start, but without
    // that function's clamp at 0.
    if (bilinear) {
        X0 += w < W ? ((W - w) << kFrac) / W : ((W - w) << kFrac) / w / 2;
        Y0 += h < H ? ((H - h) << kFrac) / H : ((H - h) << kFrac) / h / 2;
    }
    imageParallelRows(int32_t(h), w * h, [&](int32_t from, int32_t to) {
        for (int64_t Y = from; Y < to; ++Y) {
            uint32_t *row = out->pixels + size_t(Y) * size_t(w);
            for (int64_t X = 0; X < w; ++X) {
                // One output pixel to the right adds (V, U) to the source position, and one pixel
                // down adds (-U, V): a rotation by theta scaled by 1/scale.
                const int64_t x = X0 + X * V - Y * U;
                const int64_t y = Y0 + X * U + Y * V;
                const int64_t ix = x >> kFrac, iy = y >> kFrac;
                if (!bilinear) {
                    row[X] = x < 0 || y < 0 ? 0 : sourceAt(src, ix, iy);
                    continue;
                }
                // Positions up to one pixel past an edge still blend with the edge pixels, whose
                // missing neighbours read as 0. The edges therefore fade into transparency over
                // one pixel instead of being cut off.
                if (x < -kOne || y < -kOne || ix >= W || iy >= H) {
                    row[X] = 0;
                    continue;
                }
                const int64_t fx = x & kMask, fy = y & kMask;
                uint32_t top = lerpPixel(sourceAt(src, ix, iy), sourceAt(src, ix + 1, iy), fx);
                uint32_t bottom =
                    lerpPixel(sourceAt(src, ix, iy + 1), sourceAt(src, ix + 1, iy + 1), fx);
                row[X] = lerpPixel(top, bottom, fy);
            }
        }
    });
    std::memcpy(out, src, offsetof(Image, width));
    imageCommitTarget(holder, out);
    return 1;
}

} // namespace

// Integral angles are reduced modulo 360, keeping their sign, so 450 and -270 each become one
// clockwise quarter turn and -90 becomes three. Multiples of 90 take the exact quarter-turn path,
// which keeps bpp; a scale other than 0 or 1 then resizes the turned image bilinearly as factors.
// Every other angle, 45 included, is resampled, bilinearly only when interpolation is 1.
int rotateImage(Image **holder, const Image *source, double angle, double scale,
                int32_t interpolation)
{
    if (!holder || !source) {
        imageOpFail("-ROT", imagemsg::kNoImage);
        return 0;
    }
    // The magnitude bound keeps the conversion to int64_t in range.
    if (angle == std::trunc(angle) && std::fabs(angle) < 1e15) {
        const int64_t a = int64_t(std::fmod(angle, 360.0));
        int turns = -1;
        switch (a) {
        case 0:
            turns = 0;
            break;
        case 90:
        case -270:
            turns = 1;
            break;
        case 180:
        case -180:
            turns = 2;
            break;
        case 270:
        case -90:
            turns = 3;
            break;
        default:
            break;
        }
        if (turns >= 0) {
            if (!quarterTurn(holder, source, turns))
                return 0;
            if (scale != 0 && scale != 1)
                return resizeImage2(holder, scale, scale, 2, 1, 1);
            return 1;
        }
    }
    return resample(holder, source, angle, scale, interpolation == 1);
}

// Passes *holder as the source of rotateImage, so the result replaces it under the same holder
// rules.
int rotateImage2(Image **holder, double angle, double scale, int32_t interpolation)
{
    if (!holder || !*holder) {
        imageOpFail("-ROT", imagemsg::kNoImage);
        return 0;
    }
    return rotateImage(holder, *holder, angle, scale, interpolation);
}
