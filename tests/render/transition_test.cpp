// The transition drawers on a headless GL context: a before and an after picture of the stage
// mixed by the fade, the rule transition, the mosaic and every named wipe, read back at fixed
// points of the transition.

#include "render/transition.h"
#include "render_fixture.h"
#include "support/golden.h"

#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr int kW = 160, kH = 120;

TextureId s_before = kNoTexture, s_after = kNoTexture;

// Before: a red ramp left to right with dark grid lines every 20 pixels. After: a green ramp top
// to bottom with light diagonal stripes. Both opaque, but with alpha left below 255 in the
// targets by a half-transparent square, as real stages do.
Bgra beforePixel(int x, int y)
{
    if (x % 20 == 0 || y % 20 == 0)
        return Bgra{40, 20, 20, 255};
    return Bgra{90, 30, static_cast<uint8_t>(60 + x * 190 / kW), 255};
}

Bgra afterPixel(int x, int y)
{
    if ((x + y) % 24 < 6)
        return Bgra{230, 240, 240, 255};
    return Bgra{60, static_cast<uint8_t>(60 + y * 190 / kH), 30, 255};
}

TextureId picture(Bgra (*pixel)(int, int))
{
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Bgra c = pixel(x, y);
            uint8_t *p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    TextureId t = renderCreateTexture(kW, kH, false);
    EXPECT_TRUE(writeTexture2(t, px.data(), kW * 4, 0, kW, kH, kW, kH));
    return t;
}

void buildStage(StageFrame &frame, bool afterPicture)
{
    DrawItem &item = frame.back.add(1);
    renderPixelMatrix(kW, kH, item.m);
    item.blendMode = 0;
    DrawTile &tile = frame.back.tiles[item.firstTile];
    tile.texture = afterPicture ? s_after : s_before;
    tile.right = kW;
    tile.bottom = kH;
    // Leaves alpha 128 in a corner of the target: a transition must not let it show.
    DrawItem &veil = frame.back.add(1);
    renderPixelMatrix(kW, kH, veil.m);
    veil.blendMode = 0;
    veil.alpha = 128;
    veil.colorOp = 4;
    veil.color = 0xFFFFFFFFu;
    DrawTile &v = frame.back.tiles[veil.firstTile];
    v.texture = afterPicture ? s_after : s_before;
    v.right = 8;
    v.bottom = 8;
    v.u1 = 8.0f / kW;
    v.v1 = 8.0f / kH;
}

class Transition : public RenderTest {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "0", 1); // one rasteriser thread: reproducible pictures
        start(kW, kH, kW, kH);
        s_before = picture(beforePixel);
        s_after = picture(afterPixel);
        renderSetStageBuilder(buildStage);
        transitionSetCurve(nullptr);
        transitionEnd();
    }
    void TearDown() override
    {
        transitionEnd();
        RenderTest::TearDown();
    }

    std::vector<uint8_t> frameAt(int mode, int elapsed, int duration, int curve = 0)
    {
        EXPECT_TRUE(renderFrame(mode, elapsed, duration, curve));
        return readStage();
    }
};

Bgra mixed(Bgra a, Bgra b, int alpha)
{
    auto m = [&](int x, int y) {
        return static_cast<uint8_t>((x * (255 - alpha) + y * alpha) / 255);
    };
    return Bgra{m(a.b, b.b), m(a.g, b.g), m(a.r, b.r), 255};
}

TEST_F(Transition, ProgressFollowsTheCurveAndItsMirror)
{
    struct Case {
        int size, elapsed, duration, curve, progress, remaining;
    } cases[] = {
        {160, 0, 1000, 0, 0, 160},    {160, 500, 1000, 0, 80, 80},  {160, 1000, 1000, 0, 160, 0},
        {255, 250, 1000, 0, 63, 191}, {160, 2000, 1000, 0, 160, 0}, {160, -5, 1000, 0, 0, 160},
        {160, 7, 0, 0, 160, 0},       {120, 333, 1000, 0, 39, 80},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transitionProgress(c.size, c.elapsed, c.duration, c.curve), c.progress)
            << c.size << " at " << c.elapsed << "/" << c.duration;
        EXPECT_EQ(transitionRemaining(c.size, c.elapsed, c.duration, c.curve), c.remaining)
            << c.size << " at " << c.elapsed << "/" << c.duration;
    }
}

TEST_F(Transition, NamedWipesAreFoundByTheirExactNames)
{
    std::set<std::string> names;
    for (int i = 0; i < kNamedTransitionCount; ++i) {
        ASSERT_NE(transitionName(i), nullptr);
        names.insert(transitionName(i));
        EXPECT_EQ(transitionFind(transitionName(i)), i);
    }
    EXPECT_EQ(names.size(), 74u);
    EXPECT_EQ(transitionName(-1), nullptr);
    EXPECT_EQ(transitionName(74), nullptr);
    EXPECT_EQ(transitionFind("directionup"), -1); // names are case-sensitive
    EXPECT_EQ(transitionFind("DirectionUp "), -1);
    EXPECT_EQ(transitionFind(""), -1);
    EXPECT_FALSE(transitionSelectNamed(74));
    EXPECT_FALSE(transitionSelectNamed(-1));
}

TEST_F(Transition, FadeMixesThePicturesByTheCurve)
{
    for (int elapsed : {0, 250, 500, 999}) {
        std::vector<uint8_t> px = frameAt(1, elapsed, 1000);
        int alpha = transitionProgress(255, elapsed, 1000, 0);
        for (auto [x, y] : {std::pair{2, 2}, {30, 41}, {100, 7}, {159, 119}})
            EXPECT_TRUE(
                near(at(px, kW, x, y), mixed(beforePixel(x, y), afterPixel(x, y), alpha), 3))
                << "at " << elapsed << " ms, pixel " << x << "," << y;
    }
}

// A rule picture whose blue channel rises from 0 at the left to 255 at the right edge.
void setRampRule()
{
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (kW - 1));
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    ASSERT_TRUE(transitionSetRule(px.data(), kW, kH, kW * 4));
}

TEST_F(Transition, RuleWithoutSoftnessSwitchesPixelsAtTheThreshold)
{
    setRampRule();
    transitionSetVague(0);
    // Half way, t = 128 of 256: rule values below 128 show the after picture.
    std::vector<uint8_t> px = frameAt(3, 500, 1000);
    for (int x = 0; x < kW; x += 7) {
        int m = x * 255 / (kW - 1);
        Bgra want = m < 128 ? afterPixel(x, 50) : beforePixel(x, 50);
        EXPECT_TRUE(near(at(px, kW, x, 50), want, 3)) << "column " << x << ", rule " << m;
    }
}

TEST_F(Transition, RuleSoftnessRampsTheEdgeOverVagueLevels)
{
    setRampRule();
    transitionSetVague(255);
    // t = 255 of 510: alpha = 255 * (255 - m) / 255 = 255 - m.
    std::vector<uint8_t> px = frameAt(3, 500, 1000);
    for (int x = 0; x < kW; x += 9) {
        int m = x * 255 / (kW - 1);
        EXPECT_TRUE(
            near(at(px, kW, x, 51), mixed(beforePixel(x, 51), afterPixel(x, 51), 255 - m), 4))
            << "column " << x << ", rule " << m;
    }
}

TEST_F(Transition, RuleOfAnotherSizeIsRefused)
{
    std::vector<uint8_t> px(64 * 48 * 4, 0);
    EXPECT_FALSE(transitionSetRule(px.data(), 64, 48, 64 * 4));
    EXPECT_FALSE(transitionSetRule(nullptr, kW, kH, kW * 4));
}

TEST_F(Transition, MosaicGrowsBlocksToVaguePlusOneAtTheMiddle)
{
    transitionSetVague(32);
    std::vector<uint8_t> px = frameAt(4, 500, 1000);
    // Blocks of 33 x 33 from the top-left corner; the picture is still the before picture.
    for (int by = 0; by + 33 <= kH; by += 33)
        for (int bx = 0; bx + 33 <= kW; bx += 33) {
            Bgra first = at(px, kW, bx, by);
            for (int y = by; y < by + 33; y += 4)
                for (int x = bx; x < bx + 33; x += 4)
                    ASSERT_TRUE(near(at(px, kW, x, y), first, 0)) << x << "," << y;
        }
    // Past the middle the after picture forms from the same blocks, down to single pixels.
    std::vector<uint8_t> late = frameAt(4, 999, 1000);
    for (auto [x, y] : {std::pair{3, 5}, {77, 60}, {150, 110}})
        EXPECT_TRUE(near(at(late, kW, x, y), afterPixel(x, y), 2)) << x << "," << y;
    std::vector<uint8_t> early = frameAt(4, 0, 1000);
    for (auto [x, y] : {std::pair{3, 5}, {77, 60}, {150, 110}})
        EXPECT_TRUE(near(at(early, kW, x, y), beforePixel(x, y), 2)) << x << "," << y;
}

// Which picture a pixel of a named wipe shows at the middle (linear curve, 500 of 1000 ms).
struct Probe {
    const char *wipe;
    int x, y;
    bool after;
};

TEST_F(Transition, NamedWipesShowTheDescribedMotion)
{
    const Probe probes[] = {
        {"DirectionRight", 10, 60, true},
        {"DirectionRight", 150, 60, false},
        {"DirectionLeft", 10, 60, false},
        {"DirectionLeft", 150, 60, true},
        {"DirectionDown", 80, 10, true},
        {"DirectionDown", 80, 110, false},
        {"DirectionUp", 80, 110, true},
        {"DirectionRightDown", 2, 2, true},
        {"DirectionRightDown", 157, 117, false},
        {"IrisInLeftUp", 150, 110, true},
        {"IrisInLeftUp", 10, 10, false},
        {"IrisOutLeftUp", 10, 10, false},
        {"IrisOutLeftUp", 150, 110, true},
        {"IrisInUpDown", 80, 60, false},
        {"IrisInUpDown", 80, 5, true},
        {"IrisOutLeftRight", 80, 60, true},
        {"IrisOutLeftRight", 5, 60, false},
        {"SquareIn", 80, 60, false},
        {"SquareIn", 3, 3, true},
        {"SquareOut", 80, 60, true},
        {"SquareOut", 3, 3, false},
        {"ShutterDown", 80, 1, true},
        {"ShutterDown", 80, 5, false},
        {"ShutterUp", 80, 5, true},
        {"ShutterUp", 80, 1, false},
    };
    for (const Probe &p : probes) {
        ASSERT_TRUE(transitionSelectNamed(transitionFind(p.wipe))) << p.wipe;
        std::vector<uint8_t> px = frameAt(2, 500, 1000);
        Bgra want = p.after ? afterPixel(p.x, p.y) : beforePixel(p.x, p.y);
        EXPECT_TRUE(near(at(px, kW, p.x, p.y), want, 2)) << p.wipe << " at " << p.x << "," << p.y;
    }
    // Pictures that move: at the middle of ScrollUp the before picture's row 60 is at row 0 and
    // the after picture's row 0 at row 60; SlideInRight shows after column 80 at column 0.
    ASSERT_TRUE(transitionSelectNamed(transitionFind("ScrollUp")));
    std::vector<uint8_t> px = frameAt(2, 500, 1000);
    EXPECT_TRUE(near(at(px, kW, 33, 0), beforePixel(33, 60), 2));
    EXPECT_TRUE(near(at(px, kW, 33, 60), afterPixel(33, 0), 2));
    ASSERT_TRUE(transitionSelectNamed(transitionFind("SlideInRight")));
    px = frameAt(2, 500, 1000);
    EXPECT_TRUE(near(at(px, kW, 0, 70), afterPixel(80, 70), 2));
    EXPECT_TRUE(near(at(px, kW, 100, 70), beforePixel(100, 70), 2));
}

// Every named wipe at its middle against its reviewed reference picture
// (tests/render/golden/wipes/<name>.png; TSZ_UPDATE_GOLDEN=1 writes them).
TEST_F(Transition, EveryNamedWipeAtItsMiddleMatchesItsReference)
{
    for (int i = 0; i < kNamedTransitionCount; ++i) {
        ASSERT_TRUE(transitionSelectNamed(i));
        std::vector<uint8_t> px = frameAt(2, 500, 1000);
        expectMatchesGolden(std::string(TSZ_SOURCE_DIR) + "/tests/render/golden/wipes/" +
                                transitionName(i) + ".png",
                            px, kW, kH, transitionName(i));
    }
}

} // namespace
