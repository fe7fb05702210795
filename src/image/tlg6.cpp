// TLG6: bands of 8 lines cut into 8x8 blocks. Each block has a predictor (MED or AVG) and one
// of 16 colour transforms (its filter type); the residuals of a band are Golomb-Rice coded
// lane by lane in a zig-zag value order, with runs of zeros and of non-zero values.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/tlg_codec.h"

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Owned = std::unique_ptr<T[], FreeDeleter>;
template <typename T> Owned<T> allocate(size_t count)
{
    return Owned<T>(static_cast<T *>(std::malloc(count * sizeof(T) + 16)));
}

constexpr int32_t kBlock = 8;
constexpr uint32_t kMaxBitLength = 0x3FFFFFFF;

// A colour transform as up to three in-place lane additions: lane dst += lane src * times
// (lanes 0 B, 1 G, 2 R). The encoder undoes them in reverse order.
struct TransformStep {
    uint8_t dst, src, times;
};
struct Transform {
    uint8_t count;
    TransformStep steps[3];
};
constexpr Transform kTransforms[16] = {
    {0, {}},
    {2, {{0, 1, 1}, {2, 1, 1}}},
    {2, {{1, 0, 1}, {2, 1, 1}}},
    {2, {{1, 2, 1}, {0, 1, 1}}},
    {3, {{0, 2, 1}, {1, 0, 1}, {2, 1, 1}}},
    {2, {{0, 2, 1}, {1, 0, 1}}},
    {1, {{0, 1, 1}}},
    {1, {{1, 0, 1}}},
    {1, {{2, 1, 1}}},
    {3, {{2, 0, 1}, {1, 2, 1}, {0, 1, 1}}},
    {2, {{0, 2, 1}, {1, 2, 1}}},
    {2, {{2, 0, 1}, {1, 0, 1}}},
    {2, {{2, 0, 1}, {1, 2, 1}}},
    {3, {{0, 1, 1}, {2, 0, 1}, {1, 2, 1}}},
    {3, {{1, 2, 1}, {0, 1, 1}, {2, 0, 1}}},
    {2, {{1, 0, 2}, {2, 0, 2}}},
};

inline uint32_t addBytes(uint32_t x, uint32_t y)
{
    return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
}

void transformScalar(uint32_t *v, size_t count, int t)
{
    const Transform &tr = kTransforms[t];
    for (size_t i = 0; i < count; ++i) {
        uint32_t x = v[i];
        for (int s = 0; s < tr.count; ++s) {
            const TransformStep &st = tr.steps[s];
            uint32_t add = ((x >> (8 * st.src)) * st.times) & 0xFF;
            x = addBytes(x, add << (8 * st.dst));
        }
        v[i] = x;
    }
}

#if defined(__SSE2__)
void transformSse2(uint32_t *v, size_t count, int t)
{
    const Transform &tr = kTransforms[t];
    if (tr.count == 0)
        return;
    const __m128i low = _mm_set1_epi32(0xFF);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
        for (int s = 0; s < tr.count; ++s) {
            const TransformStep &st = tr.steps[s];
            __m128i lane = _mm_and_si128(_mm_srl_epi32(x, _mm_cvtsi32_si128(8 * st.src)), low);
            if (st.times == 2)
                lane = _mm_add_epi8(lane, lane);
            x = _mm_add_epi8(x, _mm_sll_epi32(lane, _mm_cvtsi32_si128(8 * st.dst)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + i), x);
    }
    transformScalar(v + i, count - i, t);
}
#endif

inline uint8_t med(uint8_t a, uint8_t b, uint8_t c)
{
    uint8_t mn = std::min(a, b);
    uint8_t mx = std::max(a, b);
    if (c >= mx)
        return mn;
    if (c <= mn)
        return mx;
    return uint8_t(a + b - c);
}

uint32_t medPixel(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t r = 0;
    for (int k = 0; k < 32; k += 8)
        r |= uint32_t(med(uint8_t(a >> k), uint8_t(b >> k), uint8_t(c >> k))) << k;
    return r;
}

uint32_t avgPixel(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int k = 0; k < 32; k += 8)
        r |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF) + 1) >> 1) << k;
    return r;
}

// Rebuilds one block row of a line from its transformed residuals. vals holds the row's w
// values in stored order (reversed on odd lines).
uint32_t reconstructScalar(uint32_t *out, const uint32_t *above, const uint32_t *vals, int32_t w,
                           bool reversed, bool avg, uint32_t left, uint32_t aboveLeft)
{
    for (int32_t i = 0; i < w; ++i) {
        uint32_t d = vals[reversed ? w - 1 - i : i];
        uint32_t a = above[i];
        uint32_t p = avg ? avgPixel(left, a) : medPixel(a, left, aboveLeft);
        left = addBytes(p, d);
        out[i] = left;
        aboveLeft = a;
    }
    return left;
}

#if defined(__SSE2__)
uint32_t reconstructSse2(uint32_t *out, const uint32_t *above, const uint32_t *vals, int32_t w,
                         bool reversed, bool avg, uint32_t leftIn, uint32_t aboveLeftIn)
{
    __m128i left = _mm_cvtsi32_si128(int32_t(leftIn));
    __m128i c = _mm_cvtsi32_si128(int32_t(aboveLeftIn));
    for (int32_t i = 0; i < w; ++i) {
        __m128i d = _mm_cvtsi32_si128(int32_t(vals[reversed ? w - 1 - i : i]));
        __m128i a = _mm_cvtsi32_si128(int32_t(above[i]));
        __m128i p;
        if (avg) {
            p = _mm_avg_epu8(left, a);
        } else {
            // MED(a, b, c) without branches: from b, move by a - c towards a, clamped to the
            // range of a and b.
            __m128i mx = _mm_max_epu8(a, left);
            __m128i mn = _mm_min_epu8(a, left);
            __m128i up = _mm_min_epu8(_mm_adds_epu8(left, _mm_subs_epu8(a, c)), mx);
            p = _mm_max_epu8(_mm_subs_epu8(up, _mm_subs_epu8(c, a)), mn);
        }
        left = _mm_add_epi8(p, d);
        out[i] = uint32_t(_mm_cvtsi128_si32(left));
        c = a;
    }
    return uint32_t(_mm_cvtsi128_si32(left));
}
#endif

// Reads one channel record's Golomb-Rice data (nbits bits in a buffer with 16 zero bytes
// after them) into count values of lane `lane` of vals; lane 0 of a multi-lane image, and a
// one-lane image, write the whole value so the other lanes start at 0.
template <bool Whole>
bool golombDecode(const uint8_t *bits, uint64_t nbits, uint32_t *vals, int lane, size_t count)
{
    const uint8_t *p = bits;
    const uint8_t *end = bits + (nbits + 7) / 8;
    unsigned pos = 0;
    auto load32 = [](const uint8_t *q) {
        uint32_t v;
        std::memcpy(&v, q, 4);
        return v;
    };
    auto load64 = [](const uint8_t *q) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        return v;
    };
    uint8_t *laneBytes = reinterpret_cast<uint8_t *>(vals) + lane;
    auto put = [&](size_t i, uint32_t v) {
        if constexpr (Whole)
            vals[i] = v;
        else
            laneBytes[i * 4] = uint8_t(v);
    };
    if (count == 0)
        return true;
    bool zeroRun = (bits[0] & 1) == 0;
    pos = 1;
    int a = 0;
    int n = 3;
    size_t i = 0;
    while (i < count) {
        // Elias gamma run length: z zero bits, a one bit, z more bits.
        unsigned z = 0;
        for (;;) {
            if (p > end)
                return false;
            uint64_t t = load64(p) >> pos;
            if (t == 0) {
                z += 64 - pos;
                p += 8;
                pos = 0;
                if (z > 32)
                    return false;
                continue;
            }
            unsigned tz = unsigned(__builtin_ctzll(t));
            z += tz;
            pos += tz + 1;
            p += pos >> 3;
            pos &= 7;
            break;
        }
        if (z > 31 || p > end)
            return false;
        uint64_t extra = z ? (load64(p) >> pos) & ((uint64_t(1) << z) - 1) : 0;
        pos += z;
        p += pos >> 3;
        pos &= 7;
        uint64_t len = (uint64_t(1) << z) + extra;
        if (len > count - i)
            return false;
        size_t stop = i + size_t(len);
        if (zeroRun) {
            for (; i < stop; ++i)
                put(i, 0);
        } else {
            for (; i < stop; ++i) {
                if (p > end)
                    return false;
                unsigned k = kTlgGolomb.k[n][a];
                uint64_t t = load64(p) >> pos;
                unsigned m;
                if ((uint32_t(load32(p) >> pos)) == 0) {
                    // Escape: the unary part would leave this 32-bit group; its length is the
                    // byte after the group.
                    unsigned q = p[4];
                    p += 5;
                    pos = 0;
                    m = q << k | (load32(p) & ((1u << k) - 1));
                    pos = k;
                } else {
                    unsigned q = unsigned(__builtin_ctzll(t));
                    m = q << k | unsigned((t >> (q + 1)) & ((1u << k) - 1));
                    pos += q + 1 + k;
                }
                p += pos >> 3;
                pos &= 7;
                if (m > 255)
                    return false;
                put(i, (m & 1) ? (m >> 1) + 1 : 255 - (m >> 1));
                a += int(m >> 1);
                if (--n < 0) {
                    a >>= 1;
                    n = 3;
                }
            }
        }
        zeroRun = !zeroRun;
    }
    return uint64_t(p - bits) * 8 + pos <= nbits;
}

} // namespace

Image *tlg6Decode(const uint8_t *s, size_t size)
{
    if (size < 31)
        return nullptr;
    int colours = s[11];
    if ((colours != 1 && colours != 3 && colours != 4) || s[12] || s[13] || s[14])
        return nullptr;
    int32_t width = int32_t(rdLe32(s + 15));
    int32_t height = int32_t(rdLe32(s + 19));
    uint32_t maxBits = rdLe32(s + 23);
    size_t filterSize = rdLe32(s + 27);
    if (width <= 0 || height <= 0 || filterSize > size - 31)
        return nullptr;
    const size_t xBlocks = size_t((width - 1) / kBlock) + 1;
    const size_t yBlocks = size_t((height - 1) / kBlock) + 1;

    Image *image = createImage(width, height, colours * 8);
    if (!image)
        return nullptr;
    auto filters = allocate<uint8_t>(xBlocks * yBlocks);
    auto work = allocate<uint32_t>(size_t(width) * kBlock);
    auto initRow = allocate<uint32_t>(size_t(width));
    auto *lzss = static_cast<TlgLzssState *>(std::malloc(sizeof(TlgLzssState)));
    Owned<uint8_t> record;
    size_t recordCapacity = 0;
    bool ok = filters && work && initRow && lzss;
    if (ok) {
        tlgLzssInitPrimed(*lzss);
        ok = tlgLzssDecode(*lzss, s + 31, filterSize, filters.get(), xBlocks * yBlocks);
        // A filter type is a predictor bit and one of 16 transforms.
        for (size_t i = 0; ok && i < xBlocks * yBlocks; ++i)
            ok = filters[i] < 32;
    }
    std::free(lzss);

    const uint32_t init = colours == 3 ? 0xFF000000u : 0;
    if (ok)
        std::fill(initRow.get(), initRow.get() + width, init);
    size_t pos = 31 + filterSize;
    uint32_t *vals = work.get();
    for (int32_t y0 = 0; ok && y0 < height; y0 += kBlock) {
        const int32_t lines = std::min(kBlock, height - y0);
        const size_t count = size_t(width) * size_t(lines);
        for (int c = 0; ok && c < colours; ++c) {
            if (size - pos < 4) {
                ok = false;
                break;
            }
            uint32_t head = rdLe32(s + pos);
            pos += 4;
            uint32_t nbits = head & kMaxBitLength;
            size_t nbytes = (size_t(nbits) + 7) / 8;
            if (nbits > maxBits || nbytes > size - pos) {
                ok = false;
                break;
            }
            bool whole = c == 0;
            if ((head >> 30) != 0) {
                // Another coding method: nothing to decode; the lane reads as zero.
                for (size_t i = 0; i < count; ++i)
                    vals[i] = whole ? 0 : vals[i] & ~(0xFFu << (8 * c));
            } else {
                if (nbytes + 16 > recordCapacity) {
                    recordCapacity = nbytes + 16;
                    record = allocate<uint8_t>(recordCapacity);
                    if (!record) {
                        ok = false;
                        break;
                    }
                }
                std::memcpy(record.get(), s + pos, nbytes);
                std::memset(record.get() + nbytes, 0, 16);
                ok = whole ? golombDecode<true>(record.get(), nbits, vals, c, count)
                           : golombDecode<false>(record.get(), nbits, vals, c, count);
            }
            pos += nbytes;
        }
        if (!ok)
            break;
        const uint8_t *bandFilters = filters.get() + size_t(y0 / kBlock) * xBlocks;
        for (size_t k = 0; k < xBlocks; ++k) {
            int32_t w = std::min<int32_t>(kBlock, width - int32_t(k) * kBlock);
            uint32_t *blockVals = vals + k * kBlock * size_t(lines);
#if defined(__SSE2__)
            if (g_imageUseSimd)
                transformSse2(blockVals, size_t(w) * size_t(lines), bandFilters[k] >> 1);
            else
#endif
                transformScalar(blockVals, size_t(w) * size_t(lines), bandFilters[k] >> 1);
        }
        for (int32_t line = 0; line < lines; ++line) {
            const int32_t y = y0 + line;
            uint32_t *out = image->pixels + size_t(y) * size_t(width);
            const uint32_t *above = y == 0 ? initRow.get() : out - width;
            uint32_t left = init;
            for (size_t k = 0; k < xBlocks; ++k) {
                const int32_t x0 = int32_t(k) * kBlock;
                const int32_t w = std::min(kBlock, width - x0);
                const int32_t row = (k & 1) ? lines - 1 - line : line;
                const uint32_t *rowVals = vals + k * kBlock * size_t(lines) + size_t(row) * size_t(w);
                const uint32_t aboveLeft = x0 == 0 ? init : above[x0 - 1];
                const bool avg = bandFilters[k] & 1;
#if defined(__SSE2__)
                if (g_imageUseSimd)
                    left = reconstructSse2(out + x0, above + x0, rowVals, w, y & 1, avg, left,
                                           aboveLeft);
                else
#endif
                    left = reconstructScalar(out + x0, above + x0, rowVals, w, y & 1, avg, left,
                                             aboveLeft);
            }
        }
    }
    if (!ok) {
        freeImage(&image);
        return nullptr;
    }
    if (colours == 1) {
        uint32_t *px = image->pixels;
        for (int32_t i = 0; i < image->pixelCount; ++i)
            px[i] = (px[i] & 0xFF) * 0x010101u | 0xFF000000u;
    }
    return image;
}

namespace {

inline int floorLog2(uint32_t v) { return 31 - __builtin_clz(v); }

inline unsigned golombM(uint8_t value)
{
    int v = int8_t(value);
    return v > 0 ? unsigned(2 * v - 1) : unsigned(-2 * v - 2);
}

// Estimated coded size in bits of one lane of a block's values.
uint32_t estimateLane(const uint8_t *v, size_t count)
{
    uint32_t bits = 1;
    int a = 0;
    int n = 3;
    size_t i = 0;
    while (i < count) {
        bool zero = v[i] == 0;
        size_t j = i;
        while (j < count && (v[j] == 0) == zero)
            ++j;
        bits += uint32_t(2 * floorLog2(uint32_t(j - i)) + 1);
        if (!zero) {
            for (size_t x = i; x < j; ++x) {
                unsigned m = golombM(v[x]);
                unsigned k = kTlgGolomb.k[n][a];
                unsigned q = m >> k;
                bits += (q < 28 ? q : 36) + k + 1;
                a += int(m >> 1);
                if (--n < 0) {
                    a >>= 1;
                    n = 3;
                }
            }
        }
        i = j;
    }
    return bits;
}

void inverseTransform(uint8_t *lanes[3], size_t count, int t)
{
    const Transform &tr = kTransforms[t];
    for (int s = tr.count - 1; s >= 0; --s) {
        const TransformStep &st = tr.steps[s];
        for (size_t i = 0; i < count; ++i)
            lanes[st.dst][i] = uint8_t(lanes[st.dst][i] - lanes[st.src][i] * st.times);
    }
}

// Picks the transform with the smallest estimated size for a block's residuals (lowest number
// on ties) and returns its cost.
uint32_t chooseTransform(uint8_t *const res[4], size_t count, int &best)
{
    uint32_t bestCost = UINT32_MAX;
    uint8_t copy[3][kBlock * kBlock];
    for (int t = 0; t < 16; ++t) {
        uint8_t *lanes[3] = {copy[0], copy[1], copy[2]};
        for (int c = 0; c < 3; ++c)
            std::memcpy(copy[c], res[c], count);
        inverseTransform(lanes, count, t);
        uint32_t cost = estimateLane(copy[0], count) + estimateLane(copy[1], count) +
                        estimateLane(copy[2], count);
        if (cost < bestCost) {
            bestCost = cost;
            best = t;
        }
    }
    return bestCost;
}

struct BitWriter {
    uint8_t *buf;
    uint64_t pos;
    void put(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++pos)
            if ((value >> i) & 1)
                buf[pos >> 3] |= uint8_t(1u << (pos & 7));
    }
    void zeros(uint64_t count) { pos += count; }
};

// Golomb-Rice codes count values into buf (zeroed, large enough); returns the bit length.
uint64_t golombEncode(const uint8_t *v, size_t count, uint8_t *buf)
{
    BitWriter w{buf, 0};
    w.put(v[0] != 0, 1);
    int a = 0;
    int n = 3;
    size_t i = 0;
    while (i < count) {
        bool zero = v[i] == 0;
        size_t j = i;
        while (j < count && (v[j] == 0) == zero)
            ++j;
        uint32_t len = uint32_t(j - i);
        int z = floorLog2(len);
        w.zeros(unsigned(z));
        w.put(1, 1);
        w.put(len, unsigned(z));
        if (!zero) {
            for (size_t x = i; x < j; ++x) {
                unsigned m = golombM(v[x]);
                unsigned k = kTlgGolomb.k[n][a];
                unsigned q = m >> k;
                unsigned offset = unsigned(w.pos & 7);
                if (q >= 32 - offset) {
                    w.zeros(32 - offset);
                    w.put(q, 8);
                } else {
                    w.zeros(q);
                    w.put(1, 1);
                }
                w.put(m, k);
                a += int(m >> 1);
                if (--n < 0) {
                    a >>= 1;
                    n = 3;
                }
            }
        }
        i = j;
    }
    return w.pos;
}

} // namespace

bool tlg6Encode(const Image &image, int colours, ByteBuffer &out)
{
    const int32_t width = image.width;
    const int32_t height = image.height;
    const size_t xBlocks = size_t((width - 1) / kBlock) + 1;
    const size_t yBlocks = size_t((height - 1) / kBlock) + 1;
    const size_t bandValues = size_t(width) * kBlock;
    const uint32_t laneMask = colours == 1 ? 0xFFu : colours == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;

    auto filters = allocate<uint8_t>(xBlocks * yBlocks);
    auto laneVals = allocate<uint8_t>(bandValues * 4);
    // Worst case per value: a 48-bit escape; per run: 63 bits.
    const size_t bitBufSize = bandValues * 14 + 64;
    auto bitBuf = allocate<uint8_t>(bitBufSize);
    if (!filters || !laneVals || !bitBuf) {
        imageConsole("SaveTLG6: Insufficient memory\n");
        return false;
    }
    ByteBuffer bands;
    uint32_t maxBits = 0;
    auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0)
            return 0;
        return image.pixels[size_t(y) * size_t(width) + size_t(x)] & laneMask;
    };

    for (int32_t y0 = 0; y0 < height; y0 += kBlock) {
        const int32_t lines = std::min(kBlock, height - y0);
        size_t filled = 0;
        for (size_t k = 0; k < xBlocks; ++k) {
            const int32_t x0 = int32_t(k) * kBlock;
            const int32_t w = std::min(kBlock, width - x0);
            const size_t count = size_t(w) * size_t(lines);
            uint8_t res[2][4][kBlock * kBlock];
            size_t at = 0;
            for (int32_t row = 0; row < lines; ++row) {
                const int32_t y = (k & 1) ? y0 + lines - 1 - row : y0 + row;
                for (int32_t i = 0; i < w; ++i, ++at) {
                    const int32_t x = (y & 1) ? x0 + w - 1 - i : x0 + i;
                    uint32_t cur = pixel(x, y);
                    uint32_t a = pixel(x, y - 1);
                    uint32_t b = pixel(x - 1, y);
                    uint32_t c = x > 0 && y > 0 ? pixel(x - 1, y - 1) : 0;
                    uint32_t pm = medPixel(a, b, c);
                    uint32_t pa = avgPixel(b, a);
                    for (int lane = 0; lane < 4; ++lane) {
                        int sh = 8 * lane;
                        res[0][lane][at] = uint8_t((cur >> sh) - (pm >> sh));
                        res[1][lane][at] = uint8_t((cur >> sh) - (pa >> sh));
                    }
                }
            }
            uint32_t cost[2] = {0, 0};
            int transform[2] = {0, 0};
            if (colours != 1) {
                for (int p = 0; p < 2; ++p) {
                    uint8_t *lanes[4] = {res[p][0], res[p][1], res[p][2], res[p][3]};
                    cost[p] = chooseTransform(lanes, count, transform[p]);
                }
            }
            const int p = cost[1] <= cost[0] ? 1 : 0;
            uint8_t *lanes[3] = {res[p][0], res[p][1], res[p][2]};
            inverseTransform(lanes, count, transform[p]);
            for (int lane = 0; lane < colours; ++lane)
                std::memcpy(laneVals.get() + size_t(lane) * bandValues + filled, res[p][lane],
                            count);
            filled += count;
            filters[size_t(y0 / kBlock) * xBlocks + k] = uint8_t(transform[p] * 2 + p);
        }
        for (int lane = 0; lane < colours; ++lane) {
            std::memset(bitBuf.get(), 0, bitBufSize);
            uint64_t nbits = golombEncode(laneVals.get() + size_t(lane) * bandValues, filled,
                                          bitBuf.get());
            if (nbits > kMaxBitLength) {
                imageConsole("SaveTLG6: Too large bit length (given image may be too large)\n");
                return false;
            }
            maxBits = std::max(maxBits, uint32_t(nbits));
            if (!bands.pushLe32(uint32_t(nbits)) ||
                !bands.append(bitBuf.get(), size_t((nbits + 7) / 8))) {
                imageConsole("SaveTLG6: Insufficient memory\n");
                return false;
            }
        }
    }

    auto *comp = static_cast<TlgSlideCompressor *>(std::malloc(sizeof(TlgSlideCompressor)));
    ByteBuffer packedFilters;
    bool ok = comp != nullptr;
    if (ok) {
        tlgSlideInitPrimed(*comp);
        ok = tlgSlideEncode(*comp, filters.get(), xBlocks * yBlocks, packedFilters);
    }
    std::free(comp);
    uint8_t head[31];
    std::memcpy(head, kTlg6Mark, kTlgMarkSize);
    head[11] = uint8_t(colours);
    head[12] = head[13] = head[14] = 0;
    wrLe32(head + 15, uint32_t(width));
    wrLe32(head + 19, uint32_t(height));
    wrLe32(head + 23, maxBits);
    wrLe32(head + 27, uint32_t(packedFilters.size));
    ok = ok && out.append(head, sizeof head) &&
         out.append(packedFilters.data, packedFilters.size) && out.append(bands.data, bands.size);
    if (!ok)
        imageConsole("SaveTLG6: Insufficient memory\n");
    return ok;
}
