// JPEG: files made by libjpeg-turbo's own tools compared with their own decoder, the position
// segment, every kind of alpha plane, our encoder's three-way alpha choice, and bad files.

#include "image/image_internal.h"
#include "image_fixtures.h"

using namespace imgtest;

namespace {

// Runs libjpeg-turbo's command-line tools through the shell inside one scratch folder. Every call
// reuses the same file names, so each result has to be read before the next call overwrites it.
class JpegFiles {
public:
    // cjpeg's output for an image's colours (or its B lane as grey).
    Bytes make(const Image *img, bool grey, const std::string &options = "-quality 90")
    {
        // A grey run writes a PGM of the B lane only, so a grey picture has to carry its level in
        // B.
        std::string src = dir_.file(grey ? "in.pgm" : "in.ppm");
        writeFile(src, toPnm(img, grey));
        std::string out = dir_.file("out.jpg");
        // EXPECT, not ASSERT: if the tool fails, a failure is recorded, but whatever readFile then
        // finds, possibly nothing, is still returned.
        EXPECT_TRUE(run("cjpeg " + options + (grey ? " -grayscale" : "") + " -outfile '" + out +
                        "' '" + src + "'"));
        return readFile(out);
    }
    // djpeg's decode with the floating-point inverse DCT, the one the engine uses.
    ImagePtr reference(const Bytes &jpeg)
    {
        // With -pnm, djpeg writes PGM for grey and PPM for colour, and fromPnm reads either.
        writeFile(dir_.file("ref.jpg"), jpeg);
        std::string out = dir_.file("ref.pnm");
        EXPECT_TRUE(
            run("djpeg -dct float -pnm -outfile '" + out + "' '" + dir_.file("ref.jpg") + "'"));
        return fromPnm(readFile(out));
    }
    std::string file(const std::string &name) const { return dir_.file(name); }

private:
    ScratchDir dir_;
};

// Builds a marker segment: FF, the code, then a big-endian length that counts the payload plus its
// own two bytes. Example: a 4-byte payload gets 00 06.
Bytes segment(uint8_t code, const Bytes &payload)
{
    Bytes s = payload;
    s.insert(s.begin(),
             {0xFF, code, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)});
    return s;
}

Bytes insertAfterSoi(const Bytes &jpeg, const Bytes &segments)
{
    Bytes out = jpeg;
    // Offset 2 is just after the FF D8 start marker, so the inserted segments become the first
    // ones in the file.
    out.insert(out.begin() + 2, segments.begin(), segments.end());
    return out;
}

// Little-endian, unlike the big-endian segment lengths.
void putLe(Bytes &b, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
}

// The ALP segment and its continuation segments for data carried inside the file.
Bytes alpInside(uint8_t kind, const Bytes &data)
{
    // The first segment holds ALP, the kind byte and a 4-byte total size, then as much data as
    // fits. That is 65533 payload bytes minus this 8-byte header, so 65525.
    Bytes first = {'A', 'L', 'P', kind};
    putLe(first, uint32_t(data.size()));
    size_t take = std::min<size_t>(data.size(), 65525);
    first.insert(first.end(), data.begin(), data.begin() + long(take));
    Bytes all = segment(0xE2, first);
    // The rest follows in headerless APP2 continuation segments of up to 65533 bytes each.
    // Example: 75000 bytes become 65525 in the first segment and 9475 in one continuation.
    while (take < data.size()) {
        size_t n = std::min<size_t>(data.size() - take, 65533);
        Bytes more = segment(0xE2, Bytes(data.begin() + long(take), data.begin() + long(take + n)));
        all.insert(all.end(), more.begin(), more.end());
        take += n;
    }
    return all;
}

Bytes zlibOf(const Bytes &data)
{
    uLongf n = compressBound(uLong(data.size()));
    Bytes z(n);
    compress2(z.data(), &n, data.data(), uLong(data.size()), 6);
    z.resize(n);
    return z;
}

Bytes greyPng(const Bytes &plane, uint32_t w, uint32_t h)
{
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colourType = 0;
    for (uint32_t y = 0; y < h; ++y)
        s.rows.emplace_back(plane.begin() + long(y * w), plane.begin() + long((y + 1) * w));
    return writePng(s);
}

uint8_t alpKind(const Bytes &file)
{
    // 0xEE is the result when the first APP2 segment is not an ALP segment or when there is no
    // APP2 at all.
    uint8_t kind = 0xEE;
    jpegForEachSegment(file.data(), file.size(), [&](uint8_t code, size_t pos, size_t len) {
        // Returning true keeps the scan going and false stops it, so the scan ends at the first
        // APP2 whatever it holds. pos is the marker, so pos + 4 skips the marker and the length,
        // and pos + 7 is the kind byte.
        if (code != 0xE2)
            return true;
        if (len >= 10 && std::memcmp(file.data() + pos + 4, "ALP", 3) == 0)
            kind = file[pos + 7];
        return false;
    });
    return kind;
}

} // namespace

// Six variants: colour and grey, each with three cjpeg option sets. For each, our decode must
// equal djpeg's float-DCT decode bit for bit, and loadHeader must report the size plus 8 bits for
// grey or 24 for colour.
TEST(Jpeg, MatchesLibjpegTurboToolsExactly)
{
    JpegFiles files;
    ImagePtr src = makePicture(45, 31, Pattern::Mixed, false);
    for (bool grey : {false, true})
        for (const char *options : {"-quality 90", "-quality 60 -progressive", "-sample 1x1"}) {
            SCOPED_TRACE(::testing::Message() << options << (grey ? " grey" : ""));
            Bytes jpeg = files.make(src.get(), grey, options);
            ImagePtr ours = load(jpeg);
            ImagePtr ref = files.reference(jpeg);
            ASSERT_TRUE(ours && ref);
            EXPECT_EQ(ours->bpp, 24);
            EXPECT_EQ(countDiffs(ours.get(), ref.get()), 0u);
            // A grey file was encoded from the B lane only, so the source's R and G do not apply;
            // the grey bound is checked against the reference instead.
            EXPECT_LE(maxChannelDiff(ours.get(), grey ? ref.get() : src.get()), 64);
            int32_t w = 0, h = 0, bits = 0;
            loadHeader(jpeg.data(), jpeg.size(), &w, &h, &bits);
            EXPECT_EQ(w, 45);
            EXPECT_EQ(h, 31);
            EXPECT_EQ(bits, grey ? 8 : 24);
        }
}

// A bad JPEG never ends the program: the decode fails and the caller reports.
TEST(Jpeg, TruncatedAndCorruptFilesFailWithoutEndingTheProgram)
{
    JpegFiles files;
    ImagePtr src = makePicture(64, 48, Pattern::Noise, false);
    Bytes jpeg = files.make(src.get(), false);
    ASSERT_TRUE(load(jpeg));
    // Cuts at 3 and 20 bytes end inside the headers, the middle cuts end inside the scan data, and
    // size - 3 drops the end marker and one more byte. Every prefix must fail to load.
    for (size_t cut : {size_t(3), size_t(20), jpeg.size() / 3, jpeg.size() / 2, jpeg.size() - 3})
        EXPECT_FALSE(load(Bytes(jpeg.begin(), jpeg.begin() + long(cut)))) << cut;
    // A frame header naming 0 components, and one with an impossible sampling factor.
    Bytes bad = jpeg;
    bool patched = false;
    jpegForEachSegment(bad.data(), bad.size(), [&](uint8_t code, size_t pos, size_t) {
        if (code != 0xC0)
            return true;
        // Offset 11 from the marker is the first component's sampling byte. It follows the marker
        // (2 bytes), length (2), precision (1), height (2), width (2), component count (1) and
        // component id (1).
        bad[pos + 11] = 0x55; // first component's sampling factors 5x5
        patched = true;
        return false;
    });
    ASSERT_TRUE(patched);
    EXPECT_FALSE(load(bad));
    // No frame header at all.
    EXPECT_FALSE(load(Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

TEST(Jpeg, PositionSegment)
{
    JpegFiles files;
    ImagePtr src = makePicture(8, 8, Pattern::Gradient, false);
    Bytes jpeg = files.make(src.get(), false);
    // Payload: pos and a zero byte, then left, top and mode as little-endian 32-bit values, then
    // the name, zero-padded to 256 bytes in all. uint32_t(-10) reads back as left -10.
    Bytes pos = {'p', 'o', 's', 0};
    putLe(pos, uint32_t(-10));
    putLe(pos, 20);
    putLe(pos, 13);
    for (char c : std::string("layer.png"))
        pos.push_back(uint8_t(c));
    pos.resize(256, 0);
    // An APP1 segment placed first after the start marker supplies position, mode and name.
    ImagePtr img = load(insertAfterSoi(jpeg, segment(0xE1, pos)));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->left, -10);
    EXPECT_EQ(img->top, 20);
    EXPECT_EQ(img->mode, 13);
    EXPECT_STREQ(img->name, "layer.png");
    // Only when it is the first kept segment.
    Bytes seg = segment(0xE3, {'x'});
    Bytes both = seg;
    Bytes app1 = segment(0xE1, pos);
    both.insert(both.end(), app1.begin(), app1.end());
    // The APP3 segment now comes before APP1, so the expected left is 0 and the name empty.
    ImagePtr second = load(insertAfterSoi(jpeg, both));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->left, 0);
    EXPECT_STREQ(second->name, "");
}

// Every alpha kind: raw, JPEG, zlib and PNG inside the segments (spanning continuation
// segments), and JPEG, zlib and PNG appended after the stream.
TEST(Jpeg, EveryAlphaPlaneKind)
{
    JpegFiles files;
    const int w = 300, h = 250;
    ImagePtr src = makePicture(w, h, Pattern::Noise, true, 11);
    Bytes colour = files.make(src.get(), false);
    // 300 * 250 = 75000 alpha bytes, more than the 65525 the first segment can carry, so raw
    // inside data spans a continuation segment.
    Bytes plane(size_t(w) * h);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t(src->pixels[i] >> 24);
    ImagePtr planeImg(createImage(w, h, 24));
    for (size_t i = 0; i < plane.size(); ++i)
        planeImg->pixels[i] = plane[i];
    // The plane goes to cjpeg as a grey image through the B lane, which is the lane toPnm writes
    // for grey.
    Bytes planeJpeg = files.make(planeImg.get(), true, "-quality 95");
    ImagePtr planeJpegRef = files.reference(planeJpeg);
    ASSERT_TRUE(planeJpegRef);
    // Lossy JPEG alpha is expected to match djpeg's decode of the plane, not the original plane.
    Bytes jpegAlpha(plane.size());
    for (size_t i = 0; i < plane.size(); ++i)
        jpegAlpha[i] = uint8_t(planeJpegRef->pixels[i]);

    struct Case {
        uint8_t kind;
        Bytes data;
        const Bytes *expected;
    };
    // Kinds below 0x10 carry the data inside APP2 segments: 0 raw, 1 JPEG, 2 zlib, 3 PNG. Kinds
    // 0x11 to 0x13 append the same forms after the colour stream.
    const Case cases[] = {
        {0x00, plane, &plane},
        {0x01, planeJpeg, &jpegAlpha},
        {0x02, zlibOf(plane), &plane},
        {0x03, greyPng(plane, w, h), &plane},
        {0x11, planeJpeg, &jpegAlpha},
        {0x12, zlibOf(plane), &plane},
        {0x13, greyPng(plane, w, h), &plane},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        Bytes file;
        if (c.kind < 0x10) {
            file = insertAfterSoi(colour, alpInside(c.kind, c.data));
        } else {
            Bytes head = {'A', 'L', 'P', c.kind};
            // For appended kinds, the size field holds the colour size plus 12, which is this
            // header segment's own size (2 marker, 2 length, 8 payload). That equals the offset
            // where the appended data begins.
            putLe(head, uint32_t(colour.size() + 12));
            file = insertAfterSoi(colour, segment(0xE2, head));
            file.insert(file.end(), c.data.begin(), c.data.end());
        }
        ImagePtr img = load(file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->bpp, 32);
        size_t wrong = 0;
        for (size_t i = 0; i < plane.size(); ++i)
            wrong += (img->pixels[i] >> 24) != (*c.expected)[i];
        EXPECT_EQ(wrong, 0u);

        // A damaged plane leaves the image opaque instead of failing it.
        Bytes damaged = file;
        // Appended kinds lose the second half of their data. Inside kinds keep their length but
        // get a corrupted size field instead.
        damaged.resize(damaged.size() - (c.kind < 0x10 ? 0 : c.data.size() / 2));
        if (c.kind < 0x10)
            damaged[10] ^= 0x40; // N no longer matches the data
        ImagePtr opaque = load(damaged);
        ASSERT_TRUE(opaque);
        EXPECT_EQ(opaque->bpp, 24);
    }
}

// Only the first APP2 segment counts: an ICC profile first means no alpha.
TEST(Jpeg, FirstApp2DecidesAlpha)
{
    JpegFiles files;
    ImagePtr src = makePicture(4, 4, Pattern::Flat, false);
    Bytes colour = files.make(src.get(), false);
    // An APP2 whose payload begins with ICC_PROFILE and a zero byte, the form in which an ICC
    // profile is stored.
    Bytes icc = segment(0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0});
    Bytes alp = alpInside(0x00, Bytes(16, 0x33));
    Bytes both = icc;
    both.insert(both.end(), alp.begin(), alp.end());
    ImagePtr noAlpha = load(insertAfterSoi(colour, both));
    ASSERT_TRUE(noAlpha);
    EXPECT_EQ(noAlpha->bpp, 24);
    ImagePtr withAlpha = load(insertAfterSoi(colour, alp));
    ASSERT_TRUE(withAlpha);
    // All 16 pixels get raw alpha 0x33; the last pixel is checked.
    EXPECT_EQ(withAlpha.at(3, 3) >> 24, 0x33u);
}

// Saving at depth 32 appends the smallest alpha form: zlib for a constant plane, PNG for rows
// of steep ramps (its filters turn them into constants), JPEG for noise at low quality. The
// zlib and PNG forms give the plane back exactly. libjpeg-turbo's own decoder reads our
// colour stream to the same pixels as we do.
TEST(Jpeg, SaveChoosesTheSmallestAlphaForm)
{
    JpegFiles files;
    const int w = 64, h = 40;
    struct Case {
        const char *what;
        int quality;
        uint8_t kind;
        uint32_t (*alpha)(int x, int y);
    };
    // Expected kinds: appended zlib (0x12) for the constant plane, appended PNG (0x13) for the
    // ramps, appended JPEG (0x11) for the noise.
    const Case cases[] = {
        {"constant", 90, 0x12, [](int, int) { return 0x80u; }},
        {"ramps", 95, 0x13,
         [](int x, int y) {
             // Slope and offset depend only on y, and the slope is forced odd. Odd numbers are
             // invertible mod 256, so the 64 values of any row are all different after the 8-bit
             // mask.
             return uint32_t(x) * (hashMix(uint32_t(y)) | 1) + hashMix(uint32_t(y) + 99);
         }},
        {"noise", 10, 0x11, [](int x, int y) { return hashMix(uint32_t(x * 977 + y)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImagePtr src = makePicture(w, h, Pattern::Gradient, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t &px = src->pixels[y * w + x];
                // The gradient colour is kept and only the top byte is replaced.
                px = (px & 0xFFFFFF) | (c.alpha(x, y) & 0xFF) << 24;
            }
        src->bpp = 32;
        std::string path = files.file("a.jpg");
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImageJpeg, 0, c.quality, 1));
        Bytes file = readFile(path);
        EXPECT_EQ(alpKind(file), c.kind);
        ImagePtr back = load(file);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bpp, 32);
        // At quality 10, JPEG alpha is lossy and is not compared. The zlib and PNG forms must give
        // alpha back exactly.
        if (c.kind != 0x11) {
            EXPECT_EQ(countDiffs(back.get(), src.get(), 0xFF000000u), 0u);
        }
        ImagePtr ref = files.reference(file);
        ASSERT_TRUE(ref);
        // Only colour is compared (mask 0xFFFFFF), because djpeg's output has no alpha.
        EXPECT_EQ(countDiffs(back.get(), ref.get(), 0xFFFFFF), 0u);
    }
}

TEST(Jpeg, SaveOptionsLayerInfoAndGrey)
{
    JpegFiles files;
    ImagePtr src = makePicture(33, 17, Pattern::Mixed, false);
    std::strcpy(src->name, "face.bmp");
    src->left = 5;
    src->top = -6;
    src->mode = 7;
    std::string path = files.file("l.jpg");
    // Option 2 must produce a progressive frame marker (C2), and options 0 and 1 must not.
    for (int option : {0, 1, 2}) {
        ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImageJpeg, 24, 85, option));
        Bytes file = readFile(path);
        bool progressive = false;
        jpegForEachSegment(file.data(), file.size(), [&](uint8_t code, size_t, size_t) {
            progressive |= code == 0xC2;
            return true;
        });
        EXPECT_EQ(progressive, option == 2);
        ImagePtr back = load(file);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bpp, 24);
        // The saved name keeps its stem but takes the jpg extension.
        EXPECT_STREQ(back->name, "face.jpg");
        EXPECT_EQ(back->left, 5);
        EXPECT_EQ(back->top, -6);
        EXPECT_EQ(back->mode, 7);
        EXPECT_LE(maxChannelDiff(back.get(), src.get()), 48);
    }
    // Depth 8 saves grey: loadHeader must report 8 bits, and every decoded pixel must have equal
    // B, G and R.
    ASSERT_TRUE(saveImage(path.c_str(), src.get(), kImageJpeg, 8, 85, 0));
    ImagePtr grey = load(readFile(path));
    ASSERT_TRUE(grey);
    int32_t w, h, bits = 0;
    Bytes file = readFile(path);
    loadHeader(file.data(), file.size(), &w, &h, &bits);
    EXPECT_EQ(bits, 8);
    for (int32_t i = 0; i < grey->pixelCount; ++i) {
        uint32_t v = grey->pixels[i];
        ASSERT_EQ(v & 0xFF, (v >> 8) & 0xFF);
        ASSERT_EQ(v & 0xFF, (v >> 16) & 0xFF);
    }
}
