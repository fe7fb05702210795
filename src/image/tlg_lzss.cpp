// The byte LZSS of TLG: groups of a flag byte and up to eight items, each a literal byte or a
// reference (12-bit window position, length 3-18 in the high nibble, 15 meaning 18 + one
// extra byte) into a 4096-byte ring dictionary that every output byte also enters.

#include <algorithm>
#include <cstring>

#include "image/tlg_codec.h"

namespace {

constexpr uint32_t kWindow = 4096;
constexpr uint32_t kMask = kWindow - 1;
constexpr int kMaxMatch = 273;

void fillPrimed(uint8_t *dict)
{
    // 512 groups of eight bytes: four bytes of i followed by four bytes of j.
    uint8_t *p = dict;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 16; ++j) {
            std::memset(p, i, 4);
            std::memset(p + 4, j, 4);
            p += 8;
        }
}

} // namespace

void tlgLzssInitZero(TlgLzssState &state)
{
    std::memset(state.dict, 0, sizeof state.dict);
    state.r = 0;
}

void tlgLzssInitPrimed(TlgLzssState &state)
{
    fillPrimed(state.dict);
    state.r = 0;
}

bool tlgLzssDecode(TlgLzssState &state, const uint8_t *in, size_t inSize, uint8_t *out,
                   size_t outSize)
{
    uint8_t *dict = state.dict;
    uint32_t r = state.r;
    const uint8_t *p = in;
    const uint8_t *end = in + inSize;
    size_t o = 0;
    while (p < end) {
        unsigned flags = *p++;
        for (int item = 0; item < 8 && p < end; ++item, flags >>= 1) {
            if (!(flags & 1)) {
                if (o == outSize)
                    return false;
                uint8_t c = *p++;
                out[o++] = c;
                dict[r] = c;
                r = (r + 1) & kMask;
                continue;
            }
            if (end - p < 2)
                return false;
            uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            p += 2;
            uint32_t src = word & kMask;
            uint32_t len = (word >> 12) + 3;
            if (len == 18) {
                if (p == end)
                    return false;
                len += *p++;
            }
            if (len > outSize - o)
                return false;
            // Byte-by-byte semantics: a source behind r that overlaps the destination repeats
            // the bytes just written. Without wrap and without such overlap a block move is
            // the same.
            if (src + len <= kWindow && r + len <= kWindow && (src >= r || src + len <= r)) {
                std::memmove(dict + r, dict + src, len);
                std::memcpy(out + o, dict + r, len);
                o += len;
                r = (r + len) & kMask;
            } else {
                for (uint32_t i = 0; i < len; ++i) {
                    uint8_t c = dict[src];
                    src = (src + 1) & kMask;
                    out[o++] = c;
                    dict[r] = c;
                    r = (r + 1) & kMask;
                }
            }
        }
    }
    state.r = r;
    return o == outSize;
}

namespace {

inline uint32_t keyAt(const TlgSlideCompressor &c, uint32_t pos)
{
    return uint32_t(c.window[pos]) | uint32_t(c.window[(pos + 1) & kMask]) << 8;
}

void chainRemove(TlgSlideCompressor &c, uint32_t pos, uint32_t key)
{
    int16_t prev = c.prev[pos];
    int16_t next = c.next[pos];
    if (prev >= 0)
        c.next[prev] = next;
    else
        c.head[key] = next;
    if (next >= 0)
        c.prev[next] = prev;
}

void chainInsertHead(TlgSlideCompressor &c, uint32_t pos, uint32_t key)
{
    int16_t first = c.head[key];
    c.prev[pos] = -1;
    c.next[pos] = first;
    if (first >= 0)
        c.prev[first] = int16_t(pos);
    c.head[key] = int16_t(pos);
}

// Writes one consumed byte at the window position and re-files the two positions whose keys
// it changes.
void slidePut(TlgSlideCompressor &c, uint8_t byte)
{
    uint32_t r = uint32_t(c.r);
    uint32_t before = (r - 1) & kMask;
    chainRemove(c, before, keyAt(c, before));
    chainRemove(c, r, keyAt(c, r));
    c.window[r] = byte;
    chainInsertHead(c, before, keyAt(c, before));
    chainInsertHead(c, r, keyAt(c, r));
    c.r = int32_t((r + 1) & kMask);
}

} // namespace

void tlgSlideInit(TlgSlideCompressor &c)
{
    std::memset(c.window, 0, sizeof c.window);
    c.r = 0;
    std::memset(c.head, 0xFF, sizeof c.head);
    c.head[0] = 0;
    for (uint32_t i = 0; i < kWindow; ++i) {
        c.prev[i] = int16_t(int(i) - 1);
        c.next[i] = i + 1 < kWindow ? int16_t(i + 1) : int16_t(-1);
    }
}

void tlgSlideInitPrimed(TlgSlideCompressor &c)
{
    tlgSlideInit(c);
    uint8_t primed[kWindow];
    fillPrimed(primed);
    ByteBuffer discarded;
    // The buffer can only fail to grow when memory is exhausted; the window is primed anyway
    // because every byte is consumed before it is emitted.
    (void)tlgSlideEncode(c, primed, kWindow, discarded);
}

bool tlgSlideEncode(TlgSlideCompressor &c, const uint8_t *in, size_t size, ByteBuffer &out)
{
    uint8_t group[1 + 8 * 3];
    size_t groupLen = 1;
    int items = 0;
    group[0] = 0;
    bool ok = true;
    size_t i = 0;
    while (i < size) {
        size_t left = size - i;
        int bestLen = 0;
        uint32_t bestPos = 0;
        if (left >= 3) {
            uint32_t r = uint32_t(c.r);
            uint32_t skip = (r + 1) & kMask;
            int maxLen = int(std::min<size_t>(kMaxMatch, left - 1));
            uint32_t key = uint32_t(in[i]) | uint32_t(in[i + 1]) << 8;
            for (int pos = c.head[key]; pos >= 0; pos = c.next[pos]) {
                if (uint32_t(pos) == r || uint32_t(pos) == skip)
                    continue;
                int len = 0;
                uint32_t q = uint32_t(pos);
                while (len < maxLen && q != r && c.window[q] == in[i + len]) {
                    ++len;
                    q = (q + 1) & kMask;
                }
                if (len > bestLen) {
                    bestLen = len;
                    bestPos = uint32_t(pos);
                    if (len >= maxLen)
                        break;
                }
            }
        }
        if (bestLen >= 3) {
            group[0] |= uint8_t(1u << items);
            if (bestLen < 18) {
                uint32_t word = bestPos | uint32_t(bestLen - 3) << 12;
                group[groupLen++] = uint8_t(word);
                group[groupLen++] = uint8_t(word >> 8);
            } else {
                uint32_t word = bestPos | 0xF000u;
                group[groupLen++] = uint8_t(word);
                group[groupLen++] = uint8_t(word >> 8);
                group[groupLen++] = uint8_t(bestLen - 18);
            }
            for (int k = 0; k < bestLen; ++k)
                slidePut(c, in[i + k]);
            i += size_t(bestLen);
        } else {
            group[groupLen++] = in[i];
            slidePut(c, in[i]);
            ++i;
        }
        if (++items == 8) {
            ok = out.append(group, groupLen) && ok;
            groupLen = 1;
            items = 0;
            group[0] = 0;
        }
    }
    if (items > 0)
        ok = out.append(group, groupLen) && ok;
    return ok;
}
