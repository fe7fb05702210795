// PNG (files from an independent writer and from ImageMagick), BMP and TGA (hand-built files),
// header probing and decoding into an existing image.

#include "image/image_internal.h"
#include "image_fixtures.h"

using namespace imgtest;

namespace {

// One row of samples for the mini PNG writer.
Bytes samples(std::initializer_list<int> values)
{
    // Each value is narrowed to uint8_t, so the argument lists hold raw sample bytes in file
    // order, for example 16-bit samples as high byte then low byte.
    Bytes b;
    for (int v : values)
        b.push_back(uint8_t(v));
    return b;
}

// One decoding case: a spec for the mini PNG writer, the bpp the loader must report, and the
// expected pixels as 0xAARRGGBB, for example samples 1,2,3 with no alpha giving 0xFF010203.
struct PngCase {
    const char *what;
    PngSpec spec;
    int bpp;
    std::vector<uint32_t> pixels; // expected, row-major
};

// Later tests pick cases by index: 0 is the RGB case, 1 the 2x1 RGBA case and 2 the 2x2 grey case,
// so new cases belong at the end.
std::vector<PngCase> pngCases()
{
    std::vector<PngCase> cases;
    auto add = [&](const char *what, uint8_t type, uint8_t depth, std::vector<Bytes> rows,
                   uint32_t w, int bpp, std::vector<uint32_t> px, Bytes palette = {},
                   Bytes trns = {}) {
        PngSpec s;
        s.width = w;
        // The height comes from the number of rows given, so a case cannot disagree with its own
        // rows.
        s.height = uint32_t(rows.size());
        s.colourType = type;
        s.depth = depth;
        s.rows = std::move(rows);
        s.palette = std::move(palette);
        s.trns = std::move(trns);
        cases.push_back({what, s, bpp, std::move(px)});
    };
    add("rgb", 2, 8, {samples({1, 2, 3, 250, 251, 252})}, 2, 24, {0xFF010203u, 0xFFFAFBFCu});
    // The fourth sample of each pixel is alpha, so 1,2,3,4 becomes 0x04010203 and an alpha of 0 is
    // kept rather than forced opaque.
    add("rgba", 6, 8, {samples({1, 2, 3, 4, 9, 8, 7, 0})}, 2, 32, {0x04010203u, 0x00090807u});
    // A grey sample is copied into all three channels: 77 is 0x4D, giving 0xFF4D4D4D.
    add("grey", 0, 8, {samples({0, 77}), samples({255, 7})}, 2, 24,
        {0xFF000000u, 0xFF4D4D4Du, 0xFFFFFFFFu, 0xFF070707u});
    // For grey the tRNS chunk holds one 16-bit level, here bytes 0,7 meaning 7, so only the pixel
    // equal to 7 gets alpha 0; having tRNS raises bpp to 32.
    add("grey+tRNS", 0, 8, {samples({7, 8})}, 2, 32, {0x00070707u, 0xFF080808u}, {},
        samples({0, 7}));
    // Samples come in grey, alpha pairs: (10,20) gives grey 0x0A with alpha 0x14.
    add("grey+alpha", 4, 8, {samples({10, 20, 30, 40})}, 2, 32, {0x140A0A0Au, 0x281E1E1Eu});
    // Indices 1, 0, 2 pick the palette triples 4,5,6 then 1,2,3 then 7,8,9.
    add("palette", 3, 8, {samples({1, 0, 2})}, 3, 24, {0xFF040506u, 0xFF010203u, 0xFF070809u},
        samples({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // tRNS has one entry, so only index 0 gets alpha 0x80 and index 1, which has no entry, stays
    // opaque.
    add("palette+tRNS", 3, 8, {samples({0, 1})}, 2, 32, {0x80010203u, 0xFF040506u},
        samples({1, 2, 3, 4, 5, 6}), samples({0x80}));
    // Only the high byte of each 16-bit sample is kept: 0x1234, 0x5678, 0x9ABC give 0x12, 0x56,
    // 0x9A.
    add("rgb16", 2, 16, {samples({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})}, 1, 24, {0xFF12569Au});
    // 0xA0 is 1010 0000 in binary, so the first three bits 1,0,1 give white, black, white; the
    // remaining bits are row padding.
    add("grey1", 0, 1, {samples({0xA0})}, 3, 24, {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu});
    // The high nibble comes first: 0x10 yields index 1 and then index 0.
    add("palette4", 3, 4, {samples({0x10})}, 2, 24, {0xFF040506u, 0xFF010203u},
        samples({1, 2, 3, 4, 5, 6}));
    return cases;
}

} // namespace

TEST(Png, DecodesEveryColourTypeFromAnIndependentWriter)
{
    for (const PngCase &c : pngCases()) {
        SCOPED_TRACE(c.what);
        ImagePtr img = load(writePng(c.spec));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->bpp, c.bpp);
        // The count is asserted so that the indexing below stays in range.
        ASSERT_EQ(size_t(img->pixelCount), c.pixels.size());
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(img->pixels[i], c.pixels[i]) << "pixel " << i;
    }
}

TEST(Png, LayerTexts)
{
    PngSpec s = pngCases()[0].spec;
    // Left is read as a 32-bit hex value, so FFFFFFF6 gives -10; Top skips leading blanks and
    // tabs, and 1a gives 26; the lowercase "left" entry must leave left at -10.
    s.texts = {{"Name", "face.png"},
               {"Left", "FFFFFFF6"},
               {"Top", " \t1a"},
               {"Mode", " -3"},
               {"left", "5"}};
    ImagePtr img = load(writePng(s));
    ASSERT_TRUE(img);
    EXPECT_STREQ(img->name, "face.png");
    EXPECT_EQ(img->left, -10);
    EXPECT_EQ(img->top, 26);
    EXPECT_EQ(img->mode, -3);
}

// An interlaced file made by ImageMagick decodes to the same pixels as its source.
TEST(Png, InterlacedFileFromImageMagick)
{
    ScratchDir dir;
    // The picture goes to ImageMagick as PPM, which carries no alpha, so the comparison below is
    // an exact comparison of opaque pixels.
    ImagePtr src = makePicture(37, 23, Pattern::Mixed, false);
    writeFile(dir.file("src.ppm"), toPnm(src.get(), false));
    ASSERT_TRUE(
        run("convert '" + dir.file("src.ppm") + "' -interlace PNG '" + dir.file("i.png") + "'"));
    Bytes file = readFile(dir.file("i.png"));
    // Byte 28 is the IHDR interlace method: 8 bytes of signature, 8 of chunk length and type, then
    // 13 bytes of data ending with that flag; 1 means Adam7.
    ASSERT_EQ(file[28], 1) << "not interlaced";
    ImagePtr img = load(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(countDiffs(img.get(), src.get()), 0u);
}

TEST(Png, TruncatedOrCorruptFilesAreRejected)
{
    ImagePtr src = makePicture(20, 20, Pattern::Noise, true);
    PngSpec s;
    s.width = s.height = 20;
    s.colourType = 6;
    for (int y = 0; y < 20; ++y) {
        Bytes row;
        for (int x = 0; x < 20; ++x) {
            // The 0xAARRGGBB pixel is split into the R, G, B, A sample order of colour type 6.
            uint32_t v = src.at(x, y);
            row.insert(row.end(),
                       {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)});
        }
        s.rows.push_back(row);
    }
    // The truncation loop stops 12 bytes short of the end because the last chunk, IEND, is exactly
    // 12 bytes: length, type and CRC with no data.
    Bytes good = writePng(s);
    ASSERT_TRUE(load(good));
    // Everything up to the end of IDAT is needed.
    for (size_t cut = 2; cut < good.size() - 12; cut += 7)
        EXPECT_FALSE(load(Bytes(good.begin(), good.begin() + long(cut)))) << cut;
    Bytes badCrc = good;
    badCrc[30] ^= 1; // inside IHDR's CRC
    EXPECT_FALSE(load(badCrc));
    Bytes hugeWidth = good;
    // Byte 16 is the top byte of the big-endian width, so the width becomes at least 0x7F000000.
    hugeWidth[16] = 0x7F; // 2^31 - ish wide: refused before decoding
    EXPECT_FALSE(load(hugeWidth));
}

// Our PNG output read by ImageMagick, and the layer texts as written bytes.
TEST(Png, SaveIsReadableByImageMagickAndWritesLayerTexts)
{
    ScratchDir dir;
    ImagePtr src = makePicture(29, 13, Pattern::Mixed, true);
    // The ".bmp" extension must come out as "face.png" in the Name text, while src->name itself
    // keeps its value.
    std::strcpy(src->name, "face.bmp");
    src->left = -10;
    src->top = 0;
    src->mode = -3;
    for (int interlace : {0, 1}) {
        std::string path = dir.file("out.png");
        // The arguments after the format are depth, level and option; for PNG the option selects
        // interlacing, as the check of byte 28 confirms.
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImagePng, 32, 6, interlace));
        Bytes file = readFile(path);
        EXPECT_EQ(file[28], interlace);
        auto texts = pngTexts(file);
        std::vector<std::pair<std::string, std::string>> want = {
            {"Name", "face.png"}, {"Left", "FFFFFFF6"}, {"Top", "0"}, {"Mode", "-3"}};
        EXPECT_EQ(texts, want);
        ASSERT_TRUE(run("convert '" + path + "' '" + dir.file("back.ppm") + "'"));
        ImagePtr viaMagick = fromPnm(readFile(dir.file("back.ppm")));
        ASSERT_TRUE(viaMagick);
        // The mask 0xFFFFFF compares colour only, because the PPM read back from ImageMagick has
        // no alpha.
        EXPECT_EQ(countDiffs(viaMagick.get(), src.get(), 0xFFFFFF), 0u);
        ImagePtr back = load(file);
        ASSERT_TRUE(back);
        // The file read back through our own decoder must match in all 32 bits, alpha included.
        EXPECT_EQ(countDiffs(back.get(), src.get()), 0u);
        EXPECT_EQ(back->left, -10);
    }
    // Depth 24 drops alpha, depth 8 writes grey levels.
    std::string path = dir.file("d.png");
    ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImagePng, 24, 9, 0));
    ImagePtr opaque = load(readFile(path));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->bpp, 24);
    EXPECT_EQ(countDiffs(opaque.get(), src.get(), 0xFFFFFF), 0u);
    ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImagePng, 8, 1, 0));
    ImagePtr grey = load(readFile(path));
    ASSERT_TRUE(grey);
    for (int32_t i = 0; i < grey->pixelCount; ++i)
        ASSERT_EQ(grey->pixels[i], imageGreyLevel(src->pixels[i]) * 0x010101u | 0xFF000000u);
    // No layer info: no texts; a name without a three-letter extension stays as it is.
    src->name[0] = 0;
    src->mode = 0;
    ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImagePng, 0, 6, 0));
    EXPECT_TRUE(pngTexts(readFile(path)).empty());
    // None of these names has a dot followed by exactly three letters at the end of the last path
    // part, so none is rewritten.
    for (const char *name : {"face", "a.b", "dir.x/face", "x.jpeg"}) {
        std::strcpy(src->name, name);
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImagePng, 0, 6, 0));
        EXPECT_STREQ(src->name, name);
        EXPECT_EQ(pngTexts(readFile(path)).at(0).second, name);
    }
}

namespace {

// Writes the value low byte first, keeping only the given number of bytes (at most four).
void putLe(Bytes &b, uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
}

// A BMP with a 40-byte info header (or a 12-byte core header) and the given rows, stored in
// file order; the palette is written as given.
Bytes makeBmp(int32_t w, int32_t h, int bits, const Bytes &palette,
              const std::vector<Bytes> &storedRows, bool core = false, uint32_t compression = 0)
{
    const uint32_t info = core ? 12 : 40;
    Bytes b = {'B', 'M'};
    // Rows are padded to a multiple of 4 bytes: 33 pixels at 1 bit give (33+31)/32*4 = 8 bytes.
    size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4;
    // The pixel data follows the 14-byte file header, the info header and the palette.
    uint32_t offset = 14 + info + uint32_t(palette.size());
    putLe(b, offset + uint32_t(stride * storedRows.size()), 4);
    putLe(b, 0, 4);
    putLe(b, offset, 4);
    putLe(b, info, 4);
    if (core) {
        putLe(b, uint32_t(w), 2);
        putLe(b, uint32_t(h), 2);
        putLe(b, 1, 2);
        putLe(b, uint32_t(bits), 2);
    } else {
        putLe(b, uint32_t(w), 4);
        putLe(b, uint32_t(h), 4);
        putLe(b, 1, 2);
        putLe(b, uint32_t(bits), 2);
        putLe(b, compression, 4);
        // The remaining five 32-bit fields of the 40-byte header are zero, which makes
        // 4+4+4+2+2+4+20 = 40 bytes.
        for (int i = 0; i < 5; ++i)
            putLe(b, 0, 4);
    }
    b.insert(b.end(), palette.begin(), palette.end());
    // Each row is taken by value, so resizing pads short rows with zeros or cuts long ones without
    // touching the caller's rows.
    for (Bytes row : storedRows) {
        row.resize(stride, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

} // namespace

TEST(Bmp, DecodesEveryDepth)
{
    // Palette entries are B, G, R, reserved: entry 0 reads as 0xFF302010 and entry 1 as
    // 0xFFD0E0F0.
    const Bytes twoColours = samples({0x10, 0x20, 0x30, 0, 0xF0, 0xE0, 0xD0, 0});
    // 1 bit, width 33: the 33rd pixel sits in the fifth byte; each row keeps exactly 33.
    {
        // Stored first, this is image row 1: 0x80 sets x=0, 0x01 in byte 3 sets x=31 and 0x80 in
        // byte 4 sets x=32; the all-0xFF top row also sets padding bits, which must not add
        // pixels.
        Bytes row = samples({0x80, 0, 0, 0x01, 0x80});
        ImagePtr img = load(makeBmp(33, 2, 1, twoColours, {row, Bytes(5, 0xFF)}));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 33);
        for (int x = 0; x < 33; ++x) {
            bool set = x == 0 || x == 31 || x == 32;
            EXPECT_EQ(img.at(x, 1), set ? 0xFFD0E0F0u : 0xFF302010u) << x;
            EXPECT_EQ(img.at(x, 0), 0xFFD0E0F0u) << x;
        }
    }
    // 4 bits, high nibble first; 8 bits with a palette shorter than 256 entries.
    {
        // 0x01 gives indices 0 and 1, and the high nibble of 0x10 gives index 1 for the third
        // pixel.
        ImagePtr img = load(makeBmp(3, 1, 4, twoColours, {samples({0x01, 0x10})}));
        ASSERT_TRUE(img);
        EXPECT_EQ(img.at(0, 0), 0xFF302010u);
        EXPECT_EQ(img.at(1, 0), 0xFFD0E0F0u);
        EXPECT_EQ(img.at(2, 0), 0xFFD0E0F0u);
        // The palette has only two entries, and index 1 must still resolve; palette data decodes
        // to 24 bpp.
        ImagePtr eight = load(makeBmp(2, 1, 8, twoColours, {samples({1, 0})}));
        ASSERT_TRUE(eight);
        EXPECT_EQ(eight.at(0, 0), 0xFFD0E0F0u);
        EXPECT_EQ(eight->bpp, 24);
    }
    // 24 bits bottom-up, and the same rows top-down with a negative height.
    {
        Bytes bottom = samples({1, 2, 3, 4, 5, 6});
        Bytes top = samples({7, 8, 9, 10, 11, 12});
        ImagePtr up = load(makeBmp(2, 2, 24, {}, {bottom, top}));
        ImagePtr down = load(makeBmp(2, -2, 24, {}, {top, bottom}));
        ASSERT_TRUE(up && down);
        // Pixels are stored B, G, R, and the top image row is the second stored row: 7,8,9 gives
        // 0xFF090807.
        EXPECT_EQ(up.at(0, 0), 0xFF090807u);
        EXPECT_EQ(up.at(1, 1), 0xFF060504u);
        EXPECT_EQ(countDiffs(up.get(), down.get()), 0u);
    }
    // 32 bits keeps the fourth byte as alpha; 16 bits is 5-5-5; the core header.
    {
        // B, G, R, A bytes 1,2,3,0x40 give 0x40030201.
        ImagePtr img = load(makeBmp(1, 1, 32, {}, {samples({1, 2, 3, 0x40})}));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->bpp, 32);
        EXPECT_EQ(img.at(0, 0), 0x40030201u);
        // The little-endian word 0x7C1F splits into R=31, G=0, B=31, and 31 scales to 0xFF.
        ImagePtr hi = load(makeBmp(1, 1, 16, {}, {samples({0x1F, 0x7C})})); // R=31 G=0 B=31
        ASSERT_TRUE(hi);
        EXPECT_EQ(hi.at(0, 0), 0xFFFF00FFu);
        ImagePtr core = load(makeBmp(1, 1, 24, {}, {samples({1, 2, 3})}, true));
        ASSERT_TRUE(core);
        EXPECT_EQ(core.at(0, 0), 0xFF030201u);
    }
}

TEST(Bmp, BadFilesAreRejected)
{
    Bytes good = makeBmp(4, 4, 24, {}, std::vector<Bytes>(4, Bytes(12, 9)));
    ASSERT_TRUE(load(good));
    // The same pixels with compression field 1 are refused.
    EXPECT_FALSE(load(makeBmp(4, 4, 24, {}, std::vector<Bytes>(4, Bytes(12, 9)), false, 1)));
    EXPECT_FALSE(load(Bytes(good.begin(), good.end() - 1)));
    EXPECT_FALSE(load(makeBmp(4, 4, 7, {}, {})));
    EXPECT_FALSE(load(makeBmp(0, 4, 24, {}, {})));
    // A height of INT32_MIN has no positive int32 counterpart, so this height is refused.
    EXPECT_FALSE(load(makeBmp(4, int32_t(0x80000000u), 24, {}, {})));
    Bytes farOffset = good;
    // Byte 12 is the top byte of the pixel-data offset, which spans bytes 10 to 13.
    farOffset[12] = 0x7F; // pixel data offset past the end
    EXPECT_FALSE(load(farOffset));
}

// Our BMP output against the layout written out by hand and against ImageMagick's reading.
TEST(Bmp, SaveLayoutAndReadBack)
{
    ScratchDir dir;
    ImagePtr src = makePicture(5, 3, Pattern::Noise, true);
    for (int depth : {8, 24, 32}) {
        std::string path = dir.file("o.bmp");
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImageBmp, depth, 0, 0));
        Bytes f = readFile(path);
        // Each row is rounded up to a multiple of 4 bytes: 5 pixels take 8, 16 or 20 bytes at
        // depths 8, 24 and 32.
        const size_t stride = (5 * size_t(depth) / 8 + 3) & ~size_t(3);
        // Depth 8 writes a 256-entry palette of 4 bytes per entry.
        const size_t palette = depth == 8 ? 1024 : 0;
        // The 54 bytes are the 14-byte file header plus the 40-byte info header.
        ASSERT_EQ(f.size(), 54 + palette + stride * 3);
        EXPECT_EQ(rdLe32(f.data() + 2), f.size());
        EXPECT_EQ(rdLe32(f.data() + 10), 54 + palette);
        EXPECT_EQ(rdLe32(f.data() + 22), 3u); // positive height: bottom-up
        EXPECT_EQ(rdLe32(f.data() + 34), stride * 3);
        // The first stored row is the bottom image row.
        uint32_t bottomLeft = src.at(0, 2);
        const uint8_t *first = f.data() + 54 + palette;
        // At depth 8 the stored byte is the grey level; otherwise pixels are B, G, R(, A), so byte
        // 2 is red.
        if (depth == 8)
            EXPECT_EQ(first[0], imageGreyLevel(bottomLeft));
        else
            EXPECT_EQ(first[2], uint8_t(bottomLeft >> 16));
        ImagePtr back = load(f);
        ASSERT_TRUE(back);
        // Only depth 32 keeps alpha and is compared in full; depth 24 is compared on colour, and
        // depth 8 only checks that the file loads.
        if (depth == 32) {
            EXPECT_EQ(countDiffs(back.get(), src.get()), 0u);
        }
        if (depth == 24) {
            EXPECT_EQ(countDiffs(back.get(), src.get(), 0xFFFFFF), 0u);
            ASSERT_TRUE(run("convert '" + path + "' '" + dir.file("o.ppm") + "'"));
            ImagePtr viaMagick = fromPnm(readFile(dir.file("o.ppm")));
            ASSERT_TRUE(viaMagick);
            EXPECT_EQ(countDiffs(viaMagick.get(), src.get(), 0xFFFFFF), 0u);
        }
    }
}

namespace {

Bytes makeTga(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
              const Bytes &data, uint8_t mapType = 0, const Bytes &map = {})
{
    // Builds the 18-byte header: ID length 0, map type, image type, map start, entry count of
    // 3-byte entries, entry size, origin, width, height, depth and descriptor; then the map and
    // the data.
    Bytes b = {0, mapType, type};
    putLe(b, 0, 2);
    putLe(b, uint32_t(map.size() / 3), 2);
    b.push_back(mapType ? 24 : 0);
    putLe(b, 0, 4);
    putLe(b, w, 2);
    putLe(b, h, 2);
    b.push_back(depth);
    b.push_back(descriptor);
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

TEST(Tga, StoredRowsBecomeBottomRowsWhateverTheOrigin)
{
    Bytes rows = samples({1, 2, 3, 4, 5, 6, /* row 2 */ 7, 8, 9, 10, 11, 12});
    // Descriptor 0x20 sets the top-origin bit, yet both files must decode alike, with the first
    // stored row at the bottom: pixel 1,2,3 becomes 0xFF030201 at (0,1).
    ImagePtr up = load(makeTga(2, 2, 2, 24, 0x00, rows));
    ImagePtr down = load(makeTga(2, 2, 2, 24, 0x20, rows));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up.at(0, 1), 0xFF030201u);
    EXPECT_EQ(up.at(1, 0), 0xFF0C0B0Au);
    EXPECT_EQ(countDiffs(up.get(), down.get()), 0u);
    EXPECT_EQ(up->bpp, 24);
}

TEST(Tga, DepthsTypesAndRunLengths)
{
    // 32-bit copied as is; run-length packets crossing the row boundary.
    Bytes rle = {0x82, 1, 2, 3, 4, /* raw */ 0x00, 9, 8, 7, 6};
    // Type 10 is run-length truecolour. 0x82 repeats one B,G,R,A pixel 3 times, filling the first
    // stored row and spilling into the next; raw packet 0x00 then adds one pixel, 9,8,7,6, which
    // gives 0x06070809.
    ImagePtr img = load(makeTga(10, 2, 2, 32, 0x08, rle));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->bpp, 32);
    EXPECT_EQ(img.at(0, 1), 0x04030201u);
    EXPECT_EQ(img.at(1, 1), 0x04030201u);
    EXPECT_EQ(img.at(0, 0), 0x04030201u);
    EXPECT_EQ(img.at(1, 0), 0x06070809u);
    // 8-bit data is grey, also the indices of a colour-mapped file.
    ImagePtr grey = load(makeTga(3, 2, 1, 8, 0, samples({0, 200})));
    ASSERT_TRUE(grey);
    // 200 is 0xC8, replicated into all channels.
    EXPECT_EQ(grey.at(1, 0), 0xFFC8C8C8u);
    // The expected pixel is index 1 read as grey, not map entry 1 (7,7,7).
    ImagePtr mapped = load(makeTga(1, 1, 1, 8, 0, samples({1}), 1, samples({9, 9, 9, 7, 7, 7})));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped.at(0, 0), 0xFF010101u);
    // 16-bit is 5-5-5.
    ImagePtr hi = load(makeTga(2, 1, 1, 16, 0, samples({0x00, 0x7C})));
    ASSERT_TRUE(hi);
    EXPECT_EQ(hi.at(0, 0), 0xFFFF0000u);
    // Rejected: short blocks, unknown types and depths, truncated data or packets.
    EXPECT_FALSE(load(makeTga(2, 2, 2, 24, 0, samples({1, 2, 3}))));
    // The run packet promises a 4-byte pixel but only three bytes follow.
    EXPECT_FALSE(load(makeTga(10, 2, 2, 32, 0, {0x82, 1, 2, 3})));
    EXPECT_FALSE(load(makeTga(4, 1, 1, 24, 0, samples({1, 2, 3}))));
    EXPECT_FALSE(load(makeTga(2, 1, 1, 12, 0, samples({1, 2, 3}))));
    Bytes headOnly = makeTga(2, 1, 1, 24, 0, {});
    // Sixteen bytes is shorter than the 18-byte header.
    headOnly.resize(16);
    EXPECT_FALSE(load(headOnly));
}

TEST(Header, ProbesEveryFormatAndLeavesUnknownAlone)
{
    ImagePtr src = makePicture(9, 4, Pattern::Noise, true);
    PngSpec grey = pngCases()[2].spec;
    struct Case {
        const char *what;
        Bytes data;
        int32_t w, h, bits;
    };
    // A width of 300 needs both bytes of the 16-bit field.
    Bytes tga = makeTga(2, 300, 2, 24, 0, Bytes(300 * 2 * 3, 1));
    std::vector<Case> cases = {
        {"png grey", writePng(grey), 2, 2, 8},
        {"png rgba", writePng(pngCases()[1].spec), 2, 1, 32},
        {"bmp", makeBmp(33, -2, 1, {}, {Bytes(5), Bytes(5)}), 33, 2, 1},
        {"bmp core", makeBmp(7, 3, 24, {}, {Bytes(21), Bytes(21), Bytes(21)}, true), 7, 3, 24},
        {"tga", tga, 300, 2, 24},
    };
    for (const Case &c : cases) {
        // The -1 starting values show whether loadHeader wrote anything.
        int32_t w = -1, h = -1, bits = -1;
        loadHeader(c.data.data(), c.data.size(), &w, &h, &bits);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
    }
    int32_t w = -1, h = -1, bits = -1;
    Bytes junk(40, 0x55);
    loadHeader(junk.data(), junk.size(), &w, &h, &bits);
    Bytes compressed = makeBmp(4, 4, 24, {}, {}, false, 1);
    // Both unknown data and a compressed BMP must leave all three outputs at -1.
    loadHeader(compressed.data(), compressed.size(), &w, &h, &bits);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(bits, -1);
}

TEST(Header, LoadImageDataFillsAnImageOfTheRightSize)
{
    Bytes png = writePng(pngCases()[1].spec); // 2 x 1 RGBA
    // The target starts at 24 bpp, and loading RGBA data must raise it to 32.
    ImagePtr target(createImage(2, 1, 24));
    ASSERT_TRUE(loadImageData(target.get(), png.data(), png.size()));
    EXPECT_EQ(target->bpp, 32);
    EXPECT_EQ(target.at(1, 0), 0x00090807u);
    // A 1x2 image has the same pixel count but the wrong shape, and is refused.
    ImagePtr wrongSize(createImage(1, 2, 24));
    EXPECT_FALSE(loadImageData(wrongSize.get(), png.data(), png.size()));
    ByteBuffer tlg;
    ASSERT_TRUE(encodeTlg(target.get(), 32, false, false, tlg));
    Bytes tlgBytes(tlg.data, tlg.data + tlg.size);
    // A TLG stream of the matching size, zero-padded to 64 bytes, must still be refused here.
    tlgBytes.resize(64, 0);
    EXPECT_FALSE(loadImageData(target.get(), tlgBytes.data(), tlgBytes.size()));
}

// A screenshot save request: each bad value is reported and replaced by its default.
TEST(Save, RequestValidation)
{
    struct Case {
        ImageSaveRequest in, out;
        const char *message; // expected report (UTF-8 on the terminal), "" for none
    };
    // Bad PNG depth, level above 9, PNG option 2, JPEG quality above 100 and JPEG option 3 are
    // each replaced; BMP and TLG values pass unchanged and silently, even 999.
    const Case cases[] = {
        {{kImagePng, 16, 5, 0}, {kImagePng, 0, 5, 0}, "対応していない深度です"},
        {{kImagePng, 32, 10, 0}, {kImagePng, 32, 9, 0}, "対応していない圧縮値です"},
        {{kImagePng, 8, 0, 2}, {kImagePng, 8, 0, 0}, "対応していないPNG-OPです"},
        {{kImageJpeg, 24, 101, 0}, {kImageJpeg, 24, 100, 0}, "対応していない品質値です"},
        {{kImageJpeg, 0, -1, 3}, {kImageJpeg, 0, 100, 1}, "-FMT: 対応していないJPEG-OPです"},
        {{kImageBmp, 24, 999, 999}, {kImageBmp, 24, 999, 999}, ""},
        {{kImageTlg, 32, 1, 0}, {kImageTlg, 32, 1, 0}, ""},
    };
    for (const Case &c : cases) {
        ImageSaveRequest r = c.in;
        ::testing::internal::CaptureStderr();
        imageValidateSaveRequest(r);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::vector<int>({r.format, r.depth, r.quality, r.option}),
                  std::vector<int>({c.out.format, c.out.depth, c.out.quality, c.out.option}))
            << c.message;
        // Only the listed message is searched for; with no message, stderr must stay empty.
        if (*c.message)
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

// Encoder diagnostics on the console; nothing is written on failure.
TEST(Save, FailuresPrintTheirDiagnostics)
{
    ScratchDir dir;
    ImagePtr img = makePicture(3, 3, Pattern::Noise, true);
    struct Case {
        int format;
        const char *tag;
    };
    for (Case c : {Case{kImageBmp, "BMP"}, Case{kImagePng, "PNG"}, Case{kImageJpeg, "JPEG"},
                   Case{kImageTlg, "TLG"}}) {
        std::string path = dir.file("x.img");
        ::testing::internal::CaptureStdout();
        // A null image must fail with the empty-data report for every format.
        EXPECT_FALSE(saveImage(path.c_str(), nullptr, c.format, 0, 0, 0));
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string(c.tag) + ": \"" + path + "\" 画像データが空です\n");
        std::string bad = dir.file("no/such/folder/x.img");
        ::testing::internal::CaptureStdout();
        // A missing folder makes the file impossible to open, giving the second report.
        EXPECT_FALSE(saveImage(bad.c_str(), img.get(), c.format, 0, 1, 0));
        out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string(c.tag) + ": \"" + bad + "\" 画像を保存出来ませんでした\n");
    }
    // Format number 4 and PNG depth 16 make saveImage fail, even though request validation would
    // replace depth 16; the file y must then read back as no bytes.
    EXPECT_FALSE(saveImage(dir.file("y").c_str(), img.get(), 4, 0, 0, 0));
    EXPECT_FALSE(saveImage(dir.file("y").c_str(), img.get(), kImagePng, 16, 0, 0));
    EXPECT_TRUE(readFile(dir.file("y")).empty());
}
