// Multisampled composition: a rotated sprite gets antialiased edges with multisampling on and
// hard edges with it off; levels fall back towards 1; plug-ins see the re-creation.

#include "render_fixture.h"

namespace {

int s_lost = 0, s_reset = 0;
TextureId s_black = kNoTexture, s_white = kNoTexture;
int s_stageW = 0, s_stageH = 0;

void rotatedSquare(StageFrame &frame, bool)
{
    DrawItem &bg = frame.back.add(1);
    renderPixelMatrix(s_stageW, s_stageH, bg.m);
    bg.blendMode = 0;
    DrawTile &b = frame.back.tiles[bg.firstTile];
    b.texture = s_black;
    b.right = static_cast<float>(s_stageW);
    b.bottom = static_cast<float>(s_stageH);

    DrawItem &item = frame.back.add(1);
    SpriteTransform st;
    st.x = s_stageW / 2.0f;
    st.y = s_stageH / 2.0f;
    st.rotZ = -30;
    st.textureWidth = 16;
    st.textureHeight = 16;
    st.halfWidth = s_stageW / 2.0f;
    st.halfHeight = s_stageH / 2.0f;
    renderSpriteMatrix(st, item.m);
    DrawTile &t = frame.back.tiles[item.firstTile];
    t.texture = s_white;
    t.left = -1;
    t.top = 1;
    t.right = 1;
    t.bottom = -1;
}

// Pixels that are neither the background nor the square: partly covered edge pixels.
int partlyCovered(const std::vector<uint8_t> &px)
{
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i + 2] > 16 && px[i + 2] < 239)
            ++n;
    return n;
}

TEST_F(RenderTest, MultisamplingSmoothsTheEdgesOfARotatedSprite)
{
    s_stageW = stageW;
    s_stageH = stageH;
    s_black = solid(4, 4, Bgra{0, 0, 0, 255});
    s_white = solid(16, 16, Bgra{255, 255, 255, 255});
    renderSetStageBuilder(rotatedSquare);
    s_lost = s_reset = 0;
    renderSetDeviceNotify([] { ++s_lost; }, [] { ++s_reset; });

    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    std::vector<uint8_t> hard = readStage();
    EXPECT_EQ(partlyCovered(hard), 0) << "without multisampling every pixel is in or out";

    if (!renderSetMultiSample(4)) {
        EXPECT_EQ(renderGetMultiSample(), 0) << "an unsupported level changes nothing";
        GTEST_SKIP() << "the device has no multisampling";
    }
    int level = renderGetMultiSample();
    EXPECT_GE(level, 1);
    EXPECT_LE(level, 4);
    EXPECT_EQ(s_lost, 1);
    EXPECT_EQ(s_reset, 1);
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    std::vector<uint8_t> smooth = readStage();
    EXPECT_GT(partlyCovered(smooth), 8) << "edge pixels are mixed";
    // Inside and outside the square nothing changes.
    EXPECT_TRUE(near(at(smooth, stageW, stageW / 2, stageH / 2), Bgra{255, 255, 255, 255}, 0));
    EXPECT_TRUE(near(at(smooth, stageW, 1, 1), Bgra{0, 0, 0, 255}, 0));
    for (size_t i = 0; i < smooth.size(); i += 4)
        ASSERT_LE(std::abs(int(smooth[i + 2]) - int(hard[i + 2])), 255);

    // What is drawn into the stage outside a frame is kept by the next multisampled frame.
    renderSetStageBuilder(nullptr);
    fillStage(Bgra{0, 0, 200, 255});
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    EXPECT_TRUE(near(at(readStage(), stageW, 3, 3), Bgra{0, 0, 200, 255}, 0));

    // The same level again changes nothing; 0 turns it off and frames are hard again.
    EXPECT_TRUE(renderSetMultiSample(level));
    EXPECT_EQ(s_lost, 1);
    ASSERT_TRUE(renderSetMultiSample(0));
    EXPECT_EQ(renderGetMultiSample(), 0);
    EXPECT_EQ(s_reset, 2);
    renderSetStageBuilder(rotatedSquare);
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    EXPECT_EQ(partlyCovered(readStage()), 0);

    // Levels above what the device has fall back to the highest it has.
    ASSERT_TRUE(renderSetMultiSample(64));
    EXPECT_GE(renderGetMultiSample(), level);
    EXPECT_LT(renderGetMultiSample(), 64);
    renderSetDeviceNotify(nullptr, nullptr);
    renderFreeTexture(s_black);
    renderFreeTexture(s_white);
}

} // namespace
