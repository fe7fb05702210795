// Presentation: which presenter and picture rectangle each display state gets, the output
// filters' kernels at 2x and 0.75x, and the full-screen picture rectangles.

#include "render_fixture.h"

#include <cmath>
#include <functional>

namespace {

// Sets only the filter and client size; every other field keeps its default, which the tests treat
// as windowed.
PresentationInput windowed(int filter, int cw, int ch)
{
    PresentationInput in;
    in.filter = filter;
    in.clientWidth = cw;
    in.clientHeight = ch;
    return in;
}

// Checks a table of expected outcomes from `renderChoosePresentation` for a 1280 x 720 stage on a
// 1920 x 1080 client. In the table, filter 0 is always presented Direct, windowed pictures fill
// the client area, and a picture exactly the stage size (client width 1280, or Original) gets the
// Plain presenter even for bicubic.
TEST(Presentation, TheTableOfDisplayStates)
{
    const int W = 1280, H = 720;
    PresentationInput full = windowed(0, 1920, 1080);
    full.fullScreen = true;
    // `dest` is indexed by full-screen mode, matching the case labels: 1 Full2, 2 Original (the
    // stage centred: (1920 - 1280) / 2 = 320), 3 Normal, 4 Zoom (larger than the screen).
    full.dest[1] = {0, 0, 1920, 1080};
    full.dest[2] = {320, 180, 1280, 720};
    full.dest[3] = {0, 0, 1920, 1080};
    full.dest[4] = {-107, 0, 2133, 1200};
    struct Case {
        const char *what;
        int filter;
        bool fullScreen;
        int mode;
        int cw;
        Presenter presenter;
        RenderRect picture;
    } cases[] = {
        {"driver, windowed", 0, false, 0, 1920, Presenter::Direct, {0, 0, 1920, 1080}},
        {"driver, Full2", 0, true, 1, 1920, Presenter::Direct, {0, 0, 1920, 1080}},
        {"driver, Original", 0, true, 2, 1920, Presenter::Direct, {320, 180, 1280, 720}},
        {"driver, Zoom", 0, true, 4, 1920, Presenter::Direct, {-107, 0, 2133, 1200}},
        {"bicubic, windowed 1:1", 6, false, 0, 1280, Presenter::Plain, {0, 0, 1280, 1080}},
        {"bicubic, windowed scaled", 6, false, 0, 1920, Presenter::Shader, {0, 0, 1920, 1080}},
        {"bilinear, windowed scaled", 2, false, 0, 1920, Presenter::Plain, {0, 0, 1920, 1080}},
        {"bicubic, Original", 6, true, 2, 1920, Presenter::Plain, {320, 180, 1280, 720}},
        {"bicubic, Normal", 6, true, 3, 1920, Presenter::Shader, {0, 0, 1920, 1080}},
        {"lanczos2, Zoom", 7, true, 4, 1920, Presenter::Shader, {-107, 0, 2133, 1200}},
        {"nearest, Full2", 1, true, 1, 1920, Presenter::Plain, {0, 0, 1920, 1080}},
        {"bicubic, Full1", 6, true, 0, 1920, Presenter::Direct, {0, 0, 1920, 1080}},
    };
    for (const Case &c : cases) {
        PresentationInput in = full;
        in.filter = c.filter;
        in.fullScreen = c.fullScreen;
        in.fullMode = c.mode;
        in.clientWidth = c.cw;
        // `fixed` is an in/out value that carries the last fixed-function filter from one call to
        // the next; each case starts again from 0.
        int fixed = 0;
        PresentationPlan plan = renderChoosePresentation(in, W, H, fixed);
        EXPECT_EQ(plan.presenter, c.presenter) << c.what;
        EXPECT_EQ(plan.picture.x, c.picture.x) << c.what;
        EXPECT_EQ(plan.picture.y, c.picture.y) << c.what;
        EXPECT_EQ(plan.picture.w, c.picture.w) << c.what;
        EXPECT_EQ(plan.picture.h, c.picture.h) << c.what;
        // The plan's filter is compared only for the Shader presenter, because the other
        // presenters do not use it.
        if (plan.presenter == Presenter::Shader) {
            EXPECT_EQ(plan.filter, c.filter) << c.what;
        }
    }
    // The plain presenter samples as the last fixed-function filter chosen: shader filters
    // leave it as it was.
    int fixed = 0;
    // Bilinear stores 2 in `fixed`. Filter 5 at the stage size leaves `fixed` at 2, so it still
    // samples linearly. Nearest (1) switches to point sampling.
    EXPECT_FALSE(renderChoosePresentation(windowed(2, 1920, 1080), W, H, fixed).pointSampling);
    EXPECT_EQ(fixed, 2);
    EXPECT_FALSE(renderChoosePresentation(windowed(5, 1280, 720), W, H, fixed).pointSampling);
    EXPECT_TRUE(renderChoosePresentation(windowed(1, 1920, 1080), W, H, fixed).pointSampling);
}

// The stage picture of the filter tests: every pixel different, with hard edges.
void patternStage(int w, int h)
{
    // Blue mixes x and y so neighbouring pixels differ, green flips between 20 and 230 every 3
    // columns and 2 rows to make hard edges, and red ramps from 0 to 255 across the width (w must
    // be above 1).
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>((x * 37 + y * 11) & 255);
            p[1] = static_cast<uint8_t>(((x / 3 + y / 2) & 1) ? 230 : 20);
            p[2] = static_cast<uint8_t>(x * 255 / (w - 1));
            p[3] = 255;
        }
    TextureId t = renderCreateTexture(w, h, false);
    ASSERT_TRUE(writeTexture2(t, px.data(), w * 4, 0, w, h, w, h));
    DrawList list;
    list.reset(kTargetStage, false);
    DrawItem &item = list.add(1);
    renderPixelMatrix(w, h, item.m);
    item.blendMode = 0;
    // Point filtering copies the texture onto the stage texel for texel, so `readStage` returns
    // exactly `px`.
    item.filter = DrawFilter::Point;
    list.tiles[item.firstTile] =
        DrawTile{t, 0, 0, 0, 0, static_cast<float>(w), static_cast<float>(h)};
    ASSERT_TRUE(renderSubmit(list));
    renderFreeTexture(t);
}

// Never called with 0: both callers clamp the argument to at least 0.00392, where sin(x)/x is
// about 1.
double sinc(double d) { return std::sin(d) / d; }

// Reference kernels: the weights of the taps i-1 .. i+2 for fraction f.
std::array<double, 4> weights(int filter, double f, double k)
{
    const double pi = 3.14159265358979;
    switch (filter) {
    case 1:
        return {0, f < 0.5 ? 1.0 : 0.0, f < 0.5 ? 0.0 : 1.0, 0};
    case 2:
        return {0, 1 - f, f, 0};
    case 3: {
        double s = std::clamp((f - 0.5) * k + 0.5, 0.0, 1.0);
        return {0, 1 - s, s, 0};
    }
    case 4: {
        auto l1 = [&](double d) {
            double x = std::max(pi * d, 0.00392);
            return sinc(x) * sinc(x);
        };
        double a = l1(f), b = l1(1 - f);
        return {0, a / (a + b), b / (a + b), 0};
    }
    case 5:
        return {f * f - f, 1 - f * f, f, 0};
    case 6:
        return {-f + 2 * f * f - f * f * f, 1 - 2 * f * f + f * f * f, f + f * f - f * f * f,
                -f * f + f * f * f};
    default: {
        auto l2 = [&](double d) {
            double x = std::max(pi * d, 0.00392);
            return sinc(x) * sinc(x / 2);
        };
        // Distances of the four taps from the sample point; the raw weights are normalised so that
        // flat areas keep their value.
        std::array<double, 4> w{l2(1 + f), l2(f), l2(1 - f), l2(2 - f)};
        double s = w[0] + w[1] + w[2] + w[3];
        for (double &v : w)
            v /= s;
        return w;
    }
    }
}

// The expected window pixel of filter `filter` at (px, py) of a picture rect of cw x ch.
Bgra reference(const std::vector<uint8_t> &stage, int W, int H, int filter, int px, int py, int cw,
               int ch)
{
    // Maps the centre of a window pixel into stage coordinates. At 2x (cw 32, W 16), pixel 0 gives
    // X = 0.25, so X - 0.5 = -0.25, i = -1 and fx = 0.75; `texel` clamps -1 to the edge column.
    double X = (px + 0.5) * W / cw, Y = (py + 0.5) * H / ch;
    auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, W - 1);
        y = std::clamp(y, 0, H - 1);
        return double(stage[(static_cast<size_t>(y) * W + x) * 4 + c]);
    };
    // Nearest takes floor(X): at 0.75x (cw 12), pixel 0 gives X ≈ 0.667, which reads texel 0.
    if (filter == 1) { // nearest: the texel under the centre
        int x = static_cast<int>(std::floor(X)), y = static_cast<int>(std::floor(Y));
        return Bgra{uint8_t(texel(x, y, 0)), uint8_t(texel(x, y, 1)), uint8_t(texel(x, y, 2)), 255};
    }
    double fx = X - 0.5 - std::floor(X - 0.5), fy = Y - 0.5 - std::floor(Y - 0.5);
    int i = static_cast<int>(std::floor(X - 0.5)), j = static_cast<int>(std::floor(Y - 0.5));
    // At 2x, k = (2 - 1) * 0.5 + 1 = 1.5; at 0.75x the formula gives 0.875, which is raised to 1.
    double k = std::max(1.0, (double(cw) / W - 1) * 0.5 + 1);
    std::array<double, 4> wx = weights(filter, fx, k), wy = weights(filter, fy, k);
    Bgra out;
    uint8_t *dst[3] = {&out.b, &out.g, &out.r};
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int b = 0; b < 4; ++b)
            for (int a = 0; a < 4; ++a) {
                // For filters 6 and 7, the top and bottom rows of the 4 x 4 footprint use only two
                // horizontal samples. The outer column weights are merged onto columns i and i+1,
                // and each merged pair is still scaled by that row's vertical weight.
                bool outerRow = b == 0 || b == 3;
                if ((filter == 6 || filter == 7) && outerRow) {
                    if (a == 1)
                        sum += texel(i, j + b - 1, c) * (wx[0] + wx[1]) * wy[b];
                    else if (a == 2)
                        sum += texel(i + 1, j + b - 1, c) * (wx[2] + wx[3]) * wy[b];
                } else {
                    sum += texel(i + a - 1, j + b - 1, c) * wx[a] * wy[b];
                }
            }
        *dst[c] = static_cast<uint8_t>(std::lround(std::clamp(sum, 0.0, 255.0)));
    }
    out.a = 255;
    return out;
}

struct Filters : RenderTest {
    // A 16 x 8 stage keeps the per-pixel reference loop small.
    void SetUp() override { start(16, 8, 16, 8); }
};

// Tests filters 1 to 7 at 32 x 16 and at 12 x 6 with a tolerance of 2. `bad` counts mismatches for
// each filter and scale, and only the first three are reported.
TEST_F(Filters, EveryFilterAtTwiceAndThreeQuartersTheStageSize)
{
    patternStage(stageW, stageH);
    std::vector<uint8_t> stage = readStage();
    for (int filter = 1; filter <= 7; ++filter) {
        for (double scale : {2.0, 0.75}) {
            int cw = static_cast<int>(stageW * scale), ch = static_cast<int>(stageH * scale);
            // The window is resized before presenting so that `renderReadWindow` returns exactly
            // cw x ch.
            g_platform.windowSetClientSize(cw, ch);
            renderSetFilter(filter);
            renderSetPresentation(windowed(filter, cw, ch));
            ASSERT_TRUE(renderFrame(0, 0, 0, 0));
            std::vector<uint8_t> win;
            int w = 0, h = 0;
            ASSERT_TRUE(renderReadWindow(win, w, h));
            ASSERT_EQ(w, cw);
            ASSERT_EQ(h, ch);
            int bad = 0;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    Bgra want = reference(stage, stageW, stageH, filter, x, y, cw, ch);
                    if (!near(at(win, cw, x, y), want, 2) && bad++ < 3)
                        ADD_FAILURE()
                            << renderFilterName(filter) << " at " << scale << "x, pixel " << x
                            << "," << y << ": " << near(at(win, cw, x, y), want, 2).message();
                }
        }
    }
}

// With the picture at the stage size, every filter including 0 must reproduce the stage byte for
// byte.
TEST_F(Filters, AtTheStageSizeEveryFilterCopiesOneToOne)
{
    patternStage(stageW, stageH);
    std::vector<uint8_t> stage = readStage();
    for (int filter = 0; filter <= 7; ++filter) {
        renderSetFilter(filter);
        renderSetPresentation(windowed(filter, stageW, stageH));
        ASSERT_TRUE(renderFrame(0, 0, 0, 0));
        std::vector<uint8_t> win;
        int w = 0, h = 0;
        ASSERT_TRUE(renderReadWindow(win, w, h));
        EXPECT_EQ(win, stage) << renderFilterName(filter);
    }
}

struct FullScreen : RenderTest {
    void SetUp() override { start(64, 36, 64, 36); }
};

// On the 1920-wide desktop, Original centres the 64 x 36 stage at ((1920 - 64) / 2, (1080 - 36) /
// 2) = (928, 522).
TEST_F(FullScreen, PictureRectanglesOnTheMonitor)
{
    fillStage(Bgra{10, 200, 30, 255});
    ASSERT_TRUE(g_platform.windowSetFullscreen(FullscreenKind::Desktop, 0, 0));
    int mw = 0, mh = 0;
    g_platform.windowGetClientSize(mw, mh);
    ASSERT_EQ(mw, 1920);
    struct Case {
        int mode, filter;
        RenderRect rect;
    } cases[] = {
        {2, 6, {928, 522, 64, 36}},      // Original: stage size, centred
        {3, 2, {0, 0, 1920, 1080}},      // Normal: the fit size
        {2, 0, {928, 522, 64, 36}},      // Driver presentation into the same rectangle
        {4, 7, {-100, -50, 2120, 1180}}, // Zoom: larger than the monitor
    };
    for (const Case &c : cases) {
        PresentationInput in = windowed(c.filter, mw, mh);
        in.fullScreen = true;
        in.fullMode = c.mode;
        in.dest[c.mode] = c.rect;
        renderSetFilter(c.filter);
        renderSetPresentation(in);
        ASSERT_TRUE(renderFrame(0, 0, 0, 0));
        std::vector<uint8_t> win;
        int w = 0, h = 0;
        ASSERT_TRUE(renderReadWindow(win, w, h));
        ASSERT_EQ(w, 1920);
        const Bgra green{10, 200, 30, 255}, black{0, 0, 0, 255};
        // Clips the rectangle to the monitor, so Zoom's corners are checked at (0, 0) and (1919,
        // 1079).
        int x0 = std::max(0, c.rect.x), y0 = std::max(0, c.rect.y);
        int x1 = std::min(1920, c.rect.x + c.rect.w) - 1,
            y1 = std::min(1080, c.rect.y + c.rect.h) - 1;
        EXPECT_TRUE(near(at(win, w, x0, y0), green, 1)) << "mode " << c.mode;
        EXPECT_TRUE(near(at(win, w, x1, y1), green, 1)) << "mode " << c.mode;
        // Only rectangles that start inside the monitor have black pixels just outside them to
        // check.
        if (c.rect.x > 0) {
            EXPECT_TRUE(near(at(win, w, x0 - 1, y0), black, 0)) << "mode " << c.mode;
            EXPECT_TRUE(near(at(win, w, x1 + 1, y1), black, 0)) << "mode " << c.mode;
            EXPECT_TRUE(near(at(win, w, x0, y0 - 1), black, 0)) << "mode " << c.mode;
        }
    }
}

// `renderFrameRate` gives frames per millisecond as a reduced fraction: 60/1000 = 3/50, 75/1000 =
// 3/40, 144/1000 = 18/125, 30/1000 = 3/100.
TEST(FramePacing, RatesReduceToFractions)
{
    PlatformConfig pc;
    platformInit(pc);
    uint32_t n = 0, d = 0;
    renderSetLimitFps(60);
    renderFrameRate(n, d);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(d, 50u);
    renderSetLimitFps(0);
    renderSetRefreshRate(75);
    renderFrameRate(n, d);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(d, 40u);
    renderSetRefreshRate(0); // unknown rate: paced as 60 Hz
    renderFrameRate(n, d);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(d, 50u);
    renderSetRefreshRate(144);
    renderFrameRate(n, d);
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(d, 125u);
    renderSetLimitFps(30);
    renderFrameRate(n, d);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(d, 100u) << "a frame limit wins over the refresh rate";
    // Puts back no frame limit and a 60 Hz refresh rate so later tests start from the default
    // pacing.
    renderSetLimitFps(0);
    renderSetRefreshRate(60);
    platformShutdown();
}

} // namespace
