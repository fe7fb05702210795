// TLG5: blocks of lines; per colour a channel of byte differences (to the pixel above, then to
// the left, with G folded out of B and R), each LZSS-compressed or stored raw. All compressed
// channels of a stream share one dictionary.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/tlg_codec.h"

namespace {

// Frees the std::malloc and std::calloc buffers used for the history and the channels.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeDeleter>;

// Adds the four bytes lane by lane modulo 256, with no carry between lanes: the low seven bits are
// summed, then the top bits are set by XOR. With x = 0xFF and y = 0x01 the low parts give 0x80,
// and the XOR clears that, so byte 0 is 0 and byte 1 stays 0.
inline uint32_t addBytes(uint32_t x, uint32_t y)
{
    return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
}

// Composes one line: running sums of the channel bytes added to the line above. Returns the
// running sums so a vector variant can hand its tail to this one.
uint32_t composeLineScalar(uint32_t *out, const uint32_t *above, const uint8_t *const ch[4],
                           int colours, int32_t from, int32_t width, uint32_t sum)
{
    for (int32_t x = from; x < width; ++x) {
        // Channel 1 is G, and channels 0 and 2 were stored minus G, so adding c1 restores them;
        // with one colour only byte 0 is filled. Alpha is 0 unless there are four colours.
        uint32_t c1 = colours == 1 ? 0 : ch[1][x];
        uint32_t c0 = ch[0][x] + c1;
        uint32_t c2 = colours == 1 ? 0 : ch[2][x] + c1;
        uint32_t c3 = colours == 4 ? ch[3][x] : 0;
        uint32_t delta = (c0 & 0xFF) | c1 << 8 | (c2 & 0xFF) << 16 | c3 << 24;
        sum = addBytes(sum, delta);
        out[x] = addBytes(above[x], sum);
    }
    return sum;
}

#if defined(__SSE2__)
// Called only with more than one colour, since it reads channels 1 and 2. Pixels left over when
// width is not a multiple of 4 go to the scalar routine with the carried sum.
uint32_t composeLineSse2(uint32_t *out, const uint32_t *above, const uint8_t *const ch[4],
                         int colours, int32_t width)
{
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        int32_t b0, b1, b2, b3 = 0;
        std::memcpy(&b0, ch[0] + x, 4);
        std::memcpy(&b1, ch[1] + x, 4);
        std::memcpy(&b2, ch[2] + x, 4);
        if (colours == 4)
            std::memcpy(&b3, ch[3] + x, 4);
        // Interleaving gives one 32-bit lane per pixel with channel c in byte c; byte 3 is 0
        // without alpha.
        __m128i lo = _mm_unpacklo_epi8(_mm_cvtsi32_si128(b0), _mm_cvtsi32_si128(b1));
        __m128i hi = _mm_unpacklo_epi8(_mm_cvtsi32_si128(b2), _mm_cvtsi32_si128(b3));
        __m128i v = _mm_unpacklo_epi16(lo, hi);
        // G (byte 1) is added into bytes 0 and 2, undoing the fold as the scalar routine does.
        __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), lowByte);
        v = _mm_add_epi8(v, _mm_or_si128(g, _mm_slli_epi32(g, 16)));
        // Prefix sum over the four pixels, then the sums carried from the left.
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        // Lane 3 holds the running sum through the fourth pixel and is spread to every lane as the
        // carry for the next group.
        carry = _mm_shuffle_epi32(v, 0xFF);
        __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_add_epi8(v, up));
    }
    uint32_t sum = uint32_t(_mm_cvtsi128_si32(carry));
    return composeLineScalar(out, above, ch, colours, x, width, sum);
}
#endif

} // namespace

namespace {

// TLG5's dictionary is the last 4096 bytes that compressed channels produced, and position r
// is their count modulo 4096. Decoding every compressed channel into one linear history
// (after 4096 zeros, the initial dictionary) turns a reference into a copy from a distance,
// which runs in 16-byte steps. `out` has 4096 valid bytes before it and 16 bytes of slack
// after outSize.
bool lzssDecodeLinear(const uint8_t *in, size_t inSize, uint8_t *out, size_t outSize, uint32_t &r)
{
    const uint8_t *p = in;
    const uint8_t *end = in + inSize;
    size_t o = 0;
    while (p < end) {
        // Each flag byte governs up to eight items, lowest bit first: a 0 bit is a literal byte
        // and a 1 bit is a two-byte reference.
        unsigned flags = *p++;
        for (int item = 0; item < 8 && p < end; ++item, flags >>= 1) {
            if (!(flags & 1)) {
                if (o == outSize)
                    return false;
                out[o++] = *p++;
                continue;
            }
            if (end - p < 2)
                return false;
            const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            p += 2;
            // The top four bits hold length minus 3. A value of 15 (length 18) means one more byte
            // follows and is added, so lengths run from 3 to 273.
            size_t len = (word >> 12) + 3;
            if (len == 18) {
                if (p == end)
                    return false;
                len += *p++;
            }
            if (len > outSize - o)
                return false;
            // The reference's low 12 bits name a dictionary position, and its distance back from
            // here, modulo 4096, locates the source. With r = 0, o = 10 and position 5 the
            // distance is 5; a position equal to here means 4096 back.
            const uint32_t here = uint32_t(r + o) & 4095;
            size_t distance = (here - (word & 4095)) & 4095;
            if (distance == 0)
                distance = 4096;
            uint8_t *dst = out + o;
            const uint8_t *src = dst - distance;
            // At 16 or more apart, each block reads only bytes already written. Shorter distances
            // go byte by byte so that a repeating pattern is reproduced.
            if (distance >= 16) {
                for (size_t i = 0; i < len; i += 16)
                    std::memcpy(dst + i, src + i, 16);
            } else {
                for (size_t i = 0; i < len; ++i)
                    dst[i] = src[i];
            }
            o += len;
        }
    }
    // The call succeeds only when exactly outSize bytes came out.
    r = uint32_t(r + o) & 4095;
    return o == outSize;
}

} // namespace

Image *tlg5Decode(const uint8_t *s, size_t size)
{
    if (size < 24)
        return nullptr;
    int colours = s[11];
    // One-colour streams are what a depth-8 TLG5 save writes; they decode to grey.
    if (colours != 1 && colours != 3 && colours != 4)
        return nullptr;
    int32_t width = int32_t(rdLe32(s + 12));
    int32_t height = int32_t(rdLe32(s + 16));
    int32_t blockHeight = int32_t(rdLe32(s + 20));
    if (width <= 0 || height <= 0 || blockHeight <= 0)
        return nullptr;
    // The block count rounds up: height 10 with block height 4 gives 9 / 4 + 1 = 3. The per-block
    // size table is only stepped over; each channel's own header gives its size.
    size_t blockCount = size_t((height - 1) / blockHeight) + 1;
    size_t pos = 24;
    if (blockCount > (size - pos) / 4)
        return nullptr;
    pos += blockCount * 4;

    Image *image = createImage(width, height, colours * 8);
    if (!image)
        return nullptr;
    // The history holds the 4096-byte initial dictionary and every compressed channel.
    constexpr size_t kPrefix = 4096, kSlack = 16;
    const size_t total = size_t(image->pixelCount) * size_t(colours);
    // calloc zeroes the prefix, which is the initial dictionary.
    Bytes history(static_cast<uint8_t *>(std::calloc(kPrefix + total + kSlack, 1)));
    bool ok = history != nullptr;
    size_t used = kPrefix;
    uint32_t r = 0;

    // The spare row after the pixels is zero: the line above the first line.
    const uint32_t *zeroRow = image->pixels + image->pixelCount;
    for (int32_t y0 = 0; ok && y0 < height; y0 += blockHeight) {
        int32_t count = std::min(blockHeight, height - y0);
        size_t need = size_t(width) * size_t(count);
        const uint8_t *ch[4] = {};
        for (int c = 0; ok && c < colours; ++c) {
            if (size - pos < 5) {
                ok = false;
                break;
            }
            // Each channel has a 1-byte mark and a 4-byte size. Mark 0 is LZSS data, decoded into
            // the history after the channels before it. Any other mark is raw data used in place,
            // and it must be exactly width times the block's lines.
            uint8_t mark = s[pos];
            size_t dataSize = rdLe32(s + pos + 1);
            pos += 5;
            if (dataSize > size - pos) {
                ok = false;
                break;
            }
            if (mark == 0) {
                uint8_t *dst = history.get() + used;
                ok = need <= kPrefix + total - used &&
                     lzssDecodeLinear(s + pos, dataSize, dst, need, r);
                ch[c] = dst;
                used += need;
            } else {
                ok = dataSize == need;
                ch[c] = s + pos;
            }
            pos += dataSize;
        }
        for (int32_t line = 0; ok && line < count; ++line) {
            int32_t y = y0 + line;
            uint32_t *out = image->pixels + size_t(y) * size_t(width);
            // The first line adds onto the zero row; every other line adds onto the line above,
            // already composed.
            const uint32_t *above = y == 0 ? zeroRow : out - width;
            const uint8_t *rowCh[4] = {};
            for (int c = 0; c < colours; ++c)
                rowCh[c] = ch[c] + size_t(line) * size_t(width);
#if defined(__SSE2__)
            if (g_imageUseSimd && colours != 1)
                composeLineSse2(out, above, rowCh, colours, width);
            else
#endif
                composeLineScalar(out, above, rowCh, colours, 0, width, 0);
        }
    }
    if (!ok) {
        freeImage(&image);
        return nullptr;
    }
    // Three-colour streams get opaque alpha. One-colour streams copy byte 0 into B, G and R, so
    // 0x40 becomes 0xFF404040.
    uint32_t *px = image->pixels;
    if (colours == 3) {
        for (int32_t i = 0; i < image->pixelCount; ++i)
            px[i] |= 0xFF000000u;
    } else if (colours == 1) {
        for (int32_t i = 0; i < image->pixelCount; ++i)
            px[i] = (px[i] & 0xFF) * 0x010101u | 0xFF000000u;
    }
    return image;
}

bool tlg5Encode(const Image &image, int colours, ByteBuffer &out)
{
    constexpr int32_t kBlockHeight = 4;
    const int32_t width = image.width;
    const int32_t height = image.height;
    const size_t blockCount = size_t((height - 1) / kBlockHeight) + 1;
    uint8_t head[24];
    std::memcpy(head, kTlg5Mark, kTlgMarkSize);
    head[11] = uint8_t(colours);
    wrLe32(head + 12, uint32_t(width));
    wrLe32(head + 16, uint32_t(height));
    wrLe32(head + 20, kBlockHeight);
    if (!out.append(head, sizeof head))
        return false;
    // The block sizes are zero placeholders here, each patched once its block is written.
    size_t tablePos = out.size;
    for (size_t i = 0; i < blockCount; ++i)
        if (!out.pushLe32(0))
            return false;

    size_t chanSize = size_t(width) * kBlockHeight;
    Bytes channels(static_cast<uint8_t *>(std::malloc(chanSize * 4)));
    auto *comp = static_cast<TlgSlideCompressor *>(std::malloc(sizeof(TlgSlideCompressor) * 2));
    if (!channels || !comp) {
        std::free(comp);
        return false;
    }
    // comp[0] is the live compressor, and comp[1] receives a copy of it before each channel.
    TlgSlideCompressor &saved = comp[1];
    tlgSlideInit(comp[0]);
    ByteBuffer packed;
    bool ok = true;
    const uint32_t *px = image.pixels;
    for (size_t block = 0; ok && block < blockCount; ++block) {
        int32_t y0 = int32_t(block) * kBlockHeight;
        int32_t count = std::min(kBlockHeight, height - y0);
        for (int32_t line = 0; line < count; ++line) {
            int32_t y = y0 + line;
            const uint32_t *row = px + size_t(y) * size_t(width);
            // Each byte of the pixel minus the one above (0 on the first line) is taken relative
            // to the same difference one pixel left, the inverse of the decoder's running sum plus
            // the line above. With 0x10 above, 0x15 current and a left difference of 3, v = 5 and
            // d = 2.
            uint8_t prevV[4] = {0, 0, 0, 0};
            for (int32_t x = 0; x < width; ++x) {
                uint32_t cur = row[x];
                uint32_t up = y > 0 ? row[x - width] : 0;
                uint8_t d[4];
                for (int k = 0; k < 4; ++k) {
                    uint8_t v = uint8_t((cur >> (8 * k)) - (up >> (8 * k)));
                    d[k] = uint8_t(v - prevV[k]);
                    prevV[k] = v;
                }
                size_t at = size_t(line) * size_t(width) + size_t(x);
                if (colours == 1) {
                    channels[at] = d[0];
                    continue;
                }
                // B and R are stored minus G; the decoder adds G back.
                channels[at] = uint8_t(d[0] - d[1]);
                channels[chanSize + at] = d[1];
                channels[2 * chanSize + at] = uint8_t(d[2] - d[1]);
                if (colours == 4)
                    channels[3 * chanSize + at] = d[3];
            }
        }
        size_t blockStart = out.size;
        size_t need = size_t(width) * size_t(count);
        for (int c = 0; ok && c < colours; ++c) {
            const uint8_t *data = channels.get() + size_t(c) * chanSize;
            std::memcpy(&saved, &comp[0], sizeof saved);
            packed.size = 0;
            ok = tlgSlideEncode(comp[0], data, need, packed);
            if (!ok)
                break;
            // Compressed output is kept only when it is shorter than the raw channel, because the
            // decoder adds raw channels to no dictionary.
            if (packed.size < need) {
                ok = out.push(0) && out.pushLe32(uint32_t(packed.size)) &&
                     out.append(packed.data, packed.size);
            } else {
                // Stored raw; the dictionary goes on from before this channel.
                std::memcpy(&comp[0], &saved, sizeof saved);
                ok = out.push(1) && out.pushLe32(uint32_t(need)) && out.append(data, need);
            }
        }
        // The table entry counts every byte of the block, channel headers included.
        if (ok)
            wrLe32(out.data + tablePos + block * 4, uint32_t(out.size - blockStart));
    }
    std::free(comp);
    return ok;
}
