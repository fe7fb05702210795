// Composition on the stage target: blend modes, colour operations, masks, crossfades, the
// sprite transform, groups and the draw order around the message window layers.

#include "render_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace {

using Rgb = std::array<double, 3>;

// Turns a colour with channels from 0 to 1 into an opaque Bgra: each channel is clamped, scaled to
// 255 and rounded. For example, 0.5 gives 127.5, which rounds to 128.
Bgra toBgra(Rgb c)
{
    // Clamping before scaling makes results outside 0..1 (subtraction below zero, addition above
    // one) saturate instead of wrapping when cast to uint8_t.
    auto q = [](double v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    // Bgra lists blue first, so channel 2 (red) of the array goes in the first slot.
    return Bgra{q(c[2]), q(c[1]), q(c[0]), 255};
}

// The blend modes written out as the sprite's effect on the destination.
Rgb blendExpected(int mode, Rgb s, double a, Rgb d)
{
    // For each channel, c is the sprite colour, x is the destination and a is the combined texture
    // and vertex alpha; the result is compared after toBgra clamps it.
    Rgb out;
    for (int i = 0; i < 3; ++i) {
        double c = s[i], x = d[i];
        switch (mode) {
        // Mode 0 replaces the destination and ignores both alpha and the background.
        case 0:
            out[i] = c;
            break;
        case 1:
            // Ordinary alpha blending. For red at full vertex alpha: 0.863 * 0.784 + 0.251 * 0.216
            // = 0.731, which is 186.
            out[i] = c * a + x * (1 - a);
            break;
        case 2:
            out[i] = x + c * a;
            break;
        case 3:
            out[i] = x - c * a;
            break;
        case 4:
            // This multiplies by the sprite faded toward white, so at a = 0 the destination is
            // unchanged.
            out[i] = x * (c * a + 1 - a);
            break;
        case 5:
            out[i] = c * a * (1 - x) + x;
            break;
        case 6:
            out[i] = std::max(c * a, x);
            break;
        case 7:
            // The sprite is faded toward white before the minimum is taken, so a transparent
            // sprite never darkens anything.
            out[i] = std::min(c * a + 1 - a, x);
            break;
        case 8:
            // Written out, this is c*a + x - 2*c*a*x.
            out[i] = c * a * (1 - x) + x * (1 - c * a);
            break;
        default:
            // Mode 9 reaches this branch, so the test expects it to behave exactly like mode 1.
            out[i] = c * a + x * (1 - a);
            break;
        }
    }
    return out;
}

// Each of modes 0 to 9 is checked at two vertex alphas over the same background, both inside and
// outside the sprite.
TEST_F(RenderTest, EveryBlendModeOverAKnownBackground)
{
    const Bgra bg{200, 128, 64, 255};  // r 64, g 128, b 200
    const Bgra tex{40, 100, 220, 200}; // r 220, g 100, b 40, alpha 200
    const Rgb d{64 / 255.0, 128 / 255.0, 200 / 255.0};
    const Rgb s{220 / 255.0, 100 / 255.0, 40 / 255.0};
    for (int mode = 0; mode <= 9; ++mode) {
        for (int vertexAlpha : {255, 128}) {
            fillStage(bg);
            // A fresh texture is made on every pass and freed at its end, so no texture outlives
            // an iteration.
            TextureId t = solid(8, 8, tex);
            DrawList list;
            list.reset(kTargetStage, false);
            // The quad covers pixels 4 to 11, so (8, 8) lies inside it and (2, 2) outside.
            DrawItem &item = pixelQuad(list, t, 4, 4, 8, 8, stageW, stageH);
            item.blendMode = static_cast<uint8_t>(mode);
            item.alpha = static_cast<uint8_t>(vertexAlpha);
            ASSERT_TRUE(renderSubmit(list));
            std::vector<uint8_t> px = readStage();
            // Texture alpha and vertex alpha multiply. At vertex alpha 128 this is 0.784 * 0.502,
            // about 0.394.
            double a = 200 / 255.0 * vertexAlpha / 255.0;
            // A difference of up to 2 per channel is accepted, to allow for rounding on the
            // device.
            EXPECT_TRUE(near(at(px, stageW, 8, 8), toBgra(blendExpected(mode, s, a, d)), 2))
                << "blend mode " << mode << ", vertex alpha " << vertexAlpha;
            // Pixels outside the sprite must match the background exactly, whatever the mode.
            EXPECT_TRUE(near(at(px, stageW, 2, 2), bg, 0)) << "outside the sprite, mode " << mode;
            renderFreeTexture(t);
        }
    }
}

TEST_F(RenderTest, ColourOperationsUseTheSpriteColour)
{
    // The expected values below follow from c and the operand. For example, op 4 multiplies (0.8 *
    // 0.5 = 0.4), op 8 computes c + o - 0.5 (0.4 + 0.25 - 0.5 = 0.15), and op 11 computes c + o -
    // c*o (0.8 + 0.5 - 0.4 = 0.9).
    const Rgb c{0.8, 0.4, 0.2}; // texture colour
    // Operand (0.5, 0.25, 1.0), alpha 0.6.
    const double fa = 153 / 255.0, ta = 1.0;
    // Any channel in want above 1 or below 0 (op 6 gives 1.6, op 10 gives -0.8) is clamped by
    // toBgra, just as the device saturates.
    struct Case {
        int op;
        Rgb want;
    } cases[] = {
        {0, c},
        {4, {0.4, 0.1, 0.2}},
        {5, {0.8, 0.2, 0.4}},
        {6, {1.0, 0.4, 0.8}},
        {7, {1.0, 0.65, 1.0}},
        {8, {0.8, 0.15, 0.7}},
        {9, {1.0, 0.3, 1.0}},
        {10, {0.3, 0.15, 0.0}},
        {11, {0.9, 0.55, 1.0}},
        {14, {0.8 * fa + 0.5 * (1 - fa), 0.4 * fa + 0.25 * (1 - fa), 0.2 * fa + 1.0 * (1 - fa)}},
        {15, {0.8 + 0.5 * (1 - ta), 0.4 + 0.25 * (1 - ta), 0.2 + 1.0 * (1 - ta)}},
        {24, {0.0, 0.0, 0.0}},
    };
    // Dot product: 4 * ((0.3)(0) + (-0.1)(-0.25) + (-0.3)(0.5)) = -0.5 -> 0.
    for (const Case &k : cases) {
        // A black stage and blend mode 0 mean the read pixel is the colour operation's output
        // alone.
        fillStage(Bgra{0, 0, 0, 255});
        // toBgra rounds c to bytes (0.8 becomes 204), so the input differs slightly from c; the
        // tolerance of 2 covers this.
        TextureId t = solid(4, 4, toBgra(c));
        DrawList list;
        list.reset(kTargetStage, false);
        DrawItem &item = pixelQuad(list, t, 0, 0, 4, 4, stageW, stageH);
        item.blendMode = 0;
        item.colorOp = static_cast<uint8_t>(k.op);
        // The bytes run alpha, red, green, blue from the top: 153/255 = 0.6 is the alpha fa, and
        // 128, 64 and 255 come to about 0.5, 0.25 and 1.0.
        item.color = (153u << 24) | (128u << 16) | (64u << 8) | 255u; // 0.5, 0.25, 1.0
        ASSERT_TRUE(renderSubmit(list));
        std::vector<uint8_t> px = readStage();
        EXPECT_TRUE(near(at(px, stageW, 1, 1), toBgra(k.want), 2)) << "colour operation " << k.op;
        renderFreeTexture(t);
    }
}

// A rule image whose blue channel rises 0, 4, 8 ... across x.
TextureId ruleRamp(int w, int h)
{
    // Starting every byte at 255 leaves green, red and alpha at 255. Only byte 0 (blue) carries
    // the ramp, which wraps past x = 63 because of the uint8_t cast.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[(static_cast<size_t>(y) * w + x) * 4] = static_cast<uint8_t>(x * 4);
    TextureId t = renderCreateTexture(w, h, false);
    // The row pitch is w * 4 bytes because the pixels are packed with no padding.
    EXPECT_TRUE(writeTexture2(t, px.data(), w * 4, 0, w, h, w, h));
    return t;
}

// A white sprite over black with blend mode 1 shows its mask alpha directly as a grey level.
TEST_F(RenderTest, RuleMaskRevealsByProgressVaguenessAndDirection)
{
    TextureId white = solid(64, 4, Bgra{255, 255, 255, 255});
    TextureId rule = ruleRamp(64, 4);
    struct Case {
        int vague, progress, direction;
    } cases[] = {{255, 0, 1}, {255, 512, 1}, {255, 256, 1}, {255, 256, 0},
                 {1, 0, 1},   {511, 512, 1}, {0, 0, 1},     {100, 300, 1}};
    for (const Case &k : cases) {
        fillStage(Bgra{0, 0, 0, 255});
        DrawList list;
        list.reset(kTargetStage, false);
        DrawItem &item = pixelQuad(list, white, 0, 0, 64, 4, stageW, stageH);
        item.blendMode = 1;
        // Point filtering makes each pixel take exactly its own rule value, x * 4, with no mixing
        // between neighbouring texels.
        item.filter = DrawFilter::Point;
        item.maskVague = static_cast<int16_t>(k.vague);
        // The same threshold is recomputed for the expectation below, so this test checks how the
        // mask uses the threshold, not the threshold's own value.
        item.maskThreshold = renderMaskThreshold(k.vague, k.progress);
        item.maskDirection = static_cast<uint8_t>(k.direction);
        // The rule texture is attached to the item's tile, not to the item.
        list.tiles[item.firstTile].mask = rule;
        ASSERT_TRUE(renderSubmit(list));
        std::vector<uint8_t> px = readStage();
        for (int x : {0, 10, 31, 40, 63}) {
            // m is the rule's blue value at this column. At x = 10 it is 40.
            int m = x * 4;
            int t = renderMaskThreshold(k.vague, k.progress);
            // The alpha rises linearly over a band vague units wide below the threshold: a = (t -
            // m) / vague, clamped to 0..1. A vagueness of 0 expects full opacity.
            double a = k.vague == 0 ? 1.0 : std::clamp(double(t - m) / k.vague, 0.0, 1.0);
            // Direction 0 reverses the reveal, so the alpha is inverted.
            if (k.direction == 0)
                a = 1 - a;
            // White blended over black at alpha a gives a grey of a * 255 in every channel.
            uint8_t v = static_cast<uint8_t>(std::lround(a * 255));
            EXPECT_TRUE(near(at(px, stageW, x, 1), Bgra{v, v, v, 255}, 2))
                << "vague " << k.vague << " progress " << k.progress << " direction " << k.direction
                << " x " << x;
        }
    }
    renderFreeTexture(white);
    renderFreeTexture(rule);
}

TEST_F(RenderTest, CrossfadeMixesTheTwoPictures)
{
    TextureId red = solid(4, 4, Bgra{0, 0, 255, 255});
    TextureId blue = solid(4, 4, Bgra{255, 0, 0, 255});
    for (int progress : {0, 64, 128, 255}) {
        fillStage(Bgra{0, 0, 0, 255});
        DrawList list;
        list.reset(kTargetStage, false);
        DrawItem &item = pixelQuad(list, red, 0, 0, 4, 4, stageW, stageH);
        item.blendMode = 0;
        // Progress is read as a fraction of 256. At 128 the mix is half and half (128, 0, 128); at
        // 255 it is 254 blue and 1 red.
        item.crossfade = static_cast<uint16_t>(progress);
        item.colorOp = 5; // not available to crossfades: ignored
        item.color = 0xFFFFFFFF;
        // The second picture of the crossfade is attached to the tile, and progress moves the
        // result toward it.
        list.tiles[item.firstTile].texture2 = blue;
        ASSERT_TRUE(renderSubmit(list));
        double k = progress / 256.0;
        uint8_t b = static_cast<uint8_t>(std::lround(k * 255));
        uint8_t r = static_cast<uint8_t>(std::lround((1 - k) * 255));
        // Blue carries weight k (from the second texture) and red carries 1 - k (from the first).
        EXPECT_TRUE(near(at(readStage(), stageW, 2, 2), Bgra{b, 0, r, 255}, 2))
            << "progress " << progress;
    }
    renderFreeTexture(red);
    renderFreeTexture(blue);
}

// A 4x4 texture whose every texel is distinct.
TextureId checker4(std::vector<uint8_t> &px)
{
    // Blue is i * 16 (0 to 240) for the 16 texels, which alone makes every texel distinct.
    px.resize(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        px[i * 4] = static_cast<uint8_t>(i * 16);
        px[i * 4 + 1] = static_cast<uint8_t>(255 - i * 16);
        px[i * 4 + 2] = static_cast<uint8_t>((i * 77) & 255);
        px[i * 4 + 3] = 255;
    }
    TextureId t = renderCreateTexture(4, 4, false);
    // The pitch of 16 bytes is 4 texels of 4 bytes each.
    EXPECT_TRUE(writeTexture2(t, px.data(), 16, 0, 4, 4, 4, 4));
    return t;
}

TEST_F(RenderTest, SpriteTransformMapsTexelsToPixels)
{
    std::vector<uint8_t> src;
    TextureId t = checker4(src);
    // Each call rebuilds a one-item list whose matrix comes from the sprite transform alone; it
    // returns the whole stage.
    auto draw = [&](float x, float y, float sx, float sy, float rotZ) {
        fillStage(Bgra{0, 0, 0, 255});
        DrawList list;
        list.reset(kTargetStage, false);
        DrawItem &item = list.add(1);
        SpriteTransform st;
        st.x = x;
        st.y = y;
        st.scaleX = sx;
        st.scaleY = sy;
        st.rotZ = rotZ;
        st.textureWidth = 4;
        st.textureHeight = 4;
        // Half the stage size is given, presumably so the matrix can map stage pixels into the
        // quad's -1..1 units.
        st.halfWidth = stageW / 2.0f;
        st.halfHeight = stageH / 2.0f;
        renderSpriteMatrix(st, item.m);
        item.blendMode = 0;
        item.filter = DrawFilter::Point;
        DrawTile &tile = list.tiles[item.firstTile];
        tile.texture = t;
        tile.left = -1; // anchor at the centre: the quad spans -1..1 units
        tile.top = 1;
        tile.right = 1;
        tile.bottom = -1;
        EXPECT_TRUE(renderSubmit(list));
        return readStage();
    };
    auto texel = [&](int i) { return Bgra{src[i * 4], src[i * 4 + 1], src[i * 4 + 2], 255}; };

    // At scale 1 the 4x4 texture is centred on (20, 10), so it fills pixels 18 to 21 and rows 8 to
    // 11.
    std::vector<uint8_t> px = draw(20, 10, 1, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(near(at(px, stageW, 18 + x, 8 + y), texel(y * 4 + x), 0))
                << "scale 1: texel " << x << "," << y;
    // The columns just left and right of the picture (17 and 22) stay black, which checks that it
    // is not half a pixel off.
    EXPECT_TRUE(near(at(px, stageW, 17, 8), Bgra{0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(px, stageW, 22, 8), Bgra{0, 0, 0, 255}, 0));

    px = draw(20, 10, 2, 1, 0); // twice as wide: 8 x 4 pixels from x 16
    for (int x = 0; x < 8; ++x)
        EXPECT_TRUE(near(at(px, stageW, 16 + x, 9), texel(4 + x / 2), 0))
            << "scale 2, column " << x;

    // The stored angle -90 turns the picture a quarter clockwise on the screen: the top row
    // of the texture becomes the right-hand column.
    px = draw(20, 10, 1, 1, -90);
    // Column 21 is the rightmost column of the turned picture. Going down it shows texels 0 to 3
    // of the top row.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(at(px, stageW, 21, 8 + i), texel(i), 1)) << "rotated, texel " << i;
    renderFreeTexture(t);
}

TEST_F(RenderTest, PaddedUploadsAndQueuedWorkerUploads)
{
    // A 3x2 picture in a 4x4 texture: the rest of the texture becomes transparent black, even
    // where an earlier picture was.
    TextureId t = solid(4, 4, Bgra{9, 9, 9, 9});
    std::vector<uint8_t> px(3 * 2 * 4, 200);
    // A 3x2 picture with a 12-byte pitch is written into the 4x4 texture; only its top-left corner
    // receives pixels.
    ASSERT_TRUE(writeTexture2(t, px.data(), 12, 0, 3, 2, 4, 4));
    std::vector<uint8_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(renderReadTarget(t, got, w, h));
    EXPECT_TRUE(near(at(got, 4, 2, 1), Bgra{200, 200, 200, 200}, 0, true));
    // (3, 0) lies right of the picture and (0, 3) lies below it. Both must be cleared, even though
    // solid had filled them with 9s.
    EXPECT_TRUE(near(at(got, 4, 3, 0), Bgra{0, 0, 0, 0}, 0, true));
    EXPECT_TRUE(near(at(got, 4, 0, 3), Bgra{0, 0, 0, 0}, 0, true));
    EXPECT_FALSE(writeTexture2(t, px.data(), 12, 0, 5, 1, 4, 4)) << "wider than the texture";

    // A tile rectangle of a larger picture.
    std::vector<uint8_t> big(8 * 8 * 4);
    // Every byte holds its pixel's index, y * 8 + x, so a texel's value names its place in the
    // source.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i / 4);
    // The expectations show that the 3x2 rectangle starting at source (5, 6) lands at (0, 0):
    // texel (0, 0) holds 6 * 8 + 5 = 53, and texel (2, 1) holds source (7, 7), which is 63.
    ASSERT_TRUE(writeTexture3(t, big.data(), 32, 5, 6, 3, 2, 4, 4));
    ASSERT_TRUE(renderReadTarget(t, got, w, h));
    EXPECT_EQ(at(got, 4, 0, 0).b, 6 * 8 + 5);
    EXPECT_EQ(at(got, 4, 2, 1).b, 7 * 8 + 7);
    // Column 3 lies outside the 3-wide rectangle, so it is cleared to transparent.
    EXPECT_EQ(at(got, 4, 3, 1).a, 0);

    // From another thread the upload waits for the render thread.
    std::vector<uint8_t> blue(4 * 4 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i] = 255;
        blue[i + 3] = 255;
    }
    // join only waits for the call to return, so the texture may still hold its old content
    // afterwards.
    std::thread worker([&] { EXPECT_TRUE(writeTexture2(t, blue.data(), 16, 0, 4, 4, 4, 4)); });
    worker.join();
    ASSERT_TRUE(renderReadTarget(t, got, w, h));
    // The queued upload has not been applied yet, so the read still sees the earlier pixels.
    EXPECT_NE(at(got, 4, 3, 3).b, 255) << "not uploaded before the next drawing";
    DrawList empty;
    // Submitting even an empty list applies the uploads queued by other threads.
    ASSERT_TRUE(renderSubmit(empty));
    ASSERT_TRUE(renderReadTarget(t, got, w, h));
    EXPECT_EQ(at(got, 4, 3, 3).b, 255);
    renderFreeTexture(t);
    EXPECT_FALSE(renderReadTarget(t, got, w, h)) << "a freed handle is not found again";
}

// The stage builder of the next test: a group with one child, a back sprite, a front sprite.
TextureId s_red, s_green, s_blue, s_group;
// Counts calls to buildStage; the test expects exactly one call for one frame.
int s_builds = 0;

void buildStage(StageFrame &frame, bool)
{
    ++s_builds;
    // Items added to the returned list are drawn into the s_group target, which then appears as a
    // texture in frame.back.
    DrawList &group = frame.addGroup(s_group);
    DrawItem &child = group.add(1);
    renderPixelMatrix(8, 8, child.m);
    // The last four values place the child from (2, 2) to (4, 4) in the group's 8x8 pixels.
    group.tiles[child.firstTile] = DrawTile{s_blue, 0, 0, 2, 2, 4, 4};
    // The group (its texture) at the left, a red sprite behind everything.
    DrawItem &red = frame.back.add(1);
    renderPixelMatrix(64, 36, red.m);
    // The red sprite covers stage pixels 0 to 32 across and 0 to 16 down; it is added first so it
    // lies behind the group picture.
    frame.back.tiles[red.firstTile] = DrawTile{s_red, 0, 0, 0, 0, 32, 16};
    DrawItem &g = frame.back.add(1);
    renderPixelMatrix(64, 36, g.m);
    frame.back.tiles[g.firstTile] = DrawTile{s_group, 0, 0, 0, 0, 8, 8};
    // With message layers on, buildLayers runs between back and front, receiving messageOffsetX as
    // its offsetX.
    frame.messageLayers = true;
    frame.messageOffsetX = 3;
    DrawItem &front = frame.front.add(1);
    renderPixelMatrix(64, 36, front.m);
    // The front sprite covers 20 to 24 across and 0 to 4 down, so it overlaps the green layer.
    frame.front.tiles[front.firstTile] = DrawTile{s_blue, 0, 0, 20, 0, 24, 4};
}

void buildLayers(DrawList &out, float offsetX, float offsetY)
{
    DrawItem &layer = out.add(1);
    renderPixelMatrix(64, 36, layer.m);
    // With offset 3 the layer spans 19 to 31 across and 0 to 8 down: (20, 5) is green, and (18, 5)
    // still shows red.
    out.tiles[layer.firstTile] =
        DrawTile{s_green, 0, 0, 16 + offsetX, offsetY, 28 + offsetX, 8 + offsetY};
}

TEST_F(RenderTest, StageOrderGroupsThenBackThenMessageLayersThenFront)
{
    s_red = solid(2, 2, Bgra{0, 0, 255, 255});
    s_green = solid(2, 2, Bgra{0, 255, 0, 255});
    s_blue = solid(2, 2, Bgra{255, 0, 0, 255});
    // The group needs a render target, not a plain texture, because its children are drawn into
    // it.
    s_group = renderCreateTarget(8, 8);
    ASSERT_NE(s_group, kNoTexture);
    renderSetStageBuilder(buildStage);
    renderSetMessageLayerBuilder(buildLayers);
    fillStage(Bgra{0, 0, 0, 255});
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    EXPECT_EQ(s_builds, 1);
    std::vector<uint8_t> px = readStage();
    const Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255};
    EXPECT_TRUE(near(at(px, stageW, 3, 3), blue, 0)) << "the group's child, in the group";
    EXPECT_TRUE(near(at(px, stageW, 6, 6), red, 0)) << "transparent group pixels show the back";
    EXPECT_TRUE(near(at(px, stageW, 12, 10), red, 0));
    EXPECT_TRUE(near(at(px, stageW, 20, 5), green, 0)) << "message layer over the back";
    EXPECT_TRUE(near(at(px, stageW, 18, 5), red, 0)) << "the layer is offset by 3";
    EXPECT_TRUE(near(at(px, stageW, 22, 2), blue, 0)) << "front sprites over the layers";
    EXPECT_TRUE(near(at(px, stageW, 40, 30), Bgra{0, 0, 0, 255}, 0));

    // The group target is cleared before its children are drawn again.
    std::vector<uint8_t> g;
    int w = 0, h = 0;
    ASSERT_TRUE(renderReadTarget(s_group, g, w, h));
    // Pixel (6, 6) lies outside the child, so it must read as transparent black, not as anything
    // left from earlier drawing.
    EXPECT_TRUE(near(at(g, 8, 6, 6), Bgra{0, 0, 0, 0}, 0, true));
    for (TextureId t : {s_red, s_green, s_blue, s_group})
        renderFreeTexture(t);
}

TEST_F(RenderTest, TheStageKeepsItsPictureAndMotionBlurTrails)
{
    fillStage(Bgra{0, 0, 200, 255});
    ASSERT_TRUE(renderFrame(0, 0, 0, 0)); // nothing to draw: the stage is not cleared
    EXPECT_TRUE(near(at(readStage(), stageW, 5, 5), Bgra{0, 0, 200, 255}, 0));

    s_blue = solid(2, 2, Bgra{255, 0, 0, 255});
    // This builder covers the whole stage with opaque blue in blend mode 0.
    renderSetStageBuilder([](StageFrame &frame, bool) {
        DrawItem &item = frame.back.add(1);
        renderPixelMatrix(64, 36, item.m);
        item.blendMode = 0;
        frame.back.tiles[item.firstTile] = DrawTile{s_blue, 0, 0, 0, 0, 64, 36};
    });
    for (int strength : {0, 255, 128}) {
        fillStage(Bgra{0, 0, 200, 255});
        renderSetMotionBlur(true, strength);
        ASSERT_TRUE(renderFrame(0, 0, 0, 0));
        // Strength k is the share of the new blue picture. At 0 the red stage stays unchanged; at
        // 128 the result is blue 128 and red 100.
        double k = strength / 255.0;
        Bgra want{static_cast<uint8_t>(std::lround(255 * k)), 0,
                  static_cast<uint8_t>(std::lround(200 * (1 - k))), 255};
        EXPECT_TRUE(near(at(readStage(), stageW, 5, 5), want, 2)) << "strength " << strength;
    }
    renderFreeTexture(s_blue);
}

TEST_F(RenderTest, SixteenBitColourKeepsFourBitsPerChannel)
{
    // The renderer is restarted with colorMode 1. The fixture's own setup does not use that mode.
    renderShutdown();
    RenderConfig rc;
    rc.stageWidth = stageW;
    rc.stageHeight = stageH;
    rc.colorMode = 1;
    std::string error;
    ASSERT_TRUE(renderInit(rc, error)) << error;
    EXPECT_TRUE(renderCaps().color16);
    // Each byte keeps its high four bits, which are then repeated: 0xF7 becomes 0xFF, and 0x18
    // becomes 0x11.
    const uint8_t px[4] = {0xF7, 0x18, 0x80, 0x0F};
    TextureId t = renderCreateTexture(1, 1, false);
    ASSERT_TRUE(writeTexture2(t, px, 4, 0, 1, 1, 1, 1));
    std::vector<uint8_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(renderReadTarget(t, got, w, h));
    EXPECT_TRUE(near(at(got, 1, 0, 0), Bgra{0xFF, 0x11, 0x88, 0x00}, 0, true))
        << "the low bits are cut and the high ones repeated";
}

// Count device-lost and device-reset notifications across this test.
int s_lostCalls = 0, s_resetCalls = 0;

TEST_F(RenderTest, RecreatingTargetsTellsThePlugins)
{
    s_lostCalls = s_resetCalls = 0;
    renderSetDeviceNotify([] { ++s_lostCalls; }, [] { ++s_resetCalls; });
    // Resizing the stage re-creates its targets, which sends one lost and one reset.
    ASSERT_TRUE(renderResizeStage(32, 18));
    EXPECT_EQ(s_lostCalls, 1);
    EXPECT_EQ(s_resetCalls, 1);
    EXPECT_EQ(renderStageWidth(), 32);
    // The fixture's stage size is updated so that readStage and the checks below use 32x18.
    stageW = 32;
    stageH = 18;
    EXPECT_TRUE(near(at(readStage(), 32, 31, 17), Bgra{0, 0, 0, 255}, 0)) << "starts black";
    // A request for 16 samples may be refused. When it succeeds, the level actually chosen is read
    // back.
    if (renderSetMultiSample(16)) {
        int level = renderGetMultiSample();
        EXPECT_GE(level, 1);
        // Setting the level that is already in use must not send a second lost and reset, so the
        // counts stay at 2.
        EXPECT_TRUE(renderSetMultiSample(level)) << "the same level changes nothing";
        EXPECT_EQ(s_lostCalls, 2);
        EXPECT_EQ(s_resetCalls, 2);
    } else {
        EXPECT_EQ(s_lostCalls, 1) << "no level supported: nothing is re-created";
        ++s_lostCalls; // as if it had been, for the count at teardown
    }
    // A negative level is rejected.
    EXPECT_FALSE(renderSetMultiSample(-1));
    renderShutdown();
    // Shutting down sends one more lost without a reset, which gives 3 in either branch.
    EXPECT_EQ(s_lostCalls, 3) << "teardown releases too";
    // The callbacks are cleared so that later tests do not touch these counters.
    renderSetDeviceNotify(nullptr, nullptr);
}

// An opaque picture laid texel for texel as the first quad of a list (a background) is copied
// instead of drawn. Mirrored, crossing the stage's edges, on an atlas page or on a texture of
// its own, the stage must come out exactly as when the same picture is drawn.
DrawList s_copyList;

// The frame's back list becomes the prepared list exactly, so that list is the first thing drawn
// in the frame.
void buildCopyStage(StageFrame &frame, bool) { frame.back = s_copyList; }

TextureId gradient(int w, int h, uint8_t alpha)
{
    // Channels are x * 7, y * 11 and x * y, wrapped by the uint8_t cast, with the given alpha;
    // nearby texels differ, so any shift or mirror error shows.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 11);
            p[2] = static_cast<uint8_t>(x * y);
            p[3] = alpha;
        }
    TextureId t = renderCreateTexture(w, h, false);
    EXPECT_TRUE(writeTexture2(t, px.data(), w * 4, 0, w, h, w, h));
    return t;
}

TEST_F(RenderTest, AnOpaqueFirstPictureIsCopiedExactlyAsItWouldBeDrawn)
{
    TextureId small = gradient(40, 24, 255); // shares an atlas page
    TextureId wide = gradient(600, 40, 255); // too wide for a page: a texture of its own
    TextureId half = gradient(40, 24, 128);
    TextureId clear = solid(1, 1, Bgra{0, 0, 0, 0});
    TextureId opaque = solid(8, 8, Bgra{200, 100, 50, 255}); // could be copied, were it first
    TextureId sprite = solid(8, 8, Bgra{30, 60, 90, 128});
    struct Case {
        TextureId texture;
        int x, y, w, h;
        bool mirror, upsideDown, copied;
        const char *what;
    };
    const Case cases[] = {
        {small, 4, 2, 40, 24, false, false, true, "on a page"},
        {small, -6, 20, 40, 24, true, false, true, "mirrored, over the left and bottom edges"},
        {small, 30, -5, 40, 24, false, true, true, "upside down, over the top and right edges"},
        {wide, -20, 3, 600, 40, true, true, true, "its own texture, wider than the stage"},
        {half, 4, 2, 40, 24, false, false, false, "half transparent: blended, not copied"},
    };
    // Each case renders twice. With a transparent quad first, the picture is always drawn; without
    // it, the picture may be copied. The two stages must match byte for byte.
    for (const Case &c : cases) {
        auto list = [&](bool drawnFirst) {
            DrawList l;
            l.reset(kTargetStage, false);
            if (drawnFirst) // a transparent pixel first: the picture is then drawn
                pixelQuad(l, clear, 0, 0, 1, 1, stageW, stageH);
            DrawItem &picture = pixelQuad(l, c.texture, c.x, c.y, c.w, c.h, stageW, stageH);
            DrawTile &tile = l.tiles[picture.firstTile];
            // Swapping the horizontal texture coordinates mirrors the picture left to right;
            // swapping the vertical ones turns it upside down.
            if (c.mirror)
                std::swap(tile.u0, tile.u1);
            if (c.upsideDown)
                std::swap(tile.v0, tile.v1);
            pixelQuad(l, opaque, 10, 10, 8, 8, stageW, stageH);
            pixelQuad(l, sprite, 14, 14, 8, 8, stageW, stageH);
            return l;
        };
        fillStage(Bgra{5, 5, 5, 255});
        // renderSubmit gives the drawn reference.
        ASSERT_TRUE(renderSubmit(list(true)));
        std::vector<uint8_t> drawn = readStage();

        fillStage(Bgra{5, 5, 5, 255});
        s_copyList = list(false);
        renderSetStageBuilder(buildCopyStage);
        // renderFrame is where copying of the first picture applies; its quad count shows whether
        // the copy happened.
        ASSERT_TRUE(renderFrame(0, 0, 0, 0));
        // The builder is cleared so that later frames do not replay s_copyList.
        renderSetStageBuilder(nullptr);
        // A copied picture is not counted as a drawn quad, so only the other two remain.
        EXPECT_EQ(renderLastStats().quads, c.copied ? 2u : 3u) << c.what;
        std::vector<uint8_t> copied = readStage();
        ASSERT_EQ(copied.size(), drawn.size());
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            differing += !std::equal(&drawn[i], &drawn[i] + 4, &copied[i]);
        EXPECT_EQ(differing, 0u) << c.what;
    }
    for (TextureId t : {small, wide, half, clear, opaque, sprite})
        renderFreeTexture(t);
}

// Headless, a frame's presentation is carried out only when the window is read; what the read
// shows must still be that frame, whatever happens to the stage afterwards.
TextureId s_frameTexture = kNoTexture;

void buildTextureFrame(StageFrame &frame, bool)
{
    // One quad covers the whole 64x36 stage with whichever texture s_frameTexture holds when the
    // frame is built.
    DrawItem &item = frame.back.add(1);
    renderPixelMatrix(64, 36, item.m);
    frame.back.tiles[item.firstTile] = DrawTile{s_frameTexture, 0, 0, 0, 0, 64, 36};
}

TEST_F(RenderTest, TheWindowShowsTheLastFrameEvenWhenTheStageChangesAfterIt)
{
    auto windowCentre = [&]() {
        std::vector<uint8_t> win;
        int w = 0, h = 0;
        EXPECT_TRUE(renderReadWindow(win, w, h));
        // An empty window read gives a default Bgra, which fails the colour checks instead of
        // reading out of range.
        return w > 0 ? at(win, w, w / 2, h / 2) : Bgra{};
    };
    const Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255};
    TextureId redTexture = solid(4, 4, red), greenTexture = solid(4, 4, green);
    renderSetStageBuilder(buildTextureFrame);
    s_frameTexture = redTexture;
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    s_frameTexture = greenTexture;
    ASSERT_TRUE(renderFrame(0, 0, 0, 0)); // replaces the red frame before anything read it
    fillStage(blue);                      // the stage changes outside a frame
    EXPECT_TRUE(near(windowCentre(), green, 0)) << "the last frame, not the later stage";
    // The stage itself holds the later blue, while the window keeps the frame.
    EXPECT_TRUE(near(at(readStage(), stageW, 8, 8), blue, 0));
    EXPECT_TRUE(near(windowCentre(), green, 0)) << "a second read shows the same";
    // The next frame draws green over the blue stage, so the window shows green again.
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    EXPECT_TRUE(near(windowCentre(), green, 0)) << "the frame drawn over the blue stage";
    renderFreeTexture(redTexture);
    renderFreeTexture(greenTexture);
}

} // namespace
