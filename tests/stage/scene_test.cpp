// The stage drawn by the renderer on a headless GL context: sprites loaded into textures,
// animated by tracks, masked and grouped, read back at fixed stepped-clock times.

#include "image/image.h"
#include "image/image_cache.h"
#include "image/image_internal.h"
#include "image/image_ops.h"
#include "render/render.h"
#include "runtime/script.h"
#include "stage/stage_draw.h"
#include "stage/stage_messages.h"
#include "stage_fixture.h"
#include "support/golden.h"
#include "support/test_game.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int kW = 160, kH = 120;

struct Rgba {
    int r, g, b, a = 255;
};

Image *solidImage(int w, int h, Rgba c)
{
    Image *img = createImage(w, h, 32);
    uint32_t p = (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    for (int i = 0; i < w * h; ++i)
        img->pixels[i] = p;
    return img;
}

class Scene : public StageTest {
public:
    void SetUp() override { start(-1); }
    // Starts the renderer with a texture limit (TextureMax; -1 the device's own).
    void start(int textureMax)
    {
        StageTest::SetUp();
        // Mesa's threaded software rasteriser sometimes shows a frame that is not the one just
        // drawn (the renderer's own moving-quad case shows it too); one thread keeps these
        // pictures deterministic until that is understood.
        setenv("LP_NUM_THREADS", "0", 1);
        std::string error;
        ASSERT_TRUE(g_platform.windowCreate("stage test", kW, kH, error)) << error;
        RenderConfig rc;
        rc.stageWidth = kW;
        rc.stageHeight = kH;
        rc.textureMax = textureMax;
        ASSERT_TRUE(renderInit(rc, error)) << error;
        g_stageEnv.logicalWidth = kW;
        g_stageEnv.logicalHeight = kH;
        stageInstallRenderer();
        g_stageHooks.drawFrame = [] {
            ++frames;
            return renderFrame(0, 0, 0, 0);
        };
    }
    void TearDown() override
    {
        stageShutdown();
        renderSetStageBuilder(nullptr);
        renderSetFrameTick(nullptr);
        renderShutdown();
        platformShutdown();
    }

    // Writes a w × h picture of one colour as a PNG file of the game folder.
    static void writePng(const std::string &path, int w, int h, Rgba c)
    {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = static_cast<uint8_t>(c.b);
            px[i + 1] = static_cast<uint8_t>(c.g);
            px[i + 2] = static_cast<uint8_t>(c.r);
            px[i + 3] = static_cast<uint8_t>(c.a);
        }
        std::string error;
        ASSERT_TRUE(renderWritePng(path, px.data(), w, h, w * 4, true, error)) << error;
    }

    static void load(int n, Image *img, int flags = 0, int cellCode = 0)
    {
        ASSERT_TRUE(spriteLoadDecoded(n, img, "mem", flags, cellCode));
    }

    static std::vector<uint8_t> stagePixels()
    {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderReadTarget(kTargetStage, px, w, h));
        return px;
    }
    static Rgba at(const std::vector<uint8_t> &px, int x, int y)
    {
        size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        return Rgba{px[i + 2], px[i + 1], px[i], px[i + 3]};
    }
    static ::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 3)
    {
        auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
        if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
            return ::testing::AssertionFailure()
                   << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                   << "," << want.g << "," << want.b << ")";
        return ::testing::AssertionSuccess();
    }

    // Compares the stage with tests/stage/golden/<name>.png (TSZ_UPDATE_GOLDEN=1 rewrites it).
    static void matchGolden(const std::string &name)
    {
        expectMatchesGolden(std::string(TSZ_SOURCE_DIR) + "/tests/stage/golden/" + name + ".png",
                            stagePixels(), kW, kH, name);
    }
};

} // namespace

TEST_F(Scene, AnimatedScene)
{
    load(20, solidImage(kW, kH, {20, 30, 60, 255}));
    load(5, solidImage(20, 20, {230, 40, 40, 255}));
    spriteSetPosition(5, AxisX | AxisY, 20, 30);
    load(6, solidImage(40, 8, {40, 220, 60, 255}));
    spriteSetPosition(6, AxisX | AxisY, 120, 30);
    load(7, solidImage(10, 10, {240, 220, 40, 255}));
    spriteSetPosition(7, AxisX | AxisY, 30, 90);
    // A masked square: the rule runs from dark on the left to bright on the right.
    load(8, solidImage(40, 40, {250, 250, 250, 255}));
    spriteSetPosition(8, AxisX | AxisY, 80, 90);
    Image *rule = createImage(40, 40, 32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            rule->pixels[y * 40 + x] = 0xFF000000u | uint32_t(x * 255 / 39);
    ASSERT_TRUE(spriteUploadMask(spriteStaged(8), rule, 0, 0));
    freeImage(&rule);
    // A group with one child in group pixels.
    ASSERT_TRUE(spriteMakeGroup(2, 30, 30, 0));
    spriteSetPosition(2, AxisX | AxisY, 135, 95);
    load(3, solidImage(10, 10, {230, 60, 230, 255}));
    spriteSetPosition(3, AxisX | AxisY, 10, 10);
    stageDraw3();
    ASSERT_TRUE(spriteSetParent(3, 2));
    Sprite *masked = spriteDisplayed(8);
    masked->maskDirection = 1;
    masked->maskProgress = 256;
    masked->maskVague = 63;

    ASSERT_TRUE(trackAdd(5, PropX, 140, 960, 0, 0x100));
    ASSERT_TRUE(trackAdd(6, PropRZ, -90, 960, 0, 0x100));
    ASSERT_TRUE(trackAdd(7, PropW, 300, 960, 0, 0x100));
    ASSERT_TRUE(trackAdd(7, PropH, 300, 960, 0, 0x100));
    ASSERT_TRUE(trackAdd(3, PropX, 20, 960, 0, 0x100));

    stageDraw();
    matchGolden("scene_0ms");
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 20, 30), {230, 40, 40}));
    EXPECT_TRUE(near(at(px, 5, 5), {20, 30, 60}));
    EXPECT_TRUE(near(at(px, 135, 30), {40, 220, 60})); // bar lies flat
    EXPECT_TRUE(near(at(px, 120, 40), {20, 30, 60}));
    EXPECT_TRUE(near(at(px, 127, 87), {230, 60, 230})); // child inside the group
    // The mask hides the bright end of the rule and shows the dark end.
    EXPECT_TRUE(near(at(px, 62, 90), {250, 250, 250}));
    EXPECT_TRUE(near(at(px, 98, 90), {20, 30, 60}));

    for (int i = 0; i < 30; ++i)
        stageDraw(); // 480 ms later
    matchGolden("scene_480ms");
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 80, 30), {230, 40, 40})); // half way from 20 to 140
    EXPECT_TRUE(near(at(px, 20, 30), {20, 30, 60}));
    EXPECT_TRUE(near(at(px, 30, 90 - 9), {240, 220, 40})); // twice as big: 20 × 20

    for (int i = 0; i < 30; ++i)
        stageDraw(); // 960 ms: every track at its end
    matchGolden("scene_960ms");
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 140, 30), {230, 40, 40}));
    EXPECT_TRUE(near(at(px, 120, 45), {40, 220, 60})); // rotated upright
    EXPECT_TRUE(near(at(px, 105, 30), {20, 30, 60}));
    EXPECT_TRUE(near(at(px, 42, 102), {240, 220, 40}));
    EXPECT_TRUE(near(at(px, 140, 87), {230, 60, 230})); // child moved within the group
    EXPECT_TRUE(near(at(px, 127, 87), {20, 30, 60}));
    EXPECT_EQ(stageAnimatingBits(0, 999), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Scene, SpritesShowingTheSamePictureShareItsTextures)
{
    const Rgba red{200, 40, 40}, green{40, 200, 40}, blue{40, 40, 200};
    load(1, solidImage(16, 16, red));
    load(2, solidImage(16, 16, red));
    load(3, solidImage(16, 16, green));
    spriteSetPosition(1, AxisX | AxisY, 20, 20);
    spriteSetPosition(2, AxisX | AxisY, 60, 20);
    spriteSetPosition(3, AxisX | AxisY, 100, 20);
    stageDraw();
    TextureId shared = spriteDisplayed(1)->tex.tile[0];
    EXPECT_EQ(spriteDisplayed(2)->tex.tile[0], shared) << "the same pixels: one texture";
    EXPECT_NE(spriteDisplayed(3)->tex.tile[0], shared);

    // Other pictures into one of them take new textures: the other keeps its picture. The
    // second load goes into the instance that showed the shared red, whose own textures of the
    // same size would be rewritten in place.
    const Rgba yellow{200, 200, 40};
    load(2, solidImage(16, 16, blue));
    stageDraw();
    EXPECT_NE(spriteDisplayed(2)->tex.tile[0], shared);
    load(2, solidImage(16, 16, yellow));
    stageDraw();
    EXPECT_NE(spriteDisplayed(2)->tex.tile[0], shared);
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 20, 20), red));
    EXPECT_TRUE(near(at(px, 60, 20), yellow));
    EXPECT_TRUE(near(at(px, 100, 20), green));

    // The set lives as long as a sprite shows it, and goes with the last one.
    load(4, solidImage(16, 16, red));
    spriteSetPosition(4, AxisX | AxisY, 20, 60);
    stageDraw();
    EXPECT_EQ(spriteDisplayed(4)->tex.tile[0], shared);
    spriteDeleteNow(1);
    stageDraw();
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 20, 60), red)) << "sprite 4 still shows the set";
    int w = 0, h = 0;
    renderTextureSize(shared, w, h);
    EXPECT_GT(w, 0);
    spriteDeleteNow(4);
    renderTextureSize(shared, w, h);
    EXPECT_EQ(w, 0) << "freed with the last instance that showed it";

    // Loaded again afterwards, the picture gets a fresh set and draws.
    load(5, solidImage(16, 16, red));
    spriteSetPosition(5, AxisX | AxisY, 60, 60);
    stageDraw();
    EXPECT_NE(spriteDisplayed(5)->tex.tile[0], shared);
    EXPECT_TRUE(near(at(stagePixels(), 60, 60), red));

    // The renderer started again under the sprites: a set it no longer knows is not handed out.
    TextureId before = spriteDisplayed(5)->tex.tile[0];
    renderShutdown();
    RenderConfig rc;
    rc.stageWidth = kW;
    rc.stageHeight = kH;
    std::string error;
    ASSERT_TRUE(renderInit(rc, error)) << error;
    stageInstallRenderer();
    load(6, solidImage(16, 16, red));
    spriteSetPosition(6, AxisX | AxisY, 100, 60);
    stageDraw();
    EXPECT_NE(spriteDisplayed(6)->tex.tile[0], before);
    EXPECT_TRUE(near(at(stagePixels(), 100, 60), red));
}

TEST_F(Scene, TiledImagesDrawSeamlessly)
{
    TearDown();
    start(64); // 150 pixels wide: three tiles
    Image *img = createImage(150, 20, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x)
            img->pixels[y * 150 + x] = 0xFF000000u | (uint32_t(x) << 16) | uint32_t(y * 10);
    load(1, img);
    spriteSetPosition(1, AxisX | AxisY, 80, 60);
    stageDraw();
    ASSERT_EQ(spriteDisplayed(1)->tileCount, 3);
    auto px = stagePixels();
    for (int x : {5, 63, 64, 65, 127, 128, 149}) {
        EXPECT_TRUE(near(at(px, 5 + x, 50 + 7), {x, 0, 70}, 1)) << x;
    }
}

TEST_F(Scene, StagedChangesAppearAtDrawAndCameraZoomsAboutTheCentre)
{
    load(50, solidImage(kW, kH, {0, 0, 0, 255})); // larger numbers are further back
    load(2, solidImage(10, 10, {200, 200, 200, 255}));
    spriteSetPosition(2, AxisX | AxisY, 40, 60);
    stageDraw();
    spriteSetPosition(2, AxisX, 120, 0);
    renderFrame(0, 0, 0, 0); // a frame without commit shows the old state
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 40, 60), {200, 200, 200}));
    EXPECT_TRUE(near(at(px, 120, 60), {0, 0, 0}));
    stageDraw();
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 120, 60), {200, 200, 200}));
    // Zoom 200 % about the stage centre: the sprite at x 120 moves to x 160 and doubles, so
    // only its left half (150 .. 160) is on the stage.
    cameraSet(CamW, 200, CamH, 200, 0, 0, 0);
    stageDraw();
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 150, 60), {200, 200, 200}));
    EXPECT_TRUE(near(at(px, 159, 69), {200, 200, 200}));
    EXPECT_TRUE(near(at(px, 148, 60), {0, 0, 0}));
    EXPECT_TRUE(near(at(px, 155, 49), {0, 0, 0}));
}

namespace {

// A stand picture switch with a delay and a crossfade, on the shader path or on the CPU.
void standSwitch(bool shaders)
{
    g_stageEnv.pixelShaders = shaders;
    ASSERT_TRUE(spriteLoadStand(1, "a.png", 0, 40, 40, 0, 0));
    spriteSetPosition(1, AxisX | AxisY, 80, 60);
    stageDraw();
    auto px = Scene::stagePixels();
    // The picture sits centred at the bottom of its 40 × 40 canvas: x 70..90, y 60..80.
    EXPECT_TRUE(Scene::near(Scene::at(px, 80, 70), {230, 20, 20}));
    EXPECT_TRUE(Scene::near(Scene::at(px, 80, 50), {0, 0, 0}));
    int gx = 0, gy = 0;
    ASSERT_TRUE(spriteGetImageOffset(1, &gx, &gy));
    EXPECT_EQ(gx, 10);
    EXPECT_EQ(gy, 20);

    ASSERT_TRUE(spriteLoadStand(1, "b.png", 0, 40, 40, 320, 160));
    for (int i = 0; i < 9; ++i)
        stageDraw();
    px = Scene::stagePixels();
    EXPECT_TRUE(Scene::near(Scene::at(px, 80, 70), {230, 20, 20})) << "before the delay";
    EXPECT_EQ(spriteSlot(1)->crossfade, 0);
    for (int i = 0; i < 12; ++i)
        stageDraw(); // 160 ms into the fade
    EXPECT_EQ(spriteSlot(1)->crossfade, 129);
    EXPECT_EQ(spriteSlot(1)->pending & PendingBoth, PendingBoth);
    px = Scene::stagePixels();
    EXPECT_TRUE(Scene::near(Scene::at(px, 80, 70), {124, 20, 126}, 4)) << "half way";
    for (int i = 0; i < 10; ++i)
        stageDraw();
    px = Scene::stagePixels();
    EXPECT_TRUE(Scene::near(Scene::at(px, 80, 70), {20, 20, 230})) << "after the fade";
    EXPECT_EQ(spriteSlot(1)->crossfade, 0);
    EXPECT_EQ(spriteSlot(1)->pending, 0);
    EXPECT_EQ(spriteSlot(1)->trackBits, 0);
    EXPECT_STREQ(spriteSlot(1)->fileName, "b.png");
}

} // namespace

TEST_F(Scene, StandPictureCrossfadesOnTheShaderPath)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    writePng("b.png", 20, 20, {20, 20, 230, 255});
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    standSwitch(true);
}

TEST_F(Scene, StandPictureCrossfadesOnTheCpu)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    writePng("b.png", 20, 20, {20, 20, 230, 255});
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    standSwitch(false);
}

TEST_F(Scene, StandPictureSizeMustMatchAndJumpModeSkipsTheFade)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    ASSERT_TRUE(spriteLoadStand(1, "a.png", 0, 40, 40, 0, 0));
    stageDraw();
    EXPECT_FALSE(spriteLoadStand(1, "a.png", 0, 50, 40, 0, 0));
    EXPECT_EQ(lastReport(), std::string("1") + stagemsg::kStSize);
    jump = true;
    ASSERT_TRUE(spriteLoadStand(1, "missing.png", 0, 40, 40, 500, 0));
    EXPECT_EQ(spriteSlot(1)->crossfade, 0);
    EXPECT_FALSE(trackExists(PropS, 1));
    stageDraw();
    jump = false;
    EXPECT_STREQ(spriteSlot(1)->fileName, "missing.png");
    EXPECT_EQ(spriteSlot(1)->pending, 0);
    // A missing file leaves the sprite as it was.
    EXPECT_FALSE(spriteLoadFile(1, "missing.png", 0, 0));
    EXPECT_EQ(spriteExist(1), 2);
}

TEST_F(Scene, RuleMaskRevealsWithProgressAndReloadReadsTheFileAgain)
{
    TempGameDir dir;
    writePng("white.png", 40, 40, {250, 250, 250, 255});
    Image *rule = createImage(40, 40, 32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            rule->pixels[y * 40 + x] = 0xFF000000u | uint32_t(x * 255 / 39);
    std::string error;
    ASSERT_TRUE(renderWritePng("rule.png", reinterpret_cast<uint8_t *>(rule->pixels), 40, 40, 160,
                               true, error));
    freeImage(&rule);
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    ASSERT_TRUE(spriteLoadFile(1, "white.png", 0, 0));
    spriteSetPosition(1, AxisX | AxisY, 80, 60);
    stageDraw();
    for (int vague : {2, 64, 512}) { // maskVague 1, 63, 511
        ASSERT_TRUE(spriteSetMask(1, "rule.png", 1, 0, vague, 0, 0));
        stageDraw();
        auto px = stagePixels();
        EXPECT_TRUE(near(at(px, 61, 60), {0, 0, 0})) << "progress 0, vagueness " << vague;
        EXPECT_TRUE(near(at(px, 98, 60), {0, 0, 0})) << "progress 0, vagueness " << vague;
        ASSERT_TRUE(spriteSetMask(1, "rule.png", 1, 512, vague, 0, 0));
        stageDraw();
        px = stagePixels();
        EXPECT_TRUE(near(at(px, 61, 60), {250, 250, 250})) << "progress 512, vague " << vague;
        EXPECT_TRUE(near(at(px, 98, 60), {250, 250, 250})) << "progress 512, vague " << vague;
    }
    // Direction 0 reveals the bright end first.
    ASSERT_TRUE(spriteSetMask(1, "rule.png", 0, 256, 2, 0, 0));
    stageDraw();
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 61, 60), {0, 0, 0}));
    EXPECT_TRUE(near(at(px, 98, 60), {250, 250, 250}));
    EXPECT_STREQ(spriteSlot(1)->maskFileName, "rule.png");
    ASSERT_TRUE(spriteSetMask(1, "", 0, 0, 1, 0, 0)); // no mask: the whole picture again
    stageDraw();
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 61, 60), {250, 250, 250}));

    writePng("white.png", 40, 40, {10, 200, 10, 255});
    spriteReload(1);
    EXPECT_EQ(spriteSlot(1)->pending, PendingReplaced);
    stageDraw();
    px = stagePixels();
    EXPECT_TRUE(near(at(px, 80, 60), {10, 200, 10}));
    EXPECT_FLOAT_EQ(spriteDisplayed(1)->x, 80);
}

TEST_F(Scene, PlainImageDuringAStandFadeEndsTheFade)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    writePng("b.png", 20, 20, {20, 20, 230, 255});
    writePng("c.png", 40, 40, {20, 230, 20, 255});
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    ASSERT_TRUE(spriteLoadStand(1, "a.png", 0, 40, 40, 0, 0));
    spriteSetPosition(1, AxisX | AxisY, 80, 60);
    stageDraw();
    ASSERT_TRUE(spriteLoadStand(1, "b.png", 0, 40, 40, 1000, 0));
    stageDraw();
    ASSERT_NE(spriteSlot(1)->crossfade, 0);
    ASSERT_TRUE(spriteLoadFile(1, "c.png", 0, 0));
    EXPECT_EQ(spriteSlot(1)->crossfade, 0);
    EXPECT_FALSE(trackExists(PropS, 1));
    for (int i = 0; i < 70; ++i)
        stageDraw(); // well past the end of the abandoned fade
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 80, 45), {20, 230, 20}));
    EXPECT_STREQ(spriteSlot(1)->fileName, "c.png");
}

TEST_F(Scene, DelayedStandPictureCanBeTheFirstPicture)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    ASSERT_TRUE(spriteLoadStand(1, "a.png", 0, 40, 40, 160, 96));
    EXPECT_EQ(spriteExist(1), 0);
    for (int i = 0; i < 4; ++i)
        stageDraw();
    EXPECT_EQ(spriteExist(1), 0);
    for (int i = 0; i < 20; ++i)
        stageDraw();
    ASSERT_EQ(spriteExist(1), 2);
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 80, 70), {230, 20, 20}));
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Scene, CutRectangleCentresAndTakesFullSizesForNonPositiveValues)
{
    Image *img = createImage(40, 20, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            img->pixels[y * 40 + x] = x < 20 ? 0xFFE01010u : 0xFF1010E0u;
    SpriteSlot *slot = spriteSlot(1);
    slot->cutX = -1;
    slot->cutWidth = 20;
    slot->cutHeight = -1;
    load(50, solidImage(kW, kH, {0, 0, 0, 255}));
    load(1, img);
    stageDraw();
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_TRUE(spriteGetSize(1, &w, &h));
    ASSERT_TRUE(spriteGetImageOffset(1, &x, &y));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 75, 60), {224, 16, 16}));
    EXPECT_TRUE(near(at(px, 85, 60), {16, 16, 224}));
    EXPECT_TRUE(near(at(px, 69, 60), {0, 0, 0}));
}

namespace {

// Turns the image cache on for one test and empties it before and after.
struct CacheOn {
    ImageSettings saved = g_imageSettings;
    CacheOn()
    {
        g_imageSettings.cacheMaxBytes = uint64_t(16) << 20;
        g_imageSettings.stageScale = 1.0f;
        cacheClear();
    }
    ~CacheOn()
    {
        cacheClear();
        g_imageSettings = saved;
    }
};

// Writes img (with its layer info when it has a name) as a PNG file of the game folder.
void writeLayerPng(const TempGameDir &dir, const std::string &path, const Image *img)
{
    ByteBuffer out;
    ASSERT_TRUE(encodePng(img, 32, 1, false, img->name[0] != 0, out));
    dir.write(path, std::string(reinterpret_cast<const char *>(out.data), out.size));
}

// ev/base.png, a 20 x 20 blue picture, and ev/face.png, a 4 x 3 white differential image
// that names base.png and lies at (5, 6) on it.
void writeFaceOnBase(const TempGameDir &dir)
{
    Image *base = solidImage(20, 20, {0, 0, 200, 255});
    writeLayerPng(dir, "ev/base.png", base);
    freeImage(&base);
    Image *face = solidImage(4, 3, {250, 250, 250, 255});
    std::strcpy(face->name, "base.png");
    face->left = 5;
    face->top = 6;
    writeLayerPng(dir, "ev/face.png", face);
    freeImage(&face);
}

// A w × h picture whose every pixel differs: red runs along x, green along y, blue mixes both.
Image *rampImage(int w, int h)
{
    Image *img = createImage(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->pixels[y * w + x] = 0xFF000000u | uint32_t(30 + x * 37 % 200) << 16 |
                                     uint32_t(20 + y * 53 % 220) << 8 |
                                     uint32_t((x * 7 + y * 11) % 256);
    return img;
}

const Image *retained(int n)
{
    const Sprite *s = spriteStaged(n);
    return s ? s->retained : nullptr;
}

} // namespace

TEST_F(Scene, SpritesLoadThroughTheImageCache)
{
    TempGameDir dir;
    CacheOn cache;
    writePng("bg.png", 30, 20, {200, 100, 50, 255});
    ASSERT_TRUE(spriteLoadFile(1, "bg.png", 0, 0));
    EXPECT_TRUE(imageCacheHas("bg.png"));
    EXPECT_EQ(imageCacheCount(), 1u);
    // A negative sprite works on its own copy: the cached picture stays as decoded.
    spriteSetEffect(2, EffectNegative, 1);
    ASSERT_TRUE(spriteLoadFile(2, "bg.png", 0, 0));
    ASSERT_NE(retained(2), nullptr);
    EXPECT_EQ(retained(2)->pixels[0], 0xFF379BCDu);
    std::filesystem::remove("bg.png"); // from now on only the cache has the picture
    ASSERT_TRUE(spriteLoadFile(3, "bg.png", 0, 0)) << "the second load must not read the file";
    ASSERT_NE(retained(3), nullptr);
    EXPECT_EQ(retained(3)->pixels[0], 0xFFC86432u);
    EXPECT_EQ(retained(3)->width, 30);
    ASSERT_TRUE(spriteLoadStand(4, "bg.png", 0, 40, 40, 0, 0)) << "sp_st shares the cache";
    // Flag bit 2 bypasses the cache, so the missing file is missed; and what such a load
    // decodes is not cached either.
    EXPECT_FALSE(spriteLoadFile(5, "bg.png", 4, 0));
    EXPECT_EQ(spriteExist(5), 0);
    writePng("fg.png", 8, 8, {10, 20, 30, 255});
    ASSERT_TRUE(spriteLoadFile(5, "fg.png", 4, 0));
    EXPECT_FALSE(imageCacheHas("fg.png"));
    // The rule image of sp_mask comes through the cache too.
    ASSERT_TRUE(spriteLoadFile(6, "fg.png", 0, 0));
    stageDraw();
    ASSERT_TRUE(spriteSetMask(1, "fg.png", 1, 256, 1, 0, 0));
    std::filesystem::remove("fg.png");
    EXPECT_TRUE(spriteSetMask(1, "fg.png", 1, 128, 1, 0, 0));
}

TEST_F(Scene, CutRectanglesFollowThePicturesResolution)
{
    TempGameDir dir;
    CacheOn cache;
    g_imageSettings.stageScale = 2.0f;
    const StageEnv savedEnv = g_stageEnv;
    g_stageEnv.stageScale = 2.0f;
    g_stageEnv.altScale = 1.5f;
    writePng("pic.png", 20, 10, {200, 0, 0, 255});
    std::filesystem::create_directory("z");
    writePng("z/pic.png", 40, 20, {0, 200, 0, 255});
    writePng("plain.png", 40, 20, {0, 0, 200, 255});
    // Cut (4, 2, 10, 6) in authored pixels: the high-resolution variant is twice as large, a
    // flag-bit-1 picture is at the alternative factor, and a plain one is taken as it is.
    struct Case {
        const char *file;
        int flags, width, height, left, top;
    } cases[] = {
        {"pic.png", 0, 20, 12, 8, 4}, {"plain.png", 2, 15, 9, 6, 3}, {"plain.png", 0, 10, 6, 4, 2}};
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + std::string(" flags ") + std::to_string(c.flags));
        SpriteSlot *slot = spriteSlot(n);
        slot->cutX = 4;
        slot->cutY = 2;
        slot->cutWidth = 10;
        slot->cutHeight = 6;
        ASSERT_TRUE(spriteLoadFile(n, c.file, c.flags, 0));
        ASSERT_NE(retained(n), nullptr);
        EXPECT_EQ(retained(n)->width, c.width);
        EXPECT_EQ(retained(n)->height, c.height);
        EXPECT_EQ(retained(n)->left, c.left);
        EXPECT_EQ(retained(n)->top, c.top);
        ++n;
    }
    EXPECT_EQ(retained(1)->pixels[0] & 0xFFFFFFu, 0x00C800u) << "the variant was not used";
    g_stageEnv = savedEnv;
}

TEST_F(Scene, DifferentialImagesLoadOntoTheirBase)
{
    TempGameDir dir;
    CacheOn cache;
    writeFaceOnBase(dir);
    Image *night = solidImage(20, 20, {10, 10, 40, 255});
    writeLayerPng(dir, "ev/night.png", night);
    freeImage(&night);

    struct Case {
        const char *file;
        uint32_t background;
    } cases[] = {
        {"ev/face.png", 0xFF0000C8u},           // the base the layer names
        {"ev/face.png?night.png", 0xFF0A0A28u}, // the base the script names
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(spriteLoadFile(1, c.file, 0, 0)) << c.file;
        const Image *img = retained(1);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, 20) << c.file;
        EXPECT_EQ(img->height, 20) << c.file;
        EXPECT_EQ(img->pixels[0], c.background) << c.file;
        EXPECT_EQ(img->pixels[6 * 20 + 5], 0xFFFAFAFAu) << c.file;
        EXPECT_EQ(img->pixels[8 * 20 + 8], 0xFFFAFAFAu) << c.file;
        EXPECT_EQ(img->pixels[9 * 20 + 8], c.background) << c.file;
        EXPECT_STREQ(spriteSlot(1)->fileName, c.file);
        stageDraw();
    }
    // Layer and bases are cached on their own; the composed picture is not.
    EXPECT_TRUE(imageCacheHas("ev/face.png"));
    EXPECT_TRUE(imageCacheHas("ev/base.png"));
    EXPECT_TRUE(imageCacheHas("ev/night.png"));
    EXPECT_EQ(imageCacheCount(), 3u);
    // A missing base fails the load and the sprite keeps its picture.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(spriteLoadFile(1, "ev/face.png?missing.png", 0, 0));
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(spriteSlot(1)->fileName, "ev/face.png?night.png");
    EXPECT_EQ(spriteSlot(1)->pending, 0);
    // The composed picture is what the stage shows: the sprite sits centred at (80, 60).
    auto px = stagePixels();
    EXPECT_TRUE(near(at(px, 76, 57), {250, 250, 250}));
    EXPECT_TRUE(near(at(px, 80, 60), {10, 10, 40}));
}

TEST_F(Scene, ImageEffectsApplyInTheirFixedOrder)
{
    TempGameDir dir;
    Image *source = rampImage(7, 5);
    writeLayerPng(dir, "ramp.png", source);

    // The values as the commands store them (see sp_neg ... sp_mosaic).
    struct Case {
        const char *name;
        int effects[8];
    } cases[] = {
        {"grey then colour", {0, 1, 0, 0, (40 << 16) | (0xF6 & 255), 0, 0, 0}},
        {"negative then brightness", {1, 0, 0, (30 << 8) | 20, 0, 0, 0, 0}},
        {"flip then mosaic", {0, 0, 1, 0, 0, 0, 0, (2 << 16) | 1}},
        {"half turn then hsl then blur",
         {0, 0, 3, 0, 0, (90 << 16) | (0xEC << 8) | 10, (1 << 16) | 1, 0}},
        {"all eight",
         {1, 1, 2, (0xF0 << 8) | 15, (5 << 16) | (6 << 8) | 7, (20 << 16) | (10 << 8) | 5,
          (1 << 16) | 1, (3 << 16) | 1}},
    };
    for (const Case &c : cases) {
        for (int e = 0; e < 8; ++e)
            spriteSetEffect(9, e, c.effects[e]);
        ASSERT_TRUE(spriteLoadFile(9, "ramp.png", 0, 0)) << c.name;
        const Image *got = retained(9);
        ASSERT_NE(got, nullptr);

        // The same operations one by one in the order negative, grey, flip, brightness and
        // contrast, colour, hue/saturation/lightness, blur, mosaic.
        Image *want = loadImageCached("ramp.png", false, false);
        ASSERT_NE(want, nullptr);
        const int *v = c.effects;
        if (v[0])
            negaposiImage(want);
        if (v[1])
            grayscalImage(want);
        if (v[2] == 1)
            flipHorizontalImage2(&want);
        else if (v[2] == 2)
            flipVerticalImage2(&want);
        else if (v[2] == 3)
            rotateImage2(&want, 180.0, 0.0, 0);
        if (v[3])
            bcImage(want, int8_t(v[3] >> 8), int8_t(v[3]));
        if (v[4])
            colorImage(want, int8_t(v[4] >> 16), int8_t(v[4] >> 8), int8_t(v[4]));
        if (v[5])
            hslImage(want, int16_t(v[5] >> 16), int8_t(v[5] >> 8), int8_t(v[5]));
        if (v[6])
            blurImage(want, v[6] >> 16, v[6] & 0xFFFF);
        if (v[7])
            mosaicImage(want, v[7] >> 16, v[7] & 0xFFFF);
        ASSERT_EQ(got->width, want->width) << c.name;
        ASSERT_EQ(got->height, want->height) << c.name;
        for (int i = 0; i < want->pixelCount; ++i)
            ASSERT_EQ(got->pixels[i], want->pixels[i]) << c.name << " pixel " << i;
        freeImage(&want);
    }
    // Grey comes before the colour shift: the shift survives as a difference between channels.
    for (int e = 0; e < 8; ++e)
        spriteSetEffect(9, e, cases[0].effects[e]);
    ASSERT_TRUE(spriteLoadFile(9, "ramp.png", 0, 0));
    uint32_t p = retained(9)->pixels[3];
    EXPECT_NE((p >> 16) & 255, (p >> 8) & 255);
    EXPECT_NE(p & 255, (p >> 8) & 255);
    // The flip comes before the mosaic: the 7-pixel row ends in a one-pixel cell holding what
    // was the leftmost pixel.
    for (int e = 0; e < 8; ++e)
        spriteSetEffect(9, e, cases[2].effects[e]);
    ASSERT_TRUE(spriteLoadFile(9, "ramp.png", 0, 0));
    EXPECT_EQ(retained(9)->pixels[6], source->pixels[0]);
    freeImage(&source);
}

TEST_F(Scene, EffectsReachStandPicturesAndSurviveDeletion)
{
    TempGameDir dir;
    writePng("a.png", 20, 20, {230, 20, 20, 255});
    spriteSetEffect(1, EffectNegative, 1);
    ASSERT_TRUE(spriteLoadStand(1, "a.png", 0, 40, 40, 0, 0));
    const Image *canvas = retained(1);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->pixels[30 * 40 + 20], 0xFF19EBEBu) << "the picture on the canvas";
    EXPECT_EQ(canvas->pixels[0] >> 24, 0u) << "the canvas stays transparent";
    stageDraw();
    spriteDelete(1);
    stageDraw();
    EXPECT_EQ(spriteExist(1), 0);
    ASSERT_TRUE(spriteLoadFile(1, "a.png", 0, 0));
    EXPECT_EQ(retained(1)->pixels[0], 0xFF19EBEBu) << "sp_neg outlives sp_d";
}

TEST_F(Scene, LookAheadFillsTheCacheSpritesLoadFrom)
{
    TempGameDir dir;
    CacheOn cache;
    writeFaceOnBase(dir);
    lookaheadSetRule("ev", "s/^(\\w+)$/ev\\\\$1.png/", 0);
    ScriptFile script;
    tokeniseText("ev face\n", script);
    lookaheadScanLines(script, 0, 0);
    imageCacheReset(); // the rule is not needed any more
    // The scan loaded the layer and, on its own, the base the layer names; the sprite finds
    // both under the keys it asks for.
    std::filesystem::remove_all("ev");
    ASSERT_TRUE(spriteLoadFile(1, "ev/face.png", 0, 0));
    ASSERT_NE(retained(1), nullptr);
    EXPECT_EQ(retained(1)->pixels[0], 0xFF0000C8u);
    EXPECT_EQ(retained(1)->pixels[6 * 20 + 5], 0xFFFAFAFAu);
}
