/*
 * Starts a headless platform window and the renderer on it for each test, and shuts both down
 * after it. The helpers build solid textures and pixel-space quads, submit them to the stage, and
 * read the stage back as BGRA bytes for comparison with a per-channel tolerance. `start` must run
 * before any helper, because the helpers use the stage size it records and the renderer it
 * initialises. `TearDown` clears every callback a test may have installed before shutdown, so no
 * test's callbacks reach the next one.
 */
#pragma once
// A headless window with a real GL context and the renderer on it, plus small helpers to make
// textures, draw lists and read pixels back.

#include "platform/platform.h"
#include "render/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Members are in the same b, g, r, a order as the bytes in every pixel buffer here, so a pixel can
// be built straight from four consecutive bytes.
struct Bgra {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

// The default `SetUp` uses a 64 x 36 stage in a client area of the same size; fixtures that need
// another size override `SetUp` and call `start` themselves.
class RenderTest : public ::testing::Test {
protected:
    int stageW = 64, stageH = 36;

    void SetUp() override { start(stageW, stageH, stageW, stageH); }
    // Unhooks builders, the frame tick and motion blur first, so that shutdown cannot call back
    // into a test's lambdas or statics.
    void TearDown() override
    {
        renderSetStageBuilder(nullptr);
        renderSetMessageLayerBuilder(nullptr);
        renderSetOverlayBuilder(nullptr);
        renderSetFrameTick(nullptr);
        renderSetMotionBlur(false, 255);
        renderShutdown();
        platformShutdown();
    }

    // Uses a headless platform whose clock advances 16 ms per step. Filter 2 is the default
    // interpolation. `stageW`/`stageH` are set only after `renderInit` succeeds. A failed ASSERT
    // here returns only from `start`, not from the test.
    void start(int w, int h, int clientW, int clientH, int filter = 2)
    {
        PlatformConfig pc;
        pc.headless = true;
        pc.clockStepMs = 16;
        platformInit(pc);
        std::string error;
        ASSERT_TRUE(g_platform.windowCreate("render test", clientW, clientH, error)) << error;
        RenderConfig rc;
        rc.stageWidth = w;
        rc.stageHeight = h;
        rc.interpolation = filter;
        ASSERT_TRUE(renderInit(rc, error)) << error;
        stageW = w;
        stageH = h;
    }

    // A texture filled with one colour.
    static TextureId solid(int w, int h, Bgra c)
    {
        // Writes the colour as B, G, R, A bytes for each texel. EXPECT is used instead of ASSERT
        // because gtest's ASSERT macros need a void function.
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = c.b;
            px[i + 1] = c.g;
            px[i + 2] = c.r;
            px[i + 3] = c.a;
        }
        TextureId t = renderCreateTexture(w, h, false);
        EXPECT_NE(t, kNoTexture);
        EXPECT_TRUE(writeTexture2(t, px.data(), w * 4, 0, w, h, w, h));
        return t;
    }

    // A full-target quad in pixels.
    static DrawItem &pixelQuad(DrawList &list, TextureId texture, int x, int y, int w, int h,
                               int targetW, int targetH)
    {
        // The tile edges are in target pixels because `renderPixelMatrix` maps pixel coordinates
        // onto the target. The item is returned so the caller can set fields such as `blendMode`.
        DrawItem &item = list.add(1);
        renderPixelMatrix(targetW, targetH, item.m);
        DrawTile &tile = list.tiles[item.firstTile];
        tile.texture = texture;
        tile.left = static_cast<float>(x);
        tile.top = static_cast<float>(y);
        tile.right = static_cast<float>(x + w);
        tile.bottom = static_cast<float>(y + h);
        return item;
    }

    // Fills the whole stage with one opaque colour.
    void fillStage(Bgra c)
    {
        TextureId t = solid(4, 4, c);
        DrawList list;
        list.reset(kTargetStage, false);
        pixelQuad(list, t, 0, 0, stageW, stageH, stageW, stageH).blendMode = 0;
        ASSERT_TRUE(renderSubmit(list));
        renderFreeTexture(t);
    }

    std::vector<uint8_t> readStage()
    {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        // Also checks that the stage still has the size recorded by `start`.
        EXPECT_TRUE(renderReadTarget(kTargetStage, px, w, h));
        EXPECT_EQ(w, stageW);
        EXPECT_EQ(h, stageH);
        return px;
    }

    static Bgra at(const std::vector<uint8_t> &px, int width, int x, int y)
    {
        // Row-major, 4 bytes per pixel: pixel (3, 2) in a 16-wide buffer starts at byte (2 * 16 +
        // 3) * 4 = 140.
        size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return Bgra{px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
};

// Channel-wise comparison with a tolerance (the rasteriser rounds in its own way).
inline ::testing::AssertionResult near(Bgra got, Bgra want, int tolerance, bool alpha = false)
{
    // Alpha is compared only when `alpha` is true, and the tolerance is inclusive: with tolerance
    // 2, 198 against 200 passes and 197 fails.
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.b, want.b) || off(got.g, want.g) || off(got.r, want.r) ||
        (alpha && off(got.a, want.a)))
        return ::testing::AssertionFailure()
               << "got (r" << int(got.r) << " g" << int(got.g) << " b" << int(got.b) << " a"
               << int(got.a) << ") want (r" << int(want.r) << " g" << int(want.g) << " b"
               << int(want.b) << " a" << int(want.a) << ")";
    return ::testing::AssertionSuccess();
}
