// TLG5/TLG6 codecs and the TLG file shapes: hand-assembled streams as known answers, round
// trips over sizes, colour counts and picture kinds, the vector variants against the scalar
// ones, and malformed streams.

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "image/image_ops.h"
#include "image/tlg_codec.h"
#include "image_fixtures.h"

using namespace imgtest;

namespace {

Bytes encodeStream(const Image *img, int depth, bool tlg6)
{
    ByteBuffer out;
    EXPECT_TRUE(encodeTlg(img, depth, tlg6, false, out));
    return Bytes(out.data, out.data + out.size);
}

Bytes withMark(const char *mark, std::initializer_list<uint8_t> rest)
{
    Bytes b(mark, mark + kTlgMarkSize);
    b.insert(b.end(), rest);
    return b;
}

void putLe32(Bytes &b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        b.push_back(uint8_t(v >> s));
}

// The expected decode of an image saved at `depth`: 8 keeps B as grey, 24 makes it opaque.
uint32_t expectedPixel(uint32_t v, int depth)
{
    if (depth == 8)
        return (v & 0xFF) * 0x010101u | 0xFF000000u;
    if (depth == 24)
        return v | 0xFF000000u;
    return v;
}

} // namespace

// TLG5 with raw channels, 2 x 2, 3 colours: channel bytes are differences to the left and
// above with G folded out of B and R.
TEST(Tlg, Tlg5HandAssembledRawStream)
{
    // Pixels (B,G,R): (10,20,30) (15,25,35) / (11,21,31) (20,20,20).
    Bytes s = withMark(kTlg5Mark, {3});
    putLe32(s, 2);
    putLe32(s, 2);
    putLe32(s, 4);
    putLe32(s, 3 * (5 + 4));
    // Line 0: v = (10,20,30), (15,25,35) -> d = (10,20,30), (5,5,5).
    // Line 1: v = (1,1,1), (5,-5,-15) -> d = (1,1,1), (4,-6,-16).
    // c0 = dB - dG, c1 = dG, c2 = dR - dG.
    const uint8_t c0[4] = {uint8_t(10 - 20), 0, 0, uint8_t(4 + 6)};
    const uint8_t c1[4] = {20, 5, 1, uint8_t(-6)};
    const uint8_t c2[4] = {10, 0, 0, uint8_t(-16 + 6)};
    for (const uint8_t *c : {c0, c1, c2}) {
        s.push_back(1);
        putLe32(s, 4);
        s.insert(s.end(), c, c + 4);
    }
    ImagePtr img = load(s);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->bpp, 24);
    EXPECT_EQ(img.at(0, 0), 0xFF1E140Au);
    EXPECT_EQ(img.at(1, 0), 0xFF23190Fu);
    EXPECT_EQ(img.at(0, 1), 0xFF1F150Bu);
    EXPECT_EQ(img.at(1, 1), 0xFF141414u);
}

// TLG6, 1 x 1, one colour, value 0x80: the residual -128 (m = 254, k = 0) cannot be written
// in unary inside its 32-bit group and goes through the escape byte. The encoder must write
// exactly this stream and the decoder must read it.
TEST(Tlg, Tlg6EscapeCodeKnownStream)
{
    Bytes s = withMark(kTlg6Mark, {1, 0, 0, 0});
    putLe32(s, 1);
    putLe32(s, 1);
    putLe32(s, 40);                  // maximum bit length
    putLe32(s, 2);                   // filter types: one literal group
    s.insert(s.end(), {0x00, 0x01}); // AVG, transform 0
    putLe32(s, 40);                  // record: 40 bits, method 0
    // bit 0: non-zero run; bit 1: run length 1; bits 2-31 zero; byte 4: q = 254.
    s.insert(s.end(), {0x03, 0x00, 0x00, 0x00, 0xFE});
    while (s.size() < 48)
        s.push_back(0); // decoders ignore what follows the last band
    ImagePtr img = load(s);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(img.at(0, 0), 0xFF808080u);

    ImagePtr src(createImage(1, 1, 24));
    src->pixels[0] = 0xFF000080u;
    Bytes encoded = encodeStream(src.get(), 8, true);
    EXPECT_EQ(encoded, Bytes(s.begin(), s.begin() + long(encoded.size())));
    EXPECT_EQ(encoded.size(), 11u + 4 + 8 + 8 + 2 + 4 + 5);
}

struct RoundTripCase {
    int w, h;
    Pattern pattern;
};

TEST(Tlg, RoundTripsEverySizeColourCountAndCodec)
{
    const RoundTripCase cases[] = {
        {1, 1, Pattern::Noise},      {3, 2, Pattern::Noise},   {8, 8, Pattern::Gradient},
        {9, 17, Pattern::Mixed},     {17, 9, Pattern::Noise},  {33, 10, Pattern::Flat},
        {64, 64, Pattern::Gradient}, {70, 41, Pattern::Mixed}, {128, 3, Pattern::Flat},
        {5, 130, Pattern::Noise},
    };
    for (const RoundTripCase &c : cases)
        for (int depth : {8, 24, 32})
            for (bool tlg6 : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.w << "x" << c.h << " pattern " << int(c.pattern) << " depth "
                             << depth << (tlg6 ? " TLG6" : " TLG5"));
                ImagePtr src = makePicture(c.w, c.h, c.pattern, true, uint32_t(c.w * 31 + c.h));
                Bytes stream = encodeStream(src.get(), depth, tlg6);
                if (stream.size() < 48)
                    stream.resize(48, 0);
                ImagePtr back = load(stream);
                ASSERT_TRUE(back);
                EXPECT_EQ(back->bpp, depth);
                size_t wrong = 0;
                for (int32_t i = 0; i < src->pixelCount; ++i)
                    wrong += back->pixels[i] != expectedPixel(src->pixels[i], depth);
                EXPECT_EQ(wrong, 0u);
            }
}

// The vector variants of the line composition, transforms and MED prediction give the same
// pixels as the scalar code.
TEST(Tlg, VectorAndScalarDecodersAgree)
{
    for (Pattern p : {Pattern::Noise, Pattern::Mixed})
        for (int depth : {24, 32})
            for (bool tlg6 : {false, true}) {
                ImagePtr src = makePicture(61, 29, p, true, 7);
                Bytes stream = encodeStream(src.get(), depth, tlg6);
                g_imageUseSimd = false;
                ImagePtr scalar = load(stream);
                g_imageUseSimd = true;
                ImagePtr vector = load(stream);
                ASSERT_TRUE(scalar && vector);
                EXPECT_EQ(countDiffs(scalar.get(), vector.get()), 0u);
            }
}

// TLG6 chooses per block among 16 transforms and two predictors; a picture whose blocks each
// favour a different one must still round-trip, and the stream must use more than one choice.
TEST(Tlg, Tlg6UsesSeveralFilterTypes)
{
    ImagePtr src = makePicture(96, 48, Pattern::Mixed, false, 3);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            int block = (y / 8) * 12 + x / 8;
            uint32_t base = uint32_t(x * 3 + y * 5);
            uint32_t b = base, g = base * uint32_t(block % 4), r = base * uint32_t(block % 3);
            src->pixels[y * 96 + x] = (b & 0xFF) | (g & 0xFF) << 8 | (r & 0xFF) << 16 | 0xFF000000u;
        }
    Bytes stream = encodeStream(src.get(), 24, true);
    size_t filterSize = rdLe32(stream.data() + 27);
    TlgLzssState st;
    tlgLzssInitPrimed(st);
    uint8_t filters[12 * 6];
    ASSERT_TRUE(tlgLzssDecode(st, stream.data() + 31, filterSize, filters, sizeof filters));
    std::vector<bool> seen(32);
    for (uint8_t f : filters)
        seen[f] = true;
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), 3);
    ImagePtr back = load(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(countDiffs(src.get(), back.get()), 0u);
}

// With two workers a helper thread decodes the G, R and A records ahead of the pixels; the
// result must equal the one-thread decode, for pictures taller than the decoder's look-ahead
// and for streams damaged anywhere (accepted or rejected alike, never outside the buffers).
TEST(Tlg, Tlg6HelperThreadDecodesAsOneThread)
{
    struct Workers {
        explicit Workers(int n) { imageSetWorkerCount(n); }
        ~Workers() { imageSetWorkerCount(0); }
    };
    auto decodeWith = [](int workers, const Bytes &stream) {
        Workers w(workers);
        return load(stream);
    };
    for (int depth : {8, 24, 32}) {
        SCOPED_TRACE(depth);
        ImagePtr src = makePicture(301, 250, Pattern::Mixed, true, 11);
        const Bytes good = encodeStream(src.get(), depth, true);
        ImagePtr one = decodeWith(1, good);
        ImagePtr two = decodeWith(2, good);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(countDiffs(one.get(), two.get()), 0u);
        for (int32_t i = 0; i < src->pixelCount; ++i)
            ASSERT_EQ(two->pixels[i], expectedPixel(src->pixels[i], depth)) << i;
        // Damage in the first, middle and last records, and streams cut short.
        const size_t spots[] = {good.size() / 8, good.size() / 2, good.size() - 3};
        for (size_t at : spots) {
            Bytes bad = good;
            bad[at] ^= 0x5A;
            ImagePtr a = decodeWith(1, bad), b = decodeWith(2, bad);
            ASSERT_EQ(bool(a), bool(b)) << at;
            if (a) {
                EXPECT_EQ(countDiffs(a.get(), b.get()), 0u) << at;
            }
            Bytes cut(good.begin(), good.begin() + long(at));
            EXPECT_FALSE(decodeWith(2, cut)) << at;
        }
    }
}

// LZSS: references that overlap the bytes being written repeat them; the dictionary carries
// over between calls; overlong output, cut-off references and short output are rejected.
TEST(Tlg, LzssDecoderSemantics)
{
    TlgLzssState st;
    tlgLzssInitZero(st);
    // Literals 'a' 'b', then a reference to position 0 of length 6 (overlapping).
    const uint8_t in[] = {0x04, 'a', 'b', 0x00, 0x30};
    uint8_t out[8];
    ASSERT_TRUE(tlgLzssDecode(st, in, sizeof in, out, 8));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 8), "abababab");
    EXPECT_EQ(st.r, 8u);
    // A long reference (15 + extra byte) into the zero-filled part of the dictionary.
    const uint8_t longRef[] = {0x01, 0x00, 0xFF, 0x02};
    uint8_t zeros[20];
    ASSERT_TRUE(tlgLzssDecode(st, longRef, sizeof longRef, zeros, 20));
    EXPECT_EQ(std::count(zeros, zeros + 20, 0), 20);

    const uint8_t cutRef[] = {0x01, 0x00};
    const uint8_t cutExtra[] = {0x01, 0x00, 0xF0};
    for (auto [data, size, want] :
         {std::tuple{in, sizeof in, size_t(7)}, std::tuple{in, sizeof in, size_t(9)},
          std::tuple{cutRef, sizeof cutRef, size_t(3)},
          std::tuple{cutExtra, sizeof cutExtra, size_t(18)}}) {
        tlgLzssInitZero(st);
        uint8_t buf[16];
        EXPECT_FALSE(tlgLzssDecode(st, data, size, buf, want));
    }
}

// The slide compressor's output decodes back for inputs with long and overlapping matches and
// across several calls sharing the state (as TLG5 channels do).
TEST(Tlg, SlideCompressorRoundTrip)
{
    auto *comp = new TlgSlideCompressor;
    tlgSlideInit(*comp);
    TlgLzssState st;
    tlgLzssInitZero(st);
    for (uint32_t seed = 0; seed < 6; ++seed) {
        Bytes input(3000 + seed * 700);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = seed % 2 ? uint8_t(hashMix(uint32_t(i / 37) + seed) % 5)
                                : uint8_t(hashMix(uint32_t(i) + seed));
        ByteBuffer packed;
        ASSERT_TRUE(tlgSlideEncode(*comp, input.data(), input.size(), packed));
        if (seed % 2) {
            EXPECT_LT(packed.size, input.size() / 2);
        }
        Bytes back(input.size());
        ASSERT_TRUE(tlgLzssDecode(st, packed.data, packed.size, back.data(), back.size()));
        EXPECT_EQ(back, input);
    }
    delete comp;
}

// The container: the stream, then chunks; "tags" sets the layer info, other chunks are
// skipped. A save with layer info writes the container and loads back the same fields.
TEST(Tlg, ContainerTagsRoundTrip)
{
    ScratchDir dir;
    for (bool tlg6 : {false, true}) {
        ImagePtr src = makePicture(12, 7, Pattern::Mixed, true);
        std::strcpy(src->name, "face.bmp");
        src->left = -10;
        src->top = 70000;
        src->mode = 13;
        std::string path = dir.file(tlg6 ? "a6.tlg" : "a5.tlg");
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImageTlg, 0, tlg6 ? 1 : 0, 0));
        EXPECT_STREQ(src->name, "face.tlg");
        Bytes file = readFile(path);
        ASSERT_GE(file.size(), 15u);
        EXPECT_EQ(0, std::memcmp(file.data(), kTlg0Mark, kTlgMarkSize));
        ImagePtr back = load(file);
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->name, "face.tlg");
        EXPECT_EQ(back->left, -10);
        EXPECT_EQ(back->top, 70000);
        EXPECT_EQ(back->mode, 13);
        EXPECT_EQ(countDiffs(src.get(), back.get()), 0u);

        // An unknown chunk ahead of the tags is skipped.
        size_t streamEnd = 15 + rdLe32(file.data() + 11);
        Bytes extra = {'x', 'y', 'z', 'w', 3, 0, 0, 0, 1, 2, 3};
        file.insert(file.begin() + long(streamEnd), extra.begin(), extra.end());
        ImagePtr again = load(file);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->mode, 13);
        // A chunk that runs past the end is truncated data.
        file.resize(file.size() - 1);
        EXPECT_FALSE(load(file));
    }
    // Without layer info the file is the bare stream.
    ImagePtr plain = makePicture(4, 4, Pattern::Noise, false);
    std::string path = dir.file("plain.tlg");
    ASSERT_TRUE(saveImage(path.c_str(), plain.get(), kImageTlg, 24, 1, 0));
    EXPECT_EQ(0, std::memcmp(readFile(path).data(), kTlg6Mark, kTlgMarkSize));
}

TEST(Tlg, HeaderProbe)
{
    ImagePtr src = makePicture(300, 7, Pattern::Flat, true);
    for (auto [depth, tlg6] : {std::pair{32, false}, std::pair{24, true}, std::pair{8, true}}) {
        Bytes s = encodeStream(src.get(), depth, tlg6);
        int32_t w = -1, h = -1, bits = -1;
        loadHeader(s.data(), s.size(), &w, &h, &bits);
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 7);
        EXPECT_EQ(bits, depth);
    }
}

// Malformed streams: every truncation and single-byte corruption of small valid streams is
// either rejected or decoded within bounds (AddressSanitizer watches), and specific lies in
// the header are rejected.
TEST(Tlg, MalformedStreamsAreRejectedSafely)
{
    ImagePtr src = makePicture(19, 11, Pattern::Mixed, true, 5);
    for (bool tlg6 : {false, true}) {
        Bytes good = encodeStream(src.get(), 32, tlg6);
        for (size_t cut = 0; cut < good.size(); ++cut) {
            Bytes t(good.begin(), good.begin() + long(cut));
            EXPECT_FALSE(load(t)) << "cut at " << cut;
        }
        // Size fields are left to the table of lies below (they only make huge images).
        const size_t sizeFieldsEnd = tlg6 ? 23 : 20;
        for (size_t i = sizeFieldsEnd; i < good.size(); ++i)
            for (uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes t = good;
                t[i] ^= flip;
                ImagePtr img = load(t);
                if (img) {
                    EXPECT_EQ(img->pixelCount, img->width * img->height);
                }
            }
    }
    Bytes tlg5 = encodeStream(src.get(), 32, false);
    Bytes tlg6 = encodeStream(src.get(), 32, true);
    struct Lie {
        const Bytes *base;
        size_t offset;
        uint32_t value;
        int bytes;
    };
    const Lie lies[] = {
        {&tlg5, 11, 2, 1},          // colour count
        {&tlg5, 12, 0x40000000, 4}, // width * height * 4 overflows
        {&tlg5, 16, 0xFFFFFFFF, 4}, // negative height
        {&tlg5, 20, 0, 4},          // block height 0
        {&tlg6, 11, 2, 1},          // colour count
        {&tlg6, 12, 1, 1},          // data flags
        {&tlg6, 15, 0x10000, 4},    // 65536 x 11: more values than the records code
        {&tlg6, 19, 0x7FFFFFFF, 4}, // width * height overflows
        {&tlg6, 23, 1, 4},          // records longer than the stated maximum
        {&tlg6, 27, 0xFFFFFFF0, 4}, // filter data larger than the block
    };
    for (const Lie &lie : lies) {
        Bytes t = *lie.base;
        for (int k = 0; k < lie.bytes; ++k)
            t[lie.offset + size_t(k)] = uint8_t(lie.value >> (8 * k));
        EXPECT_FALSE(load(t)) << "offset " << lie.offset;
    }
    // A block shorter than 48 bytes is no TLG file, whatever it holds.
    Bytes tiny = encodeStream(makePicture(1, 1, Pattern::Flat, false).get(), 24, false);
    ASSERT_LT(tiny.size(), 48u);
    EXPECT_FALSE(load(tiny));
    tiny.resize(48, 0);
    EXPECT_TRUE(load(tiny));
    EXPECT_FALSE(load(Bytes{'T', 'L', 'G', '7'}));
}

// A TLG6 record whose runs or values claim more than the band holds, or whose bits run past
// the record, is rejected.
TEST(Tlg, Tlg6RecordOverrunsAreRejected)
{
    auto stream = [](std::initializer_list<uint8_t> record, uint32_t bits) {
        Bytes s = withMark(kTlg6Mark, {1, 0, 0, 0});
        putLe32(s, 1);
        putLe32(s, 1);
        putLe32(s, 64);
        putLe32(s, 2);
        s.insert(s.end(), {0x00, 0x01});
        putLe32(s, bits);
        s.insert(s.end(), record);
        s.resize(std::max<size_t>(s.size(), 48), 0);
        return s;
    };
    // Run of 2 values in a 1-value band (gamma 010 -> 2).
    EXPECT_FALSE(load(stream({0x04}, 8)));
    // The escape's q byte lies beyond the record's stated 8 bits.
    EXPECT_FALSE(load(stream({0x03, 0x00, 0x00, 0x00, 0xFE}, 8)));
    // The same record with its full 40 bits is fine.
    EXPECT_TRUE(load(stream({0x03, 0x00, 0x00, 0x00, 0xFE}, 40)));
    // A run-length code of 63 zero bits.
    EXPECT_FALSE(load(stream({0x01, 0, 0, 0, 0, 0, 0, 0, 0x01}, 72)));
}

// The Golomb decoder reads only inside the stream, wherever its last record ends. Streams are
// decoded from a heap block of exactly their size, so that a read past the end is seen by the
// address sanitizer: a real picture, whose last record ends the stream, and garbage records
// that make the decoder run ahead of their bits, followed by 0 to 24 bytes of a last record.
TEST(Tlg, Tlg6DecoderReadsOnlyInsideTheStream)
{
    auto decodeExact = [](const Bytes &s) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[s.size()]);
        std::memcpy(exact.get(), s.data(), s.size());
        return ImagePtr(tlg6Decode(exact.get(), s.size()));
    };
    ImagePtr src = makePicture(19, 11, Pattern::Mixed, false, 3);
    const Bytes good = encodeStream(src.get(), 8, true);
    ImagePtr img = decodeExact(good);
    ASSERT_TRUE(img);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(img.at(x, y), expectedPixel(src.at(x, y), 8)) << x << "," << y;

    const size_t filterSize =
        size_t(good[27]) | size_t(good[28]) << 8 | size_t(good[29]) << 16 | size_t(good[30]) << 24;
    const Bytes head(good.begin(), good.begin() + 31 + long(filterSize));
    uint32_t seed = 1;
    for (uint32_t firstBytes = 0; firstBytes <= 8; ++firstBytes)
        for (uint32_t lastBytes = 0; lastBytes <= 24; ++lastBytes)
            for (int trial = 0; trial < 10; ++trial) {
                Bytes s = head;
                s[23] = s[24] = s[25] = 0xFF; // records may be of any length
                s[26] = 0;
                putLe32(s, firstBytes * 8);
                for (uint32_t i = 0; i < firstBytes; ++i)
                    s.push_back(uint8_t(seed = hashMix(seed + 1)));
                putLe32(s, lastBytes * 8);
                for (uint32_t i = 0; i < lastBytes; ++i)
                    s.push_back(uint8_t(seed = hashMix(seed + 1)));
                ImagePtr garbage = decodeExact(s);
                if (garbage) {
                    EXPECT_EQ(garbage->pixelCount, 19 * 11);
                }
            }
}

// A TLG5 channel stored raw leaves the dictionary as it was: a noisy first block (raw
// channels) followed by blocks that compress must decode with the dictionary the encoder saw.
TEST(Tlg, Tlg5RawChannelsDoNotEnterTheDictionary)
{
    ImagePtr src = makePicture(64, 12, Pattern::Noise, false, 77);
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 64; ++x)
            src->pixels[y * 64 + x] = 0xFF000000u | uint32_t((x / 8) * 0x102030);
    Bytes stream = encodeStream(src.get(), 24, false);
    // Walk the channel records: marks 1 (raw) in block 0, 0 (compressed) afterwards.
    size_t pos = 24 + 3 * 4;
    std::vector<int> marks;
    while (pos + 5 <= stream.size()) {
        marks.push_back(stream[pos]);
        pos += 5 + rdLe32(stream.data() + pos + 1);
    }
    ASSERT_EQ(marks.size(), 9u);
    EXPECT_EQ(std::vector<int>(marks.begin(), marks.begin() + 3), std::vector<int>(3, 1));
    EXPECT_EQ(std::vector<int>(marks.begin() + 3, marks.end()), std::vector<int>(6, 0));
    ImagePtr back = load(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(countDiffs(back.get(), src.get()), 0u);
}
