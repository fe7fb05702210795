// Image operations: colour effects, blur and mosaic against brute-force references, flips,
// quarter turns and resampling, resizing filters, clipping and trimming, composition modes and
// alpha rules, threaded rows against one worker, and the console diagnostics.

#include <cmath>
#include <functional>

#include "image/image_ops.h"
#include "image/image_settings.h"
#include "image_fixtures.h"

using namespace imgtest;

namespace {

// Copies all of px into a new image at the given bpp, so px must not hold more than w * h values.
ImagePtr fromPixels(int w, int h, std::vector<uint32_t> px, int bpp = 32)
{
    ImagePtr img(createImage(w, h, bpp));
    std::copy(px.begin(), px.end(), img->pixels);
    return img;
}

ImagePtr copyOf(const Image *src)
{
    Image *out = nullptr;
    // copyImage's result also gets the source bpp and every byte of the Image that comes before
    // width (up to offsetof(Image, width)), so those fields match the source.
    EXPECT_TRUE(copyImage(&out, src));
    out->bpp = src->bpp;
    std::memcpy(out, src, offsetof(Image, width));
    return ImagePtr(out);
}

// Console output of f, as the terminal shows it (UTF-8).
std::string consoleOf(const std::function<void()> &f)
{
    ::testing::internal::CaptureStdout();
    // gtest's capture sees only what is written to stdout while f runs.
    f();
    return ::testing::internal::GetCapturedStdout();
}

// v goes into all three colour bytes, with alpha opaque by default. Example: grey(76, 0x80) is
// 0x804C4C4C.
uint32_t grey(uint32_t v, uint32_t alpha = 0xFF) { return v * 0x010101u | alpha << 24; }

struct Workers {
    // Sets the worker count for its scope and resets it to 0 when destroyed, so a failing ASSERT
    // cannot leave the setting behind.
    explicit Workers(int n) { imageSetWorkerCount(n); }
    ~Workers() { imageSetWorkerCount(0); }
};

} // namespace

TEST(ImageOps, ColourEffects)
{
    ImagePtr img = fromPixels(2, 1, {0xFF102030u, 0x80FF0000u});
    ASSERT_EQ(negaposiImage(img.get()), 1);
    // Only the colour bytes are inverted: 0x102030 becomes 0xEFDFCF and alpha 0xFF stays.
    EXPECT_EQ(img.at(0, 0), 0xFFEFDFCFu);
    negaposiImage(img.get());
    EXPECT_EQ(img.at(0, 0), 0xFF102030u);
    // Grey keeps alpha: pure red gives trunc(0.5 + 0.298912 * 255) = 76.
    ASSERT_EQ(grayscalImage(img.get()), 1);
    EXPECT_EQ(img.at(1, 0), grey(76, 0x80));

    struct Case {
        const char *what;
        std::function<int(Image *)> op;
        uint32_t in, out;
    };
    // Each case runs on a fresh opaque-capable 1 x 1 image. Brightness +10 adds and clamps (FA to
    // FF, 0A to 14). Contrast +100 doubles the distance from 128 (A0 to C0, 60 to 40) and -50
    // halves it (00 to 40, FF to BF). Red +100 acts as gamma 0.5: 255 * sqrt(64 / 255) + 0.5 gives
    // 128. Blue -100 acts as gamma 2: 255 * (128 / 255)^2 = 64.25, giving 0x40.
    const Case cases[] = {
        {"bc 0 0", [](Image *i) { return bcImage(i, 0, 0); }, 0x80FF7F01u, 0x80FF7F01u},
        {"brightness +10", [](Image *i) { return bcImage(i, 10, 0); }, 0xFFFA0A00u, 0xFFFF140Au},
        {"contrast +100", [](Image *i) { return bcImage(i, 0, 100); }, 0xFF80A060u, 0xFF80C040u},
        {"contrast -50", [](Image *i) { return bcImage(i, 0, -50); }, 0xFF0080FFu, 0xFF4080BFu},
        {"colour 0", [](Image *i) { return colorImage(i, 0, 0, 0); }, 0x12345678u, 0x12345678u},
        {"red +100", [](Image *i) { return colorImage(i, 100, 0, 0); }, 0xFF404040u, 0xFF804040u},
        {"blue -100", [](Image *i) { return colorImage(i, 0, 0, -100); }, 0xFF808080u, 0xFF808040u},
        {"hue 120", [](Image *i) { return hslImage(i, 120, 0, 0); }, 0xFF0000FFu, 0xFFFD0000u},
        {"grey lightness", [](Image *i) { return hslImage(i, 77, 50, 0); }, 0x40808080u,
         0x407F7F7Fu},
        {"lightness 100", [](Image *i) { return hslImage(i, 0, 0, 100); }, 0xFF123456u,
         0xFFFFFFFFu},
        {"desaturate", [](Image *i) { return hslImage(i, 0, -100, 0); }, 0xFF0000FFu, 0xFF7E7E7Eu},
        {"mosaic 1x1", [](Image *i) { return mosaicImage(i, 1, 1); }, 0x01020304u, 0x01020304u},
        {"mosaic 0", [](Image *i) { return mosaicImage(i, 0, 5); }, 0x01020304u, 0x01020304u},
    };
    for (const Case &c : cases) {
        ImagePtr one = fromPixels(1, 1, {c.in});
        ASSERT_EQ(c.op(one.get()), 1) << c.what;
        EXPECT_EQ(one.at(0, 0), c.out) << c.what << std::hex << " got " << one.at(0, 0);
    }
}

// Box blur against a direct average over the clipped window, for several radii and both the
// single-worker and the threaded path; mosaic cells against their averages.
// colImage against hand-computed pixels: products and blends round to nearest, alpha is kept.
TEST(ImageOps, ColourTintModes)
{
    struct Case {
        uint32_t colour;
        int32_t mode, amount;
        uint32_t expected[2];
    };
    const Case cases[] = {
        // multiply: R 255*255, G 128*128/255 = 64.7, B 64*0
        {0xFF8000u, 0, 255, {0x80FF4000u, 0xFF000000u}},
        // half of that over the original: G (128*127 + 64*128)/255 = 96.4, B 64*127/255 = 32.4
        {0xFF8000u, 0, 128, {0x80FF6020u, 0xFF000000u}},
        // white multiplies to the identity
        {0xFFFFFFu, 0, 255, {0x80FF8040u, 0xFF000000u}},
        // grey level 159 times (255, 224, 176): 159, 139.7, 109.7; amounts clamp to 255
        {0xFFE0B0u, 1, 1000, {0x809F8C6Eu, 0xFF000000u}},
        // towards (16, 32, 48) by 64/255: R (255*191 + 16*64)/255 = 195.5, on black 4.5
        {0x102030u, 2, 64, {0x80C3683Cu, 0xFF04080Cu}},
        // no amount, no change
        {0xFFFFFFu, 2, 0, {0x80FF8040u, 0xFF000000u}},
        {0xFFFFFFu, 1, -5, {0x80FF8040u, 0xFF000000u}},
    };
    // Both test pixels are tinted: a half-transparent orange and opaque black. Alpha must come out
    // unchanged as 0x80 and 0xFF.
    for (const Case &c : cases) {
        ImagePtr img = fromPixels(2, 1, {0x80FF8040u, 0xFF000000u});
        ASSERT_EQ(colImage(img.get(), c.colour, c.mode, c.amount), 1);
        EXPECT_EQ(img->pixels[0], c.expected[0]) << c.mode << " " << c.amount;
        EXPECT_EQ(img->pixels[1], c.expected[1]) << c.mode << " " << c.amount;
    }
    // An unknown mode is reported and changes nothing.
    ImagePtr img = fromPixels(2, 1, {0x80FF8040u, 0xFF000000u});
    // Both sides just outside modes 0 to 2 are tried. Each must print the -COL line and return 0.
    for (int32_t mode : {-1, 3}) {
        int result = 1;
        EXPECT_EQ(consoleOf([&] { result = colImage(img.get(), 0xFF0000u, mode, 255); }),
                  "-COL: モードの指定が不正です\n");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(img->pixels[0], 0x80FF8040u);
    }
}

TEST(ImageOps, BlurAndMosaicMatchBruteForce)
{
    // The picture is 300 x 230 with noisy alpha, so all four bytes are averaged.
    ImagePtr src = makePicture(300, 230, Pattern::Noise, true, 9);
    // Radii 299 and 229 make every clipped window cover the whole picture, so every sampled pixel
    // must equal the overall average.
    const int radii[][2] = {{1, 0}, {0, 2}, {3, 1}, {20, 7}, {299, 229}};
    for (auto [rx, ry] : radii) {
        ImagePtr a = copyOf(src.get()), b = copyOf(src.get());
        {
            Workers one(1);
            ASSERT_EQ(blurImage(a.get(), rx, ry), 1);
        }
        {
            Workers two(2);
            ASSERT_EQ(blurImage(b.get(), rx, ry), 1);
        }
        // The threaded result must equal the single-worker one before the direct averages are
        // checked.
        EXPECT_EQ(countDiffs(a.get(), b.get()), 0u) << rx << "," << ry;
        size_t wrong = 0;
        // Samples every 37th column of every 29th row. The window is clipped to the picture, so n
        // shrinks near the edges.
        for (int y = 0; y < 230; y += 29)
            for (int x = 0; x < 300; x += 37) {
                uint64_t sum[4] = {}, n = 0;
                for (int yy = std::max(0, y - ry); yy <= std::min(229, y + ry); ++yy)
                    for (int xx = std::max(0, x - rx); xx <= std::min(299, x + rx); ++xx, ++n)
                        for (int c = 0; c < 4; ++c)
                            sum[c] += (src.at(xx, yy) >> (8 * c)) & 0xFF;
                uint32_t want = 0;
                for (int c = 0; c < 4; ++c)
                    want |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
                wrong += a.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0u) << rx << "," << ry;
    }
    // Values are tiny, so only the B byte is non-zero and alpha is 0. A 2 x 2 mosaic on 3 x 3
    // leaves partial cells at the right and bottom, each averaged over the pixels it covers.
    ImagePtr cells = fromPixels(3, 3, {0, 10, 20, 30, 40, 50, 60, 70, 80});
    ASSERT_EQ(mosaicImage(cells.get(), 2, 2), 1);
    EXPECT_EQ(cells.at(0, 0), 20u); // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(cells.at(1, 1), 20u);
    EXPECT_EQ(cells.at(2, 0), 35u); // (20 + 50) / 2
    EXPECT_EQ(cells.at(0, 2), 65u); // (60 + 70) / 2
    EXPECT_EQ(cells.at(2, 2), 80u);
}

TEST(ImageOps, FlipsAndQuarterTurns)
{
    // 3 x 2: a b c / d e f
    ImagePtr src = fromPixels(3, 2, {1, 2, 3, 4, 5, 6});
    // Pixels are numbered 1 to 6, so each expected vector shows where every source pixel lands.
    Image *out = nullptr;
    ASSERT_EQ(flipHorizontalImage(&out, src.get()), 1);
    ImagePtr h(out);
    EXPECT_EQ(std::vector<uint32_t>(h->pixels, h->pixels + 6),
              (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));
    out = nullptr;
    ASSERT_EQ(flipVerticalImage(&out, src.get()), 1);
    ImagePtr v(out);
    EXPECT_EQ(std::vector<uint32_t>(v->pixels, v->pixels + 6),
              (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));

    struct Turn {
        double angle;
        std::vector<uint32_t> want;
        int w;
    };
    // Angles are taken modulo 360. 90, 450 and -270 all turn clockwise into the 2-wide layout 4 1
    // / 5 2 / 6 3, and 0 and 720 leave the picture as it is.
    const Turn turns[] = {
        {90, {4, 1, 5, 2, 6, 3}, 2},   {450, {4, 1, 5, 2, 6, 3}, 2}, {-270, {4, 1, 5, 2, 6, 3}, 2},
        {270, {3, 6, 2, 5, 1, 4}, 2},  {-90, {3, 6, 2, 5, 1, 4}, 2}, {180, {6, 5, 4, 3, 2, 1}, 3},
        {-180, {6, 5, 4, 3, 2, 1}, 3}, {0, {1, 2, 3, 4, 5, 6}, 3},   {720, {1, 2, 3, 4, 5, 6}, 3},
    };
    for (const Turn &t : turns) {
        Image *r = nullptr;
        // A scale of 0 keeps the turned size, as the exact quarter turns show.
        ASSERT_EQ(rotateImage(&r, src.get(), t.angle, 0, 1), 1);
        ImagePtr rp(r);
        EXPECT_EQ(rp->width, t.w) << t.angle;
        EXPECT_EQ(std::vector<uint32_t>(rp->pixels, rp->pixels + 6), t.want) << t.angle;
    }
    // The "2" forms work in place; a scale after an exact turn resizes.
    Image *holder = nullptr;
    ASSERT_TRUE(copyImage(&holder, src.get()));
    // A quarter turn with scale 2 turns 3 x 2 into 2 x 3, then doubles it to 4 x 6.
    ASSERT_EQ(rotateImage2(&holder, 90, 2, 0), 1);
    EXPECT_EQ(holder->width, 4);
    EXPECT_EQ(holder->height, 6);
    ASSERT_EQ(flipHorizontalImage2(&holder), 1);
    ASSERT_EQ(flipVerticalImage2(&holder), 1);
    freeImage(&holder);
}

TEST(ImageOps, ResamplingRotation)
{
    const uint32_t colour = 0xFF336699u;
    // A flat 24-bit colour, so any pixel inside the turned area must keep it exactly, whichever
    // interpolation is used.
    ImagePtr flat(createImage(40, 20, 24));
    std::fill(flat->pixels, flat->pixels + flat->pixelCount, colour);
    for (int interpolation : {0, 1}) {
        Image *r = nullptr;
        ASSERT_EQ(rotateImage(&r, flat.get(), 30, 0, interpolation), 1);
        ImagePtr out(r);
        // 40 cos 30 + 20 sin 30 = 44.6, 40 sin 30 + 20 cos 30 = 37.3
        EXPECT_EQ(out->width, 45);
        EXPECT_EQ(out->height, 37);
        // The turned image gains alpha: its corners lie outside the source and must be 0, fully
        // transparent black.
        EXPECT_EQ(out->bpp, 32);
        EXPECT_EQ(out.at(22, 18), colour) << interpolation;
        EXPECT_EQ(out.at(0, 0), 0u);
        EXPECT_EQ(out.at(44, 36), 0u);
    }
    Image *scaled = nullptr;
    ASSERT_EQ(rotateImage(&scaled, flat.get(), 45, 0.5, 1), 1);
    ImagePtr sp(scaled);
    // Scale 0.5 halves the rounded width at 45 degrees: int(28.28 + 14.14 + 0.5) = 42, times 0.5 =
    // 21.
    EXPECT_EQ(sp->width, int(0.5 * int(40 * std::cos(0.785398) + 20 * std::sin(0.785398) + 0.5)));
    // The threaded rotator gives the same pixels as one worker.
    ImagePtr big = makePicture(400, 300, Pattern::Mixed, true);
    Image *a = nullptr, *b = nullptr;
    {
        Workers one(1);
        // A non-exact angle with a scale exercises the interpolating path, which must give the
        // same pixels with one worker and with two.
        ASSERT_EQ(rotateImage(&a, big.get(), 17.5, 1.3, 1), 1);
    }
    {
        Workers two(2);
        ASSERT_EQ(rotateImage(&b, big.get(), 17.5, 1.3, 1), 1);
    }
    ImagePtr pa(a), pb(b);
    EXPECT_EQ(countDiffs(pa.get(), pb.get()), 0u);
}

TEST(ImageOps, ResizeSizesAndFilters)
{
    ImagePtr src = makePicture(40, 30, Pattern::Gradient, true);
    struct Size {
        double a, b;
        int kind, w, h;
    };
    // Kind 0 takes percentages, kind 1 pixel sizes and kind 2 factors, and a 0 in one dimension
    // follows the other's ratio. Example: kind 1 width 10 gives height 30 * 10 / 40 = 7.5, rounded
    // to 8. Kind 2 factor 0.01 gives 0.4 x 0.3, which is raised to 1 x 1.
    const Size sizes[] = {
        {50, 0, 0, 20, 15}, {0, 200, 0, 80, 60}, {50, 10, 0, 20, 3},  {10, 0, 1, 10, 8},
        {0, 15, 1, 20, 15}, {33, 7, 1, 33, 7},   {0.5, 0, 2, 20, 15}, {0.01, 0.01, 2, 1, 1},
    };
    for (const Size &s : sizes) {
        Image *out = nullptr;
        ASSERT_EQ(resizeImage(&out, src.get(), s.a, s.b, s.kind, 1, 1), 1);
        ImagePtr p(out);
        EXPECT_EQ(p->width, s.w) << s.a << " " << s.b << " kind " << s.kind;
        EXPECT_EQ(p->height, s.h) << s.a << " " << s.b << " kind " << s.kind;
    }
    Image *none = nullptr;
    std::string text =
        consoleOf([&] { EXPECT_EQ(resizeImage(&none, src.get(), 0, 0.5, 0, 0, 0), 0); });
    EXPECT_EQ(text, "-RES: 幅値の設定が無効です\n");
    // On rejection the output pointer is left null.
    EXPECT_EQ(none, nullptr);

    // Bilinear 2 -> 4: positions -0.25, 0.25, 0.75, 1.25 (the last column used fully).
    ImagePtr two = fromPixels(2, 1, {grey(0), grey(255)});
    Image *wide = nullptr;
    ASSERT_EQ(resizeImage(&wide, two.get(), 4, 1, 1, 0, 1), 1);
    ImagePtr wp(wide);
    // At 0.25 the blend is a quarter of 255, 63.75, and truncation gives 63. At 0.75, 191.25 gives
    // 191. Positions outside 0 to 1 take the edge pixel.
    EXPECT_EQ(std::vector<uint32_t>(wp->pixels, wp->pixels + 4),
              (std::vector<uint32_t>{grey(0), grey(63), grey(191), grey(255)}));
    // Nearest neighbour takes column trunc(x * 2 / 4 + 0.5); area averaging weighs partial
    // pixels exactly.
    Image *nn = nullptr;
    ASSERT_EQ(resizeImage(&nn, two.get(), 4, 1, 1, 0, 0), 1);
    ImagePtr np(nn);
    EXPECT_EQ(std::vector<uint32_t>(np->pixels, np->pixels + 4),
              (std::vector<uint32_t>{grey(0), grey(255), grey(255), grey(255)}));
    ImagePtr three = fromPixels(3, 1, {grey(0), grey(90), grey(180)});
    Image *area = nullptr;
    ASSERT_EQ(resizeImage(&area, three.get(), 2, 1, 1, 2, 0), 1);
    ImagePtr ap(area);
    // Each output pixel covers 1.5 source pixels: (0 + 90 * 0.5) / 1.5 = 30 and (90 * 0.5 + 180) /
    // 1.5 = 150.
    EXPECT_EQ(ap.at(0, 0), grey(30));
    EXPECT_EQ(ap.at(1, 0), grey(150));
    // The same size copies.
    Image *same = nullptr;
    // 100 percent in both directions must copy the pixels unchanged.
    ASSERT_EQ(resizeImage(&same, src.get(), 100, 100, 0, 1, 1), 1);
    ImagePtr sp(same);
    EXPECT_EQ(countDiffs(sp.get(), src.get()), 0u);
    // Threaded bilinear rows equal one worker's.
    ImagePtr big = makePicture(300, 200, Pattern::Noise, true);
    Image *a = nullptr, *b = nullptr;
    {
        Workers one(1);
        // An odd target of 517 x 311 gives row counts that do not split evenly between workers.
        ASSERT_EQ(resizeImage(&a, big.get(), 517, 311, 1, 1, 1), 1);
    }
    {
        Workers two2(2);
        ASSERT_EQ(resizeImage(&b, big.get(), 517, 311, 1, 1, 1), 1);
    }
    ImagePtr pa(a), pb(b);
    EXPECT_EQ(countDiffs(pa.get(), pb.get()), 0u);
}

TEST(ImageOps, ClippingTrimmingErase)
{
    ImagePtr src = makePicture(10, 10, Pattern::Noise, false);
    src->mode = 9;
    Image *out = nullptr;
    // The clip at (-5, -5) of size 10 x 10 puts the output's top-left 5 x 5 outside the source.
    // Those pixels are 0, and (5, 5) holds source (0, 0). The output records the clip origin in
    // left and top, resets mode to 0 and becomes 32-bit.
    ASSERT_EQ(clippingImage(&out, src.get(), -5, -5, 10, 10), 1);
    ImagePtr c(out);
    EXPECT_EQ(c->width, 10);
    EXPECT_EQ(c->left, -5);
    EXPECT_EQ(c->top, -5);
    EXPECT_EQ(c->mode, 0);
    EXPECT_EQ(c->bpp, 32);
    EXPECT_EQ(c.at(4, 4), 0u);
    EXPECT_EQ(c.at(5, 5), src.at(0, 0));
    EXPECT_EQ(c.at(9, 9), src.at(4, 4));
    Image *holder = nullptr;
    ASSERT_TRUE(copyImage(&holder, src.get()));
    holder->mode = 9;
    // This form replaces the held image. A width of 0 keeps the full width of 10, and mode 9
    // survives, unlike with clippingImage above.
    ASSERT_EQ(clippingImage2(&holder, 2, 3, 0, 4), 1);
    EXPECT_EQ(holder->width, 10);
    EXPECT_EQ(holder->height, 4);
    EXPECT_EQ(holder->mode, 9);
    freeImage(&holder);

    // Visible box x 3-6, y 2-4 in a transparent 10 x 10.
    ImagePtr sprite(createImage(10, 10, 32));
    // Everything except the box is 0, fully transparent. Box pixels carry y * 10 + x in B, so each
    // expected pixel identifies its position.
    std::fill(sprite->pixels, sprite->pixels + 100, 0u);
    for (int y = 2; y <= 4; ++y)
        for (int x = 3; x <= 6; ++x)
            sprite->pixels[y * 10 + x] = 0xFF000000u | uint32_t(y * 10 + x);
    struct Trim {
        int sides, symmetry, alignment;
        int x, y, w, h;
    };
    // Bits 1 and 2 trim top and bottom, bits 4 and 8 trim left and right. The box is rows 2 to 4
    // and columns 3 to 6, so 15 gives (3, 2, 4, 3). Symmetry 1 trims top and bottom by the smaller
    // amount, 2 of the 2 and 5 rows, giving height 6. Alignment 1 widens the box to even bounds (x
    // 2 to 7, y 2 to 5), and alignment 2 to multiples of 4 (0 to 7).
    const Trim trims[] = {
        {15, 0, 0, 3, 2, 4, 3}, {1, 0, 0, 0, 2, 10, 8}, {12, 2, 0, 3, 0, 4, 10},
        {3, 1, 0, 0, 2, 10, 6}, {15, 0, 1, 2, 2, 6, 4}, {15, 0, 2, 0, 0, 8, 8},
    };
    for (const Trim &t : trims) {
        Image *r = nullptr;
        ASSERT_EQ(trimmingImage(&r, sprite.get(), t.sides, t.symmetry, t.alignment), 1);
        ImagePtr rp(r);
        EXPECT_EQ(std::vector<int>({rp->left, rp->top, rp->width, rp->height}),
                  std::vector<int>({t.x, t.y, t.w, t.h}))
            << t.sides << "/" << t.symmetry << "/" << t.alignment;
        // In every case, the box's top-left pixel must sit at its old position minus the new
        // origin.
        EXPECT_EQ(rp.at(3 - t.x, 2 - t.y), sprite.at(3, 2));
    }
    // A fully transparent image is not trimmed to nothing: a single pixel remains.
    ImagePtr empty(createImage(5, 5, 32));
    std::fill(empty->pixels, empty->pixels + 25, 0x00FFFFFFu);
    Image *tiny = nullptr;
    ASSERT_EQ(trimmingImage(&tiny, empty.get(), 15, 0, 0), 1);
    EXPECT_EQ(tiny->width * tiny->height, 1);
    freeImage(&tiny);

    ImagePtr e = copyOf(src.get());
    // The rectangle at (8, -2) of size 5 x 4 is clipped to columns 8 and 9, rows 0 and 1. Erased
    // pixels become 0.
    ASSERT_EQ(eraseImage(e.get(), 8, -2, 5, 4), 1);
    EXPECT_EQ(e.at(8, 0), 0u);
    EXPECT_EQ(e.at(9, 1), 0u);
    EXPECT_EQ(e.at(7, 0), src.at(7, 0));
    EXPECT_EQ(e.at(8, 2), src.at(8, 2));
    // Width and height of 0 erase the whole picture, so all 100 pixels become 0.
    ASSERT_EQ(eraseImage(e.get(), 0, 0, 0, 0), 1);
    EXPECT_EQ(std::count(e->pixels, e->pixels + 100, 0u), 100);
}

TEST(ImageOps, ColourReplaceAndTransparencyCleaning)
{
    ImagePtr img = fromPixels(3, 1, {0xFF00FF00u, 0xFF123456u, 0xFF00FF00u}, 24);
    // Both green pixels change, and the middle pixel stays 0xFF123456, as the next call's match
    // shows. The result's alpha is 0, but bpp remains 24.
    ASSERT_EQ(color2colorImage(img.get(), 0, 0x00FFFFFFu, 1), 1);
    EXPECT_EQ(img.at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(img.at(2, 0), 0x00FFFFFFu);
    EXPECT_EQ(img->bpp, 24);
    // The replacement 0x80000001 is partly transparent, and the image becomes 32-bit.
    ASSERT_EQ(color2colorImage(img.get(), 0xFF123456u, 0x80000001u, 0), 1);
    EXPECT_EQ(img.at(1, 0), 0x80000001u);
    EXPECT_EQ(img->bpp, 32);

    ImagePtr opaque = fromPixels(2, 1, {0xFF010203u, 0xFF040506u}, 32);
    // Every pixel is opaque, so the 32-bit image is lowered to 24 bits.
    ASSERT_EQ(DurtyTransparency(opaque.get(), 3), 1);
    EXPECT_EQ(opaque->bpp, 24);
    // A visible pixel in the corner of a 4 x 1 strip: colours spread one pixel per round.
    ImagePtr strip = fromPixels(4, 1, {0x80AABBCCu, 0x00123456u, 0x00FFFFFFu, 0x00777777u}, 32);
    // A round count of 0 clears the colour of the invisible pixel next to the visible one. -2
    // instead spreads the visible colour two pixels with alpha kept at 0, and the pixel three away
    // stays 0.
    ASSERT_EQ(DurtyTransparency(strip.get(), 0), 1);
    EXPECT_EQ(strip.at(1, 0), 0u);
    ASSERT_EQ(DurtyTransparency(strip.get(), -2), 1);
    EXPECT_EQ(strip.at(1, 0), 0x00AABBCCu);
    EXPECT_EQ(strip.at(2, 0), 0x00AABBCCu);
    EXPECT_EQ(strip.at(3, 0), 0u);
    EXPECT_EQ(strip.at(0, 0), 0x80AABBCCu);
}

namespace {

// Composes one pixel over another. An opacity of 256 or more goes through compositeImage with the
// given mode; a lower one goes through blendImage with mode - 5.
uint32_t composeOne(int mode, uint32_t base, uint32_t over, int opacity = 256)
{
    ImagePtr b = fromPixels(1, 1, {base});
    ImagePtr o = fromPixels(1, 1, {over});
    // Ownership of the base moves to holder, because the call may replace the image behind it.
    // holder is freed here after its pixel is read.
    Image *holder = b.p;
    b.p = nullptr;
    int ok = opacity >= 256 ? compositeImage(&holder, o.get(), mode, 0, 0, 0)
                            : blendImage(&holder, o.get(), mode - 5, 0, 0, opacity, 0);
    EXPECT_EQ(ok, 1) << mode;
    uint32_t v = holder->pixels[0];
    freeImage(&holder);
    return v;
}

} // namespace

// The blend functions of the modes, on opaque pixels (f(d, s) lands in every colour channel),
// values worked out from the formulas by hand.
TEST(ImageOps, BlendModeFunctions)
{
    struct Case {
        int mode, d, s, want;
    };
    // Each row is mode, base level d, overlay level s and expected level, all on opaque greys.
    // Some can be read off directly: modes 4 and 6 return s, 12 returns the larger of 10 and 20,
    // 13 the smaller, 16 the sum 20 + 30 = 50, and 9 gives 255 * 128 / 255 = 128.
    const Case cases[] = {
        {4, 10, 200, 200},   {6, 10, 200, 200},   {7, 200, 100, 255},  {16, 20, 30, 50},
        {8, 50, 100, 0},     {9, 255, 128, 128},  {10, 100, 200, 127}, {10, 100, 0, 100},
        {11, 100, 100, 161}, {12, 10, 20, 20},    {13, 10, 20, 10},    {14, 50, 200, 150},
        {15, 100, 100, 122}, {17, 100, 128, 200}, {17, 9, 255, 255},   {18, 200, 100, 45},
        {19, 200, 100, 115}, {19, 200, 0, 0},     {20, 100, 50, 39},   {20, 200, 50, 167},
        {21, 100, 200, 189}, {22, 128, 255, 180}, {23, 100, 200, 231}, {23, 100, 0, 0},
        {24, 100, 200, 245}, {24, 10, 10, 0},     {25, 100, 200, 145}, {25, 100, 20, 40},
        {26, 100, 200, 1},   {26, 100, 20, 0},
    };
    for (const Case &c : cases) {
        uint32_t v = composeOne(c.mode, grey(uint32_t(c.d)), grey(uint32_t(c.s)));
        EXPECT_EQ(v, grey(uint32_t(c.want))) << "mode " << c.mode << " d " << c.d << " s " << c.s;
    }
}

TEST(ImageOps, CompositionAlphaRulesAndCopyModes)
{
    // Normal mode: invisible overlay, invisible base, partial over opaque, opaque over partial,
    // and both partial.
    EXPECT_EQ(composeOne(4, 0xFF102030u, 0x00FFFFFFu), 0xFF102030u);
    // Over an invisible base, the overlay comes through unchanged, partial alpha included.
    EXPECT_EQ(composeOne(4, 0x00102030u, 0x40FFFFFFu), 0x40FFFFFFu);
    EXPECT_EQ(composeOne(4, 0xFF000000u, 0x80FFFFFFu), grey(128));   // 255*128 / 255
    EXPECT_EQ(composeOne(9, 0x80000000u, 0xFF808080u), grey(63));    // (0*128 + 128*127) / 255
    // Red is the overlay's share of the combined alpha: (255 * 128 + 0) / 192 = 170, which is
    // 0xAA.
    EXPECT_EQ(composeOne(4, 0x80000000u, 0x80FF0000u), 0xC0AA0000u); // a = 128 + 128 - 64
    // Opacity scales the overlay's alpha by p / 256; 255 and above is full.
    EXPECT_EQ(composeOne(6, 0xFF000000u, 0xFFFFFFFFu, 128), grey(127)); // a = 255 * 128 / 256
    EXPECT_EQ(composeOne(6, 0xFF000000u, 0xFFFFFFFFu, 255), grey(255));
    // With blendImage mode 0, the overlay replaces the base entirely, and its alpha becomes 255 *
    // 128 / 256 = 127, which is 0x7F.
    EXPECT_EQ(composeOne(5, 0x12345678u, 0xFF00FF00u, 128), 0x7F00FF00u);
    // Copy, copy where visible, XOR, mask to alpha.
    EXPECT_EQ(composeOne(0, 0xFF102030u, 0x00ABCDEFu), 0x00ABCDEFu);
    EXPECT_EQ(composeOne(1, 0xFF102030u, 0x00ABCDEFu), 0xFF102030u);
    EXPECT_EQ(composeOne(1, 0xFF102030u, 0x01ABCDEFu), 0x01ABCDEFu);
    // Every byte is xored, alpha included: 0xFF0F0F0F ^ 0x0F0F0F0F = 0xF0000000.
    EXPECT_EQ(composeOne(2, 0xFF0F0F0Fu, 0x0F0F0F0Fu), 0xF0000000u);
    // Mode 27 writes the overlay's B byte, C8, into the base alpha. Mode 28 writes 255 - 0xC8 =
    // 0x37.
    EXPECT_EQ(composeOne(27, 0xFF102030u, 0x000000C8u), 0xC8102030u);
    EXPECT_EQ(composeOne(28, 0xFF102030u, 0x000000C8u), 0x37102030u);

    // Placement: clipped to the base; outside reports; enlarge grows the base.
    ImagePtr over =
        fromPixels(2, 2, {1 | 0xFF000000u, 2 | 0xFF000000u, 3 | 0xFF000000u, 4 | 0xFF000000u});
    Image *base = createImage(3, 3, 24);
    std::fill(base->pixels, base->pixels + 9, 0xFF000000u);
    // With the overlay at (2, -1), only its bottom-left pixel, 3, lands inside, at base (2, 0).
    // Index 5, which is (2, 1), stays black.
    ASSERT_EQ(compositeImage(&base, over.get(), 0, 2, -1, 0), 1);
    EXPECT_EQ(base->pixels[2], 3u | 0xFF000000u);
    EXPECT_EQ(base->pixels[5], 0xFF000000u);
    std::string text =
        consoleOf([&] { EXPECT_EQ(compositeImage(&base, over.get(), 0, 3, 0, 0), 0); });
    EXPECT_EQ(text, "-CMP: 座標の指定が不正です\n");
    text = consoleOf([&] { EXPECT_EQ(blendImage(&base, over.get(), 1, -2, 0, 255, 0), 0); });
    EXPECT_EQ(text, "-BLD: 座標の指定が不正です\n");
    text = consoleOf([&] { EXPECT_EQ(compositeImage(&base, over.get(), 3, 0, 0, 0), 0); });
    EXPECT_EQ(text, "-BLD: 合成モードの指定が不正です\n");
    // With enlarge on, the overlay at (-1, 2) needs columns -1 to 0 and rows 2 to 3. The base
    // grows to 4 x 4 and its old pixels move one column right. It gains alpha, and the new area is
    // 0.
    ASSERT_EQ(compositeImage(&base, over.get(), 0, -1, 2, 1), 1);
    EXPECT_EQ(base->width, 4);
    EXPECT_EQ(base->height, 4);
    EXPECT_EQ(base->bpp, 32);
    EXPECT_EQ(base->pixels[0], 0u);                       // new transparent corner
    EXPECT_EQ(base->pixels[4 * 3 + 0], 3u | 0xFF000000u); // overlay at (0, 3)
    EXPECT_EQ(base->pixels[1], 0xFF000000u);              // old base moved to (1, 0)
    freeImage(&base);

    // A differential layer is placed at the low 16 bits of its position.
    Image *plate = createImage(4, 4, 24);
    std::fill(plate->pixels, plate->pixels + 16, 0xFF000000u);
    ImagePtr layer = fromPixels(1, 1, {0xFFFFFFFFu});
    // 0x10002 keeps 2 as x and 0x30001 keeps 1 as y, so the white pixel lands at index 1 * 4 + 2.
    layer->left = 0x10002;
    layer->top = 0x30001;
    layer->mode = 4;
    ASSERT_TRUE(imageComposeLayer(&plate, layer.get()));
    EXPECT_EQ(plate->pixels[1 * 4 + 2], 0xFFFFFFFFu);
    freeImage(&plate);

    // Threaded composition rows equal one worker's.
    ImagePtr big = makePicture(500, 300, Pattern::Mixed, true, 1);
    // At (30, 10), the 450 x 280 overlay fits inside the 500 x 300 base, so only the row split
    // between workers differs.
    ImagePtr top = makePicture(450, 280, Pattern::Noise, true, 2);
    for (int mode : {4, 11, 22}) {
        Image *a = nullptr, *b = nullptr;
        ASSERT_TRUE(copyImage(&a, big.get()));
        ASSERT_TRUE(copyImage(&b, big.get()));
        {
            Workers one(1);
            ASSERT_EQ(compositeImage(&a, top.get(), mode, 30, 10, 0), 1);
        }
        {
            Workers two(2);
            ASSERT_EQ(compositeImage(&b, top.get(), mode, 30, 10, 0), 1);
        }
        EXPECT_EQ(countDiffs(a, b), 0u) << mode;
        freeImage(&a);
        freeImage(&b);
    }
}

TEST(ImageOps, DifferenceImage)
{
    ImagePtr before = makePicture(20, 10, Pattern::Noise, true);
    ImagePtr after = copyOf(before.get());
    after->pixels[3 * 20 + 5] ^= 1;
    after->pixels[6 * 20 + 8] ^= 1;
    Image *holder = nullptr;
    ASSERT_TRUE(copyImage(&holder, before.get()));
    std::string text =
        consoleOf([&] { EXPECT_EQ(differenceImage(&holder, after.get(), 4, 0), 1); });
    EXPECT_EQ(text, "2, d200, s16\n");
    // The two changed pixels at (5, 3) and (8, 6) span a 4 x 4 box placed at (5, 3). In the
    // printed line, 200 = 20 * 10 and 16 = 4 * 4.
    EXPECT_EQ(holder->left, 5);
    EXPECT_EQ(holder->top, 3);
    EXPECT_EQ(holder->width, 4);
    EXPECT_EQ(holder->height, 4);
    EXPECT_EQ(holder->mode, 4);
    // Putting the layer back onto the old picture gives the new one.
    Image *rebuilt = nullptr;
    ASSERT_TRUE(copyImage(&rebuilt, before.get()));
    // Mode 0 copies the whole box, so every box pixel, changed or not, must carry the new
    // picture's value.
    ASSERT_EQ(compositeImage(&rebuilt, holder, 0, holder->left, holder->top, 0), 1);
    EXPECT_EQ(countDiffs(rebuilt, after.get()), 0u);
    freeImage(&rebuilt);
    // holder is now the 4 x 4 layer, so its size differs from the 20 x 10 picture.
    text = consoleOf([&] { EXPECT_EQ(differenceImage(&holder, after.get(), 0, 0), 0); });
    EXPECT_EQ(text, "-DIF: 二つの画像のサイズが違います\n");
    freeImage(&holder);
    ASSERT_TRUE(copyImage(&holder, after.get()));
    // Identical images give no layer: the call prints a message and returns 0.
    text = consoleOf([&] { EXPECT_EQ(differenceImage(&holder, after.get(), 0, 0), 0); });
    EXPECT_EQ(text, "-SP3: 同一の画像です\n");
    freeImage(&holder);
}

TEST(ImageOps, SpriteEffectChain)
{
    ImagePtr src = fromPixels(2, 1, {0xFF101010u, 0xFF202020u}, 24);
    Image *holder = nullptr;
    ASSERT_TRUE(copyImage(&holder, src.get()));
    SpriteEffects e{};
    e.flip = 3;                     // half turn
    e.brightnessContrast = 0x0A00;  // brightness +10, contrast 0
    e.colour = int32_t(0x00640000); // red +100
    e.negative = true;              // applied first
    ASSERT_TRUE(imageApplySpriteEffects(&holder, e));
    // negative: EF.. DF..; half turn swaps; +10; red gamma 0.5 (rounded).
    auto redUp = [](uint32_t v) { return uint32_t(255.0 * std::sqrt(v / 255.0) + 0.5); };
    // Pixel 0 comes from 0x20: negated to 0xDF, then after the half turn brightened to 0xE9, then
    // red raised to 255 * sqrt(0xE9 / 255), rounded.
    EXPECT_EQ(holder->pixels[0], 0xFF000000u | redUp(0xE9) << 16 | 0xE9E9u);
    EXPECT_EQ(holder->pixels[1], 0xFF000000u | redUp(0xF9) << 16 | 0xF9F9u);
    freeImage(&holder);
}

// Every operation reports a missing image with its code on the console and fails.
TEST(ImageOps, MissingImageDiagnostics)
{
    Image *none = nullptr;
    // Each entry pairs the exact console line with a call on a null image or an empty holder.
    // mosaicImage reports under the blur code, and compositeImage with mode 27 reports under -M2A.
    const std::pair<const char *, std::function<int()>> ops[] = {
        {"-REV: 画像データを読み込めませんでした\n", [] { return negaposiImage(nullptr); }},
        {"-GRY: 画像データを読み込めませんでした\n", [] { return grayscalImage(nullptr); }},
        {"-BC: 画像データを読み込めませんでした\n", [] { return bcImage(nullptr, 1, 1); }},
        {"-RGB: 画像データを読み込めませんでした\n", [] { return colorImage(nullptr, 1, 1, 1); }},
        {"-HLB: 画像データを読み込めませんでした\n", [] { return hslImage(nullptr, 1, 1, 1); }},
        {"-COL: 画像データを読み込めませんでした\n",
         [] { return colImage(nullptr, 0xFFFFFF, 0, 255); }},
        {"-BLR: 画像データを読み込めませんでした\n", [] { return blurImage(nullptr, 1, 1); }},
        {"-BLR: 画像データを読み込めませんでした\n", [] { return mosaicImage(nullptr, 2, 2); }},
        {"-ROT: 画像データを読み込めませんでした\n",
         [&] { return flipHorizontalImage(&none, nullptr); }},
        {"-ROT: 画像データを読み込めませんでした\n", [&] { return rotateImage2(&none, 45, 0, 1); }},
        {"-RES: 画像データを読み込めませんでした\n",
         [&] { return resizeImage2(&none, 50, 50, 0, 1, 1); }},
        {"-CUT: 画像データを読み込めませんでした\n",
         [&] { return clippingImage2(&none, 0, 0, 1, 1); }},
        {"-TRM: 画像データを読み込めませんでした\n",
         [&] { return trimmingImage2(&none, 15, 0, 0); }},
        {"-ERS: 画像データを読み込めませんでした\n",
         [] { return eraseImage(nullptr, 0, 0, 1, 1); }},
        {"-C2C: 画像データを読み込めませんでした\n",
         [] { return color2colorImage(nullptr, 0, 0, 0); }},
        {"-DTP: 画像データを読み込めませんでした\n", [] { return DurtyTransparency(nullptr, 1); }},
        {"-DIF: 画像データを読み込めませんでした\n",
         [&] { return differenceImage(&none, nullptr, 0, 0); }},
        {"-CMP: 画像データが読み込まれてません\n",
         [&] { return compositeImage(&none, nullptr, 0, 0, 0, 0); }},
        {"-BLD: 画像データが読み込まれてません\n",
         [&] { return blendImage(&none, nullptr, 0, 0, 0, 9, 0); }},
        {"-M2A: 画像データが読み込まれてません\n",
         [&] { return compositeImage(&none, nullptr, 27, 0, 0, 0); }},
    };
    for (const auto &entry : ops) {
        int result = 1;
        // Each call must print only that line and return 0.
        std::string text = consoleOf([&] { result = entry.second(); });
        EXPECT_EQ(result, 0) << entry.first;
        EXPECT_EQ(text, entry.first);
    }
}
