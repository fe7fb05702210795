// TLG6: bands of 8 lines cut into 8x8 blocks. Each block has a predictor (MED or AVG) and one
// of 16 colour transforms (its filter type); the residuals of a band are Golomb-Rice coded
// lane by lane in a zig-zag value order, with runs of zeros and of non-zero values.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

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
// One transform with its steps known at compile time: the shifts become immediates and the
// loop holds nothing but the lane arithmetic.
template <int T> void transformSse2T(uint32_t *v, size_t count)
{
    constexpr Transform tr = kTransforms[T];
    const __m128i low = _mm_set1_epi32(0xFF);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
        for (int s = 0; s < tr.count; ++s) {
            const TransformStep st = tr.steps[s];
            __m128i lane = _mm_and_si128(_mm_srli_epi32(x, 8 * st.src), low);
            if (st.times == 2)
                lane = _mm_add_epi8(lane, lane);
            x = _mm_add_epi8(x, _mm_slli_epi32(lane, 8 * st.dst));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + i), x);
    }
    transformScalar(v + i, count - i, T);
}

template <int... T> constexpr void (*kTransformSse2[])(uint32_t *, size_t) = {transformSse2T<T>...};

void transformSse2(uint32_t *v, size_t count, int t)
{
    if (t != 0)
        kTransformSse2<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>[t](v, count);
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

// A full 8-pixel block row. The terms that depend only on the line above (a, and for MED the
// differences a - c and c - a, saturated) are computed four pixels at a time; per pixel only
// the chain through the left neighbour remains.
template <bool Avg>
__m128i reconstructBlock8Sse2(uint32_t *out, const uint32_t *above, const uint32_t *vals,
                              bool reversed, __m128i left, __m128i aboveLeft)
{
    __m128i a[2], d[2], up[2], down[2];
    a[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above));
    a[1] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + 4));
    d[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(vals));
    d[1] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(vals + 4));
    if (reversed) {
        __m128i t = _mm_shuffle_epi32(d[0], 0x1B);
        d[0] = _mm_shuffle_epi32(d[1], 0x1B);
        d[1] = t;
    }
    if (!Avg) {
        // c = the pixel left of a: a shifted by one pixel, aboveLeft entering first.
        __m128i c0 = _mm_or_si128(_mm_slli_si128(a[0], 4), aboveLeft);
        __m128i c1 = _mm_or_si128(_mm_slli_si128(a[1], 4), _mm_srli_si128(a[0], 12));
        up[0] = _mm_subs_epu8(a[0], c0);
        up[1] = _mm_subs_epu8(a[1], c1);
        down[0] = _mm_subs_epu8(c0, a[0]);
        down[1] = _mm_subs_epu8(c1, a[1]);
    }
    __m128i result[2];
    for (int h = 0; h < 2; ++h) {
        __m128i av = a[h], dv = d[h], uv = up[h], dn = down[h];
        __m128i collected = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j) {
            __m128i p;
            if (Avg) {
                p = _mm_avg_epu8(left, av);
            } else {
                __m128i mx = _mm_max_epu8(av, left);
                __m128i mn = _mm_min_epu8(av, left);
                p = _mm_max_epu8(_mm_subs_epu8(_mm_min_epu8(_mm_adds_epu8(left, uv), mx), dn), mn);
                uv = _mm_srli_si128(uv, 4);
                dn = _mm_srli_si128(dn, 4);
            }
            left = _mm_add_epi8(p, dv); // only lane 0 matters
            collected = _mm_or_si128(_mm_srli_si128(collected, 4), _mm_slli_si128(left, 12));
            av = _mm_srli_si128(av, 4);
            dv = _mm_srli_si128(dv, 4);
        }
        result[h] = collected;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), result[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), result[1]);
    return left;
}
#endif

// Reads one channel record's Golomb-Rice data (nbits bits at bits, of which readable bytes
// may be read: the record and whatever follows it in the stream) into count bytes of plane.
// Written as one flat loop over few locals: this is the hot spot of TLG6 decoding. Bits wait
// in a 64-bit register refilled a whole number of bytes at a time, so pos runs ahead of the
// bits consumed by what the register holds: the consumed bit count is 8 * pos - avail, whose
// low three bits the escape rule needs. A refill loads 8 bytes in place while they lie inside
// the readable bytes and within 8 bytes after the record; past that it checks that decoding
// has not run away and loads what is left of the readable bytes, zeros after them. The
// adaptive state (n, a) is one index into the flattened parameter table, state = n * 1024 +
// a: adding to a adds to it, and every fourth value halves a and goes back to n = 3.
inline uint64_t loadTail(const uint8_t *bits, ptrdiff_t pos, ptrdiff_t readable)
{
    uint64_t v = 0;
    if (pos < readable)
        std::memcpy(&v, bits + pos, size_t(std::min<ptrdiff_t>(8, readable - pos)));
    return v;
}

__attribute__((always_inline)) inline bool golombDecodeBody(const uint8_t *bits, uint64_t nbits,
                                                            size_t readableBytes, uint8_t *plane,
                                                            size_t count)
{
    if (count == 0)
        return true;
    const uint8_t *const kFlat = &kTlgGolomb.k[0][0];
    const ptrdiff_t readable = ptrdiff_t(readableBytes);
    const ptrdiff_t limit = ptrdiff_t((nbits + 7) / 8) + 8; // a runaway stops here
    const ptrdiff_t fastEnd = std::min(readable - 8, limit);
    ptrdiff_t pos = 0;
    uint64_t buf, v;
    unsigned avail;
#define TLG_REFILL()                                                                               \
    do {                                                                                           \
        if (__builtin_expect(pos <= fastEnd, 1)) {                                                 \
            std::memcpy(&v, bits + pos, 8);                                                        \
        } else {                                                                                   \
            if (pos > limit)                                                                       \
                return false;                                                                      \
            v = loadTail(bits, pos, readable);                                                     \
        }                                                                                          \
        buf |= v << avail;                                                                         \
        pos += (63 - avail) >> 3;                                                                  \
        avail |= 56;                                                                               \
    } while (0)
    buf = loadTail(bits, 0, readable);
    pos = 7;
    avail = 56;
    bool zeroRun = (buf & 1) == 0;
    buf >>= 1;
    avail -= 1;
    unsigned state = 3 * 1024;
    uint8_t *out = plane;
    uint8_t *const end = plane + count;
    while (out < end) {
        TLG_REFILL();
        // Elias gamma run length: z zero bits, a one bit, z more bits.
        const unsigned z = unsigned(__builtin_ctzll(buf | (uint64_t(1) << 63)));
        if (z > 31)
            return false;
        buf >>= z + 1;
        avail -= z + 1;
        TLG_REFILL();
        const uint64_t len = (uint64_t(1) << z) + (buf & ((uint64_t(1) << z) - 1));
        buf >>= z;
        avail -= z;
        if (len > uint64_t(end - out))
            return false;
        if (zeroRun) {
            // Short runs are the common case: two inline 8-byte stores (the plane has slack).
            if (len <= 16) {
                const uint64_t zero = 0;
                std::memcpy(out, &zero, 8);
                std::memcpy(out + 8, &zero, 8);
            } else {
                std::memset(out, 0, size_t(len));
            }
            out += len;
            zeroRun = false;
            continue;
        }
        uint8_t *const stop = out + len;
        for (; out < stop; ++out) {
            TLG_REFILL(); // every time: a data-dependent test would be mispredicted
            const unsigned k = kFlat[state];
            const unsigned groupLeft = 32 - ((0u - avail) & 7);
            unsigned q = unsigned(__builtin_ctzll(buf | (uint64_t(1) << 63)));
            unsigned used = q + 1;
            if (q >= groupLeft) {
                // Escape: the unary part would leave this 32-bit group; its length is the
                // byte after the group.
                q = unsigned(buf >> groupLeft) & 0xFF;
                used = groupLeft + 8;
            }
            const unsigned m = q << k | unsigned((buf >> used) & ((1u << k) - 1));
            used += k;
            buf >>= used;
            avail -= used;
            if (m > 255)
                return false;
            *out = uint8_t((m & 1) ? (m >> 1) + 1 : 255 - (m >> 1));
            state += m >> 1;
            state = state < 1024 ? (state >> 1) + 3 * 1024 : state - 1024;
        }
        zeroRun = true;
    }
#undef TLG_REFILL
    return uint64_t(pos) * 8 - avail <= nbits;
}

bool golombDecodePlain(const uint8_t *bits, uint64_t nbits, size_t readable, uint8_t *plane,
                       size_t count)
{
    return golombDecodeBody(bits, nbits, readable, plane, count);
}

// The same code where the variable shifts and bit counts have single-instruction forms.
__attribute__((target("bmi,bmi2"))) bool
golombDecodeBmi2(const uint8_t *bits, uint64_t nbits, size_t readable, uint8_t *plane, size_t count)
{
    return golombDecodeBody(bits, nbits, readable, plane, count);
}

bool golombDecode(const uint8_t *bits, uint64_t nbits, size_t readable, uint8_t *plane,
                  size_t count)
{
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    return bmi2 ? golombDecodeBmi2(bits, nbits, readable, plane, count)
                : golombDecodePlain(bits, nbits, readable, plane, count);
}

// Interleaves the four lane planes into B,G,R,A values.
void interleave(const uint8_t *const planes[4], uint32_t *vals, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; g_imageUseSimd && i + 16 <= count; i += 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[0] + i));
        __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[1] + i));
        __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[2] + i));
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[3] + i));
        __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
        __m128i raLo = _mm_unpacklo_epi8(r, a), raHi = _mm_unpackhi_epi8(r, a);
        auto *out = reinterpret_cast<__m128i *>(vals + i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
    }
#endif
    for (; i < count; ++i)
        vals[i] = uint32_t(planes[0][i]) | uint32_t(planes[1][i]) << 8 |
                  uint32_t(planes[2][i]) << 16 | uint32_t(planes[3][i]) << 24;
}

// One channel record of a band, located before decoding starts.
struct BandRecord {
    const uint8_t *data;
    uint32_t nbits;
    bool coded; // coding method 0
};

constexpr int32_t kSlots = 8; // bands decoded ahead of the reconstruction

// States of a band's other lanes.
enum : int32_t { kOtherFree, kOtherHelper, kOtherDone, kOtherFailed, kOtherCaller };

// The state shared by the reconstruction and the lane decoder of one TLG6 stream. Band b's
// values go to slot b % kSlots: one byte plane per lane, the lanes a stream does not code zero.
struct Tlg6Decoder {
    const uint8_t *stream;
    size_t streamSize;
    int32_t width, height, colours, bands;
    const BandRecord *records; // bands x colours
    uint8_t *slots;
    size_t laneStride;
    // Pipeline between the caller's thread (lane 0 of every band, and reconstruction) and a
    // helper thread (the other lanes): who decodes the other lanes of each band (the caller
    // takes a band the helper has not begun, so a helper that gets no processor costs nothing),
    // and the bands whose slot is free again.
    std::atomic<int32_t> *other;
    std::atomic<int32_t> released{0};
    std::atomic<bool> stop{false};

    uint8_t *plane(int32_t band, int lane) const
    {
        return slots + (size_t(band % kSlots) * 4 + size_t(lane)) * laneStride;
    }
};

bool decodeLanes(const Tlg6Decoder &d, int32_t band, int first, int last)
{
    const int32_t lines = std::min(kBlock, d.height - band * kBlock);
    const size_t count = size_t(d.width) * size_t(lines);
    for (int c = first; c < last; ++c) {
        const BandRecord &r = d.records[size_t(band) * size_t(d.colours) + size_t(c)];
        uint8_t *plane = d.plane(band, c);
        if (!r.coded) {
            // Another coding method: nothing to decode; the lane reads as zero.
            std::memset(plane, 0, count);
            continue;
        }
        const size_t readable = size_t(d.stream + d.streamSize - r.data);
        if (!golombDecode(r.data, r.nbits, readable, plane, count))
            return false;
    }
    return true;
}

// The helper thread's share: lanes 1.. of every band, at most kSlots bands ahead of the
// reconstruction.
void decodeHelper(Tlg6Decoder &d)
{
    for (int32_t b = 0; b < d.bands; ++b) {
        for (int32_t r = d.released.load(std::memory_order_acquire); b - r >= kSlots;
             r = d.released.load(std::memory_order_acquire)) {
            if (d.stop.load(std::memory_order_acquire))
                return;
            d.released.wait(r, std::memory_order_acquire);
        }
        if (d.stop.load(std::memory_order_acquire))
            return;
        int32_t expected = kOtherFree;
        if (!d.other[b].compare_exchange_strong(expected, kOtherHelper, std::memory_order_acq_rel))
            continue; // the caller got there first
        const bool ok = decodeLanes(d, b, 1, d.colours);
        d.other[b].store(ok ? kOtherDone : kOtherFailed, std::memory_order_release);
        d.other[b].notify_all();
        if (!ok)
            return;
    }
}

// Rebuilds the lines of band y0 / 8 from its decoded lane planes.
void reconstructBand(const Tlg6Decoder &d, Image *image, const uint8_t *bandFilters, int32_t y0,
                     uint32_t *vals, const uint32_t *initRow, uint32_t init)
{
    const int32_t width = d.width;
    const int32_t lines = std::min(kBlock, d.height - y0);
    const size_t count = size_t(width) * size_t(lines);
    const size_t xBlocks = size_t((width - 1) / kBlock) + 1;
    const int32_t band = y0 / kBlock;
    const uint8_t *planes[4] = {d.plane(band, 0), d.plane(band, 1), d.plane(band, 2),
                                d.plane(band, 3)};
    interleave(planes, vals, count);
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
        const uint32_t *above = y == 0 ? initRow : out - width;
        uint32_t left = init;
        size_t k = 0;
#if defined(__SSE2__)
        if (g_imageUseSimd) {
            // Full blocks in registers; a narrower last block goes the general way below.
            __m128i leftV = _mm_cvtsi32_si128(int32_t(init));
            for (; k < xBlocks && int32_t(k) * kBlock + kBlock <= width; ++k) {
                const int32_t x0 = int32_t(k) * kBlock;
                const int32_t row = (k & 1) ? lines - 1 - line : line;
                const uint32_t *rowVals = vals + k * kBlock * size_t(lines) + size_t(row) * kBlock;
                const __m128i aboveLeft =
                    _mm_cvtsi32_si128(int32_t(x0 == 0 ? init : above[x0 - 1]));
                leftV = (bandFilters[k] & 1)
                            ? reconstructBlock8Sse2<true>(out + x0, above + x0, rowVals, y & 1,
                                                          leftV, aboveLeft)
                            : reconstructBlock8Sse2<false>(out + x0, above + x0, rowVals, y & 1,
                                                           leftV, aboveLeft);
            }
            left = uint32_t(_mm_cvtsi128_si32(leftV));
        }
#endif
        for (; k < xBlocks; ++k) {
            const int32_t x0 = int32_t(k) * kBlock;
            const int32_t w = std::min(kBlock, width - x0);
            const int32_t row = (k & 1) ? lines - 1 - line : line;
            const uint32_t *rowVals = vals + k * kBlock * size_t(lines) + size_t(row) * size_t(w);
            const uint32_t aboveLeft = x0 == 0 ? init : above[x0 - 1];
            const bool avg = bandFilters[k] & 1;
#if defined(__SSE2__)
            if (g_imageUseSimd)
                left =
                    reconstructSse2(out + x0, above + x0, rowVals, w, y & 1, avg, left, aboveLeft);
            else
#endif
                left = reconstructScalar(out + x0, above + x0, rowVals, w, y & 1, avg, left,
                                         aboveLeft);
        }
    }
}

// Locates every band's channel records; false when one lies outside the stream or exceeds
// the stated maximum bit length.
bool locateRecords(const uint8_t *s, size_t size, size_t pos, int32_t bands, int colours,
                   uint32_t maxBits, BandRecord *records)
{
    for (size_t i = 0; i < size_t(bands) * size_t(colours); ++i) {
        if (size - pos < 4)
            return false;
        const uint32_t head = rdLe32(s + pos);
        pos += 4;
        const uint32_t nbits = head & kMaxBitLength;
        const size_t nbytes = (size_t(nbits) + 7) / 8;
        if (nbits > maxBits || nbytes > size - pos)
            return false;
        records[i] = {s + pos, nbits, (head >> 30) == 0};
        pos += nbytes;
    }
    return true;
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

    Tlg6Decoder d;
    d.stream = s;
    d.streamSize = size;
    d.width = width;
    d.height = height;
    d.colours = colours;
    d.bands = int32_t(yBlocks);
    // Slack after each plane for the 16-byte stores of short zero runs.
    d.laneStride = size_t(width) * kBlock + 64;
    const size_t slotBytes = d.laneStride * 4 * kSlots;

    auto filters = allocate<uint8_t>(xBlocks * yBlocks);
    auto records = allocate<BandRecord>(yBlocks * size_t(colours));
    auto work = allocate<uint32_t>(size_t(width) * kBlock);
    auto slotMemory = allocate<uint8_t>(slotBytes);
    auto initRow = allocate<uint32_t>(size_t(width));
    auto *lzss = static_cast<TlgLzssState *>(std::malloc(sizeof(TlgLzssState)));
    bool ok = filters && records && work && slotMemory && initRow && lzss;
    if (ok) {
        tlgLzssInitPrimed(*lzss);
        ok = tlgLzssDecode(*lzss, s + 31, filterSize, filters.get(), xBlocks * yBlocks);
        // A filter type is a predictor bit and one of 16 transforms.
        for (size_t i = 0; ok && i < xBlocks * yBlocks; ++i)
            ok = filters[i] < 32;
    }
    std::free(lzss);
    ok = ok && locateRecords(s, size, 31 + filterSize, d.bands, colours, maxBits, records.get());
    Image *image = ok ? createImage(width, height, colours * 8) : nullptr;
    if (!image)
        return nullptr;
    d.records = records.get();
    d.slots = slotMemory.get();
    std::memset(d.slots, 0, slotBytes);
    const uint32_t init = colours == 3 ? 0xFF000000u : 0;
    std::fill(initRow.get(), initRow.get() + width, init);

    // A helper thread decodes the other lanes while this thread decodes lane 0 and rebuilds
    // the pixels; small pictures are not worth a thread.
    const bool wantHelper =
        colours > 1 && d.bands > 1 && imageWorkerCount() > 1 && int64_t(width) * height >= 65536;
    auto otherMemory = wantHelper ? allocate<std::atomic<int32_t>>(size_t(d.bands)) : nullptr;
    d.other = otherMemory.get();
    for (int32_t b = 0; d.other && b < d.bands; ++b)
        new (&d.other[b]) std::atomic<int32_t>(kOtherFree);
    std::thread helper;
    const bool threaded = d.other != nullptr;
    if (threaded)
        helper = std::thread(decodeHelper, std::ref(d));
    for (int32_t b = 0; ok && b < d.bands; ++b) {
        ok = decodeLanes(d, b, 0, threaded ? 1 : colours);
        if (ok && threaded) {
            int32_t state = kOtherFree;
            if (d.other[b].compare_exchange_strong(state, kOtherCaller,
                                                   std::memory_order_acq_rel)) {
                ok = decodeLanes(d, b, 1, colours);
            } else {
                while (state == kOtherHelper) {
                    d.other[b].wait(state, std::memory_order_acquire);
                    state = d.other[b].load(std::memory_order_acquire);
                }
                ok = state == kOtherDone;
            }
        }
        if (!ok)
            break;
        reconstructBand(d, image, filters.get() + size_t(b) * xBlocks, b * kBlock, work.get(),
                        initRow.get(), init);
        d.released.store(b + 1, std::memory_order_release);
        d.released.notify_all();
    }
    if (threaded) {
        d.stop.store(true, std::memory_order_release);
        d.released.store(d.bands + kSlots, std::memory_order_release);
        d.released.notify_all();
        helper.join();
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
            uint64_t nbits =
                golombEncode(laneVals.get() + size_t(lane) * bandValues, filled, bitBuf.get());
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
