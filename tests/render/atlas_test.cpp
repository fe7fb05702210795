// Atlas pages: the shelf packer on its own, and small textures sharing a page on the device
// while each still samples as a texture of its own.

#include "render/atlas.h"
#include "render_fixture.h"

#include <vector>

namespace {

bool overlap(const AtlasRect &a, const AtlasRect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(AtlasPacker, PlacesWithoutOverlapReusesReleasedRoomAndGrows)
{
    AtlasPageLayout page;
    atlasPageInit(page, 128);
    // Mixed sizes, placed until the page is full.
    const int sizes[][2] = {{64, 64}, {30, 10}, {10, 30}, {64, 8}, {1, 1}, {33, 17}, {50, 50}};
    std::vector<AtlasRect> placed;
    for (int round = 0; round < 20; ++round)
        for (const auto &s : sizes) {
            AtlasRect r{0, 0, s[0], s[1]};
            if (!atlasPlace(page, r.w, r.h, r.x, r.y))
                continue;
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, 128);
            EXPECT_LE(r.y + r.h, 128);
            for (const AtlasRect &other : placed)
                ASSERT_FALSE(overlap(r, other)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
            placed.push_back(r);
        }
    ASSERT_GT(placed.size(), 4u);
    EXPECT_EQ(page.live, static_cast<int>(placed.size()));
    int x = 0, y = 0;
    EXPECT_FALSE(atlasPlace(page, 129, 1, x, y)) << "wider than the page";

    // A released rectangle takes a request of its size again.
    AtlasRect freed = placed.front();
    atlasRelease(page, freed.x, freed.y, freed.w, freed.h);
    ASSERT_TRUE(atlasPlace(page, freed.w, freed.h, x, y));
    EXPECT_EQ(x, freed.x);
    EXPECT_EQ(y, freed.y);

    // Growing keeps every place and opens room below and to the right.
    while (atlasPlace(page, 64, 64, x, y)) {
    }
    EXPECT_FALSE(atlasGrow(page, 128)) << "beyond the limit";
    ASSERT_TRUE(atlasGrow(page, 256));
    EXPECT_EQ(page.size, 256);
    ASSERT_TRUE(atlasPlace(page, 64, 64, x, y));
    AtlasRect fresh{x, y, 64, 64};
    for (const AtlasRect &other : placed)
        EXPECT_FALSE(overlap(fresh, other));

    // Releasing everything empties the page.
    int live = page.live;
    for (int i = 0; i < live; ++i)
        atlasRelease(page, 0, 0, 1, 1);
    EXPECT_EQ(page.live, 0);
    EXPECT_TRUE(page.shelves.empty());
    ASSERT_TRUE(atlasPlace(page, 200, 200, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Textures that share a page are drawn in one call with one bind, and a magnified or
// minified texture shows nothing of its neighbours on the page: its edges behave as if it were
// alone.
TEST_F(RenderTest, SmallTexturesShareAPageWithoutBleeding)
{
    const Bgra colours[] = {
        {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    TextureId t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = solid(4, 4, colours[i]);
    fillStage(Bgra{0, 0, 0, 255});
    DrawList list;
    list.reset(kTargetStage, false);
    // Each texture magnified 4x (linear) into one quarter of a 32x32 area, then one minified.
    for (int i = 0; i < 4; ++i)
        pixelQuad(list, t[i], (i % 2) * 16, (i / 2) * 16, 16, 16, stageW, stageH);
    pixelQuad(list, t[0], 40, 4, 3, 3, stageW, stageH);
    renderResetStats();
    ASSERT_TRUE(renderSubmit(list));
    std::vector<uint8_t> px = readStage();
    for (int i = 0; i < 4; ++i) {
        int x0 = (i % 2) * 16, y0 = (i / 2) * 16;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                ASSERT_TRUE(near(at(px, stageW, x, y), colours[i], 0))
                    << i << " at " << x << "," << y;
    }
    for (int y = 4; y < 7; ++y)
        for (int x = 40; x < 43; ++x)
            EXPECT_TRUE(near(at(px, stageW, x, y), colours[0], 0)) << x << "," << y;

    // As a frame: the five quads are one draw call, one bind. (Headless, the presentation waits
    // until the window is read.)
    static DrawList s_list;
    s_list = list;
    renderSetStageBuilder([](StageFrame &frame, bool) {
        frame.back.items = s_list.items;
        frame.back.tiles = s_list.tiles;
    });
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    EXPECT_EQ(renderLastStats().quads, 5u);
    EXPECT_EQ(renderLastStats().drawCalls, 1u);
    EXPECT_LE(renderLastStats().textureBinds, 1u);
    for (TextureId id : t)
        renderFreeTexture(id);
}

} // namespace
