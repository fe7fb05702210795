// What the stage hands the renderer: the draw lists built from the sprite table, checked as
// records (no device needed: texture handles are only carried along).

#include "render/draw_list.h"
#include "stage/stage_draw.h"
#include "stage_fixture.h"

#include <vector>

namespace {

class DrawBuild : public StageTest {
protected:
    // A shown sprite whose instances carry made-up texture handles (n * 10 + instance).
    static void textured(int n, int w = 20, int h = 20)
    {
        make(n, w, h);
        spriteStaged(n)->tex.tile[0] = static_cast<TextureId>(n * 10 + 1);
        commitSprite(n);
        spriteStaged(n)->tex.tile[0] = static_cast<TextureId>(n * 10 + 2);
    }
    static void forget(int n)
    {
        for (Sprite *s : {spriteDisplayed(n), spriteStaged(n)})
            if (s)
                s->tex.tile[0] = kNoTexture;
    }
    void TearDown() override
    {
        for (int n = 0; n < kSpriteCount; ++n)
            forget(n);
        StageTest::TearDown();
    }
    static std::vector<TextureId> textures(const DrawList &list)
    {
        std::vector<TextureId> out;
        for (const DrawItem &item : list.items)
            out.push_back(list.tiles[item.firstTile].texture);
        return out;
    }
};

} // namespace

TEST_F(DrawBuild, OrderSplitAndSkippedSprites)
{
    for (int n : {1, 2, 3, 4, 5})
        textured(n);
    spriteSetOrder(4, -1);
    spriteSetAlpha(5, 0);
    make(6, 10, 10, 0, 1); // a message-window sprite
    spriteStaged(6)->tex.tile[0] = 61;
    commitSprite(6);
    stageCommit();
    static int visible = 3;
    g_stageHooks.windowVisible = [] { return visible; };
    StageFrame frame;
    stageBuildFrame(frame, false);
    // Back to front: larger numbers first; alpha 0 costs nothing; order -1 goes in front of
    // the message windows.
    EXPECT_EQ(textures(frame.back), (std::vector<TextureId>{61, 31, 21, 11}));
    EXPECT_EQ(textures(frame.front), (std::vector<TextureId>{41}));
    EXPECT_TRUE(frame.messageLayers);
    visible = 2; // window sprites hidden, layers shown
    stageBuildFrame(frame, false);
    EXPECT_EQ(textures(frame.back), (std::vector<TextureId>{31, 21, 11}));
    EXPECT_TRUE(frame.messageLayers);
    visible = 0;
    stageBuildFrame(frame, false);
    EXPECT_FALSE(frame.messageLayers);
}

TEST_F(DrawBuild, AfterPictureShowsStagedStateAndDropsDeletions)
{
    textured(1);
    textured(2);
    textured(3);
    spriteSetAlpha(1, 100); // properties pending: staged values, displayed textures
    make(2, 20, 20);        // a new picture pending: staged textures
    spriteStaged(2)->tex.tile[0] = 29;
    spriteDelete(3); // on its way out: only in the before-picture
    StageFrame before, after;
    stageBuildFrame(before, false);
    stageBuildFrame(after, true);
    EXPECT_EQ(textures(before.back), (std::vector<TextureId>{31, 21, 11}));
    EXPECT_EQ(textures(after.back), (std::vector<TextureId>{29, 11}));
    EXPECT_EQ(before.back.items[2].alpha, 255);
    EXPECT_EQ(after.back.items[1].alpha, 100);
}

TEST_F(DrawBuild, GroupsGetTheirOwnListsAndTilesMapTheGeometry)
{
    textured(1, 40, 20);
    textured(2, 10, 10);
    Sprite *group = spriteDisplayed(1);
    group->tex.renderTarget = 77;
    spriteSetParent(2, 1);
    spriteSetAnchor(2, 0, 0);
    stageCommit();
    StageFrame frame;
    stageBuildFrame(frame, false);
    ASSERT_EQ(frame.groupCount, 1u);
    EXPECT_EQ(frame.groups[0].target, 77u);
    ASSERT_EQ(frame.groups[0].items.size(), 1u);
    const DrawTile &tile = frame.groups[0].tiles[0];
    EXPECT_EQ(tile.texture, 21u);
    EXPECT_FLOAT_EQ(tile.left, 0);
    EXPECT_FLOAT_EQ(tile.top, 0);
    EXPECT_FLOAT_EQ(tile.right, 2 * 10.0f / spriteDisplayed(2)->textureWidth);
    EXPECT_FLOAT_EQ(tile.bottom, -2 * 10.0f / spriteDisplayed(2)->textureHeight);
    // The group itself is drawn from its render target on the stage.
    ASSERT_EQ(frame.back.items.size(), 1u);
    EXPECT_EQ(frame.back.tiles[0].texture, 77u);
    group->tex.renderTarget = kNoTexture;
}

TEST_F(DrawBuild, TransformsAreCachedUntilSomethingMoves)
{
    textured(1);
    StageFrame frame;
    stageBuildFrame(frame, false);
    EXPECT_EQ(spriteDisplayed(1)->transformDirty, 0);
    float m30 = frame.back.items[0].m[3][0];
    // A stale cache would keep the old matrix: move the sprite and commit.
    spriteSetPosition(1, AxisX, 10, 0);
    stageCommit();
    EXPECT_EQ(spriteDisplayed(1)->transformDirty, 1);
    stageBuildFrame(frame, false);
    EXPECT_NE(frame.back.items[0].m[3][0], m30);
    // A running shake of its own moves the sprite in every tick.
    m30 = frame.back.items[0].m[3][0];
    shakeStartSprite(1, 0, 5, 100, 0, 0, 0, 0);
    advance(20);
    EXPECT_EQ(spriteDisplayed(1)->transformDirty, 1);
    stageBuildFrame(frame, false);
    EXPECT_NE(frame.back.items[0].m[3][0], m30);
    EXPECT_EQ(spriteDisplayed(1)->x, 10); // the shake never touches the property
}
