#pragma once
// The TLG pixel codecs: TLG5 (line differences + byte LZSS) and TLG6 (8x8 blocks, MED/AVG
// prediction, colour decorrelation, adaptive Golomb-Rice codes), and the LZSS coder both use.
// Streams begin with their 11-byte mark; decoders check everything against the block they are
// given and never read or write outside it.

#include <cstddef>
#include <cstdint>

#include "image/image_internal.h"

inline constexpr size_t kTlgMarkSize = 11;
inline constexpr char kTlg5Mark[] = "TLG5.0\0raw\x1a";
inline constexpr char kTlg6Mark[] = "TLG6.0\0raw\x1a";
inline constexpr char kTlg0Mark[] = "TLG0.0\0sds\x1a";

// LZSS decoder state: a 4096-byte ring dictionary and its write position.
struct TlgLzssState {
    uint8_t dict[4096];
    uint32_t r;
};
// Zero dictionary (TLG5) or the primed dictionary of the TLG6 filter types.
void tlgLzssInitZero(TlgLzssState &state);
void tlgLzssInitPrimed(TlgLzssState &state);
// Decodes all of in into exactly outSize bytes. False when the output would be longer or
// shorter, or a reference is cut off.
[[nodiscard]] bool tlgLzssDecode(TlgLzssState &state, const uint8_t *in, size_t inSize,
                                 uint8_t *out, size_t outSize);

// LZSS encoder: the window, its position and, for each two-byte key, the chain of window
// positions holding that key, newest first. Plain data: copy it to save and restore the state.
struct TlgSlideCompressor {
    uint8_t window[4096];
    int32_t r;
    int16_t head[65536];
    int16_t next[4096];
    int16_t prev[4096];
};
void tlgSlideInit(TlgSlideCompressor &c);
// Initialised and then fed the primed dictionary, as the TLG6 filter types need.
void tlgSlideInitPrimed(TlgSlideCompressor &c);
[[nodiscard]] bool tlgSlideEncode(TlgSlideCompressor &c, const uint8_t *in, size_t size,
                                  ByteBuffer &out);

// Decoders of a bare stream (starting at its mark). Null when the stream is malformed.
Image *tlg5Decode(const uint8_t *stream, size_t size);
Image *tlg6Decode(const uint8_t *stream, size_t size);

// Encoders append a bare stream for colours 1 (B lane), 3 (B, G, R) or 4 (B, G, R, A).
[[nodiscard]] bool tlg5Encode(const Image &image, int colours, ByteBuffer &out);
[[nodiscard]] bool tlg6Encode(const Image &image, int colours, ByteBuffer &out);

// The Golomb parameter table: k for adaptive state n (0-3) and accumulated a (0-1023), from
// the number of consecutive a values taking k = 0, 1, ..., 8.
struct TlgGolombTable {
    uint8_t k[4][1024];
};
consteval TlgGolombTable tlgMakeGolombTable()
{
    constexpr int runs[4][9] = {{3, 7, 15, 27, 63, 108, 223, 448, 130},
                                {3, 5, 13, 24, 51, 95, 192, 384, 257},
                                {2, 5, 12, 21, 39, 86, 155, 320, 384},
                                {2, 3, 9, 18, 33, 61, 129, 258, 511}};
    TlgGolombTable t{};
    for (int n = 0; n < 4; ++n) {
        int a = 0;
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < runs[n][k]; ++i)
                t.k[n][a++] = uint8_t(k);
    }
    return t;
}
inline constexpr TlgGolombTable kTlgGolomb = tlgMakeGolombTable();
