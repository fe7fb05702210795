#include "stage/stage_messages.h"
#include "stage_fixture.h"

#include <cstring>

using SpriteTable = StageTest;

namespace {

std::vector<int> order(int parent)
{
    int count = 0;
    const DrawEntry *e = drawOrderEntries(parent, &count);
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(e[i].number);
    return out;
}

} // namespace

TEST_F(SpriteTable, NewSpriteIsStagedUntilCommit)
{
    make(5, 120, 80);
    EXPECT_EQ(spriteSlot(5)->pending, PendingNew);
    EXPECT_EQ(spriteExist(5), 2);
    int w = 0, h = 0;
    ASSERT_TRUE(spriteGetSize(5, &w, &h));
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
    EXPECT_FLOAT_EQ(spriteStaged(5)->x, 400);
    EXPECT_FLOAT_EQ(spriteStaged(5)->y, 300);
    commitSprite(5);
    EXPECT_EQ(spriteSlot(5)->pending, 0);
    EXPECT_EQ(spriteDisplayed(5)->cellWidth, 120);
    EXPECT_EQ(spriteDisplayed(5)->alpha, 255);
    EXPECT_EQ(spriteDisplayed(5)->blendMode, 1);
    EXPECT_EQ(order(0), std::vector<int>{5});
}

TEST_F(SpriteTable, PropertyChangesAppearOnlyAtCommit)
{
    shown(3);
    ASSERT_TRUE(spriteSetPosition(3, AxisX | AxisY, 100, 50));
    ASSERT_TRUE(spriteSetAlpha(3, 128 + 256));
    ASSERT_TRUE(spriteSetRotation(3, AxisZ, 0, 0, 30));
    EXPECT_FLOAT_EQ(spriteDisplayed(3)->x, 400);
    EXPECT_EQ(spriteDisplayed(3)->alpha, 255);
    EXPECT_EQ(spriteSlot(3)->pending, PendingProps);
    stageDraw();
    EXPECT_EQ(frames, 1);
    Sprite *s = spriteDisplayed(3);
    EXPECT_FLOAT_EQ(s->x, 100);
    EXPECT_FLOAT_EQ(s->y, 50);
    EXPECT_EQ(s->alpha, 128);
    EXPECT_EQ(s->tiles[0].v[0].diffuse, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(s->rotZ, -30); // stored negated
}

TEST_F(SpriteTable, CommandsOnEmptyNumberReportAndChangeNothing)
{
    EXPECT_FALSE(spriteSetPosition(7, AxisX, 1, 0));
    EXPECT_EQ(lastReport(), std::string("7") + stagemsg::kNoImage);
    EXPECT_EQ(spriteStaged(7), nullptr);
    EXPECT_EQ(spriteSlot(7)->pending, 0);
    int v = 0;
    EXPECT_FALSE(spriteGetAlpha(8, &v));
    EXPECT_EQ(lastReport(), std::string("8") + stagemsg::kNoImage);
    EXPECT_EQ(spriteExist(7), 0);
    EXPECT_EQ(spriteSlot(1000), nullptr);
    EXPECT_EQ(spriteSlot(-1), nullptr);
}

TEST_F(SpriteTable, NewImageKeepsThePropertiesOfTheOldOne)
{
    shown(4, 100, 60);
    spriteSetPosition(4, AxisX | AxisY, 10, 20);
    spriteSetAlpha(4, 100);
    stageCommit();
    make(4, 300, 200);
    EXPECT_EQ(spriteSlot(4)->pending, PendingReplaced);
    EXPECT_EQ(spriteDisplayed(4)->cellWidth, 100); // still the old picture
    stageCommit();
    Sprite *s = spriteDisplayed(4);
    EXPECT_EQ(s->cellWidth, 300);
    EXPECT_FLOAT_EQ(s->x, 10);
    EXPECT_FLOAT_EQ(s->y, 20);
    EXPECT_EQ(s->alpha, 100);
    // Both instances agree after the flip, so later edits start from the right values.
    EXPECT_EQ(spriteStaged(4)->cellWidth, 300);
    EXPECT_FLOAT_EQ(spriteStaged(4)->x, 10);
}

TEST_F(SpriteTable, DeleteThenLoadBeforeCommitGivesAFreshSprite)
{
    shown(6);
    spriteSetPosition(6, AxisX, 30, 0);
    spriteSetAlpha(6, 10);
    stageCommit();
    spriteSetEffect(6, EffectNegative, 1);
    spriteDelete(6);
    EXPECT_EQ(spriteExist(6), 1);
    make(6, 50, 50);
    stageCommit();
    Sprite *s = spriteDisplayed(6);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->x, 400);
    EXPECT_EQ(s->alpha, 255);
    EXPECT_EQ(s->cellWidth, 50);
    EXPECT_EQ(spriteExist(6), 2);
    // A plain deletion clears the slot but keeps its load-time effects.
    spriteDelete(6);
    stageCommit();
    EXPECT_EQ(spriteExist(6), 0);
    EXPECT_EQ(spriteSlot(6)->imageEffects[EffectNegative], 1);
    EXPECT_EQ(spriteSlot(6)->fileName[0], 0);
    EXPECT_TRUE(order(0).empty());
}

TEST_F(SpriteTable, DrawOrderByOrderThenNumber)
{
    for (int n : {3, 5, 7, 9})
        shown(n);
    ASSERT_TRUE(spriteSetOrder(7, 1));
    ASSERT_TRUE(spriteSetOrder(9, -1));
    // Largest key first = furthest back: order 1 behind everything, then 5 behind 3, and the
    // negative order in front of the message windows (a negative key).
    EXPECT_EQ(order(0), (std::vector<int>{7, 5, 3, 9}));
    int count = 0;
    const DrawEntry *e = drawOrderEntries(0, &count);
    EXPECT_EQ(e[0].key, 1 * 1024 + 7);
    EXPECT_EQ(e[3].key, -1 * 1024 + 9);
    // A number without an image is in no list: the order failure, whether it never had one
    // or its deletion was committed.
    EXPECT_FALSE(spriteSetOrder(11, 1));
    EXPECT_EQ(lastReport(), std::string("11") + stagemsg::kBadOrder);
    spriteDelete(5);
    stageCommit();
    EXPECT_FALSE(spriteSetOrder(5, 1));
    EXPECT_EQ(lastReport(), std::string("5") + stagemsg::kBadOrder);
}

TEST_F(SpriteTable, GroupsTakeTheirChildrenAlongAndRefuseCycles)
{
    shown(1); // the group
    shown(2);
    shown(3);
    shown(0);
    ASSERT_TRUE(spriteSetParent(2, 1));
    ASSERT_TRUE(spriteSetParent(3, 2));
    EXPECT_EQ(order(1), std::vector<int>{2});
    EXPECT_EQ(spriteDisplayed(2)->parent, 1);
    EXPECT_EQ(spriteStaged(2)->parent, 1);
    EXPECT_FALSE(spriteSetParent(1, 3)); // 1 would be drawn into its own grandchild
    EXPECT_EQ(lastReport(), std::string("1") + stagemsg::kBadOrder);
    EXPECT_FALSE(spriteSetParent(2, 44));
    EXPECT_EQ(lastReport(), std::string("44") + stagemsg::kNoImage);
    // A sprite without an image moved into an existing group is in no list.
    EXPECT_FALSE(spriteSetParent(55, 1));
    EXPECT_EQ(lastReport(), std::string("55") + stagemsg::kBadOrder);
    EXPECT_TRUE(order(1) == std::vector<int>{2});
    EXPECT_FALSE(spriteSetParent(55, 44)); // the missing parent is reported first
    EXPECT_EQ(lastReport(), std::string("44") + stagemsg::kNoImage);
    spriteDelete(1);
    stageCommit();
    EXPECT_EQ(spriteExist(1), 0);
    EXPECT_EQ(spriteExist(2), 0);
    EXPECT_EQ(spriteExist(3), 0);
    EXPECT_EQ(spriteExist(0), 2);
    // Sprite 0 is the key of the stage list: deleting it deletes nothing else.
    shown(4);
    spriteDelete(0);
    stageCommit();
    EXPECT_EQ(spriteExist(0), 0);
    EXPECT_EQ(spriteExist(4), 2);
    EXPECT_EQ(order(0), std::vector<int>{4});
}

TEST_F(SpriteTable, AnchorAndPointQueries)
{
    shown(2, 101, 61);
    spriteSetPosition(2, AxisX | AxisY, 200, 100);
    spriteSetAnchor(2, 0, 0);
    stageCommit();
    int x = 0, y = 0;
    ASSERT_TRUE(spriteGetPoint(2, 2, 2, &x, &y));
    EXPECT_EQ(x, 200 + 2 * 50);
    EXPECT_EQ(y, 100 + 2 * 30);
    ASSERT_TRUE(spriteGetPoint(2, 0, 0, &x, &y));
    EXPECT_EQ(x, 200);
    // Top-left anchored: the first vertex sits on the origin.
    const SpriteVertex &v = spriteDisplayed(2)->tiles[0].v[0];
    EXPECT_FLOAT_EQ(v.x, 0);
    EXPECT_FLOAT_EQ(v.y, 0);
}

TEST_F(SpriteTable, CellsSwitchTextureCoordinates)
{
    shown(2, 100, 60);
    spriteSetCellIndex(2, 1); // no cells: nothing happens
    EXPECT_EQ(spriteSlot(2)->pending, 0);
    shown(3, 300, 100, 0x21); // 3 columns, 2 rows of 100 × 50
    const SpriteTile &tile = spriteDisplayed(3)->tiles[0];
    EXPECT_EQ(spriteDisplayed(3)->cellWidth, 100);
    EXPECT_EQ(spriteDisplayed(3)->cellHeight, 50);
    float tw = static_cast<float>(tile.textureWidth), th = static_cast<float>(tile.textureHeight);
    EXPECT_FLOAT_EQ(tile.v[3].u, 100 / tw);
    // Cells run down each column first: cell 3 is column 1, row 1.
    spriteSetCellIndex(3, 3);
    stageCommit();
    const SpriteTile &moved = spriteDisplayed(3)->tiles[0];
    EXPECT_FLOAT_EQ(moved.v[0].u, 100 / tw);
    EXPECT_FLOAT_EQ(moved.v[3].u, 200 / tw);
    EXPECT_FLOAT_EQ(moved.v[0].v, 50 / th);
    EXPECT_FLOAT_EQ(moved.v[3].v, 100 / th);
    // The quad stays the size of one cell, centred on the anchor.
    EXPECT_FLOAT_EQ(moved.v[0].x, -100 / tw);
    EXPECT_FLOAT_EQ(moved.v[3].x, 100 / tw);
    spriteSetCellIndex(3, 6); // outside the grid: ignored
    stageCommit();
    EXPECT_EQ(spriteDisplayed(3)->cell, 3);
}

TEST_F(SpriteTable, TextureTiling)
{
    struct Case {
        int w, h, cellCode, limit;
        bool pow2, square;
        int cols, rows, tex0w, tex0h, lastW;
    } cases[] = {
        {5000, 300, 0, 2048, false, false, 3, 1, 2048, 512, 1024}, // remainder 904 -> 1024
        {300, 200, 0, 0, false, false, 1, 1, 300, 200, 300},
        {301, 201, 0, 0, false, false, 1, 1, 302, 202, 302}, // even sizes
        {300, 200, 0, 0, true, false, 1, 1, 512, 256, 512},
        {300, 200, 0, 0, false, true, 1, 1, 300, 300, 300},
        {256, 256, 0, 256, true, false, 1, 1, 256, 256, 256},      // a power of two stays
        {600, 100, 0x50, 256, true, false, 1, 1, 1024, 128, 1024}, // cells: device limit
    };
    for (const Case &c : cases) {
        g_stageEnv.textureLimit = c.limit;
        g_stageEnv.pow2Textures = c.pow2;
        g_stageEnv.squareTextures = c.square;
        TileLayout l;
        ASSERT_TRUE(spriteComputeLayout(c.w, c.h, c.cellCode, g_stageEnv, &l)) << c.w;
        EXPECT_EQ(l.cols, c.cols) << c.w;
        EXPECT_EQ(l.rows, c.rows) << c.w;
        EXPECT_EQ(l.textureWidth[0], c.tex0w) << c.w;
        EXPECT_EQ(l.textureHeight[0], c.tex0h) << c.w;
        EXPECT_EQ(l.textureWidth[l.cols - 1], c.lastW) << c.w;
    }
    g_stageEnv = StageEnv{};
    g_stageEnv.textureLimit = 256;
    TileLayout l;
    EXPECT_FALSE(spriteComputeLayout(256 * 9, 256 * 8, 0, g_stageEnv, &l));
    EXPECT_EQ(l.cols, 9);
    EXPECT_EQ(l.rows, 8);
    ASSERT_TRUE(spriteComputeLayout(256 * 8, 256 * 8, 0, g_stageEnv, &l));
    EXPECT_EQ(l.cols * l.rows, 64);
}

TEST_F(SpriteTable, TiledGeometryCoversTheImageOnce)
{
    g_stageEnv.textureLimit = 2048;
    shown(1, 5000, 300);
    Sprite *s = spriteDisplayed(1);
    ASSERT_EQ(s->tileCount, 3);
    // Tile quads are contiguous in tile units (2 units per full texture) and centred.
    float unit = 2.0f / s->textureWidth;
    EXPECT_FLOAT_EQ(s->tiles[0].v[0].x, -2500 * unit);
    EXPECT_FLOAT_EQ(s->tiles[0].v[2].x, s->tiles[1].v[0].x);
    EXPECT_FLOAT_EQ(s->tiles[1].v[2].x, s->tiles[2].v[0].x);
    EXPECT_FLOAT_EQ(s->tiles[2].v[2].x, 2500 * unit);
    EXPECT_EQ(s->tiles[2].pixelWidth, 904);
    EXPECT_FLOAT_EQ(s->tiles[2].v[3].u, 904.0f / 1024);
}

TEST_F(SpriteTable, LoadTimeEffectsAreStoredPerNumber)
{
    spriteSetEffect(5, EffectColor, ((0 & 255) << 16) | ((0 & 255) << 8) | (-10 & 255));
    EXPECT_EQ(spriteSlot(5)->imageEffects[EffectColor], 0xF6);
    spriteSetEffect(5, 9, 1); // outside the table: ignored
    spriteSetEffect(1000, EffectGray, 1);
    EXPECT_EQ(spriteSlot(5)->imageEffects[EffectGray], 0);
}

TEST_F(SpriteTable, FastForwardLoadsPlaceholders)
{
    jump = true;
    ASSERT_TRUE(spriteLoadFile(12, "never_decoded.png", 0, 0x12));
    jump = false;
    Sprite *s = spriteStaged(12);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->requestedWidth, 1);
    EXPECT_EQ(s->cellCode, 0x12);
    EXPECT_EQ(s->tex.tile[0], 0u);
    EXPECT_STREQ(spriteSlot(12)->fileName, "never_decoded.png");
    EXPECT_EQ(spriteSlot(12)->pending, PendingNew);
    stageDraw3();
    EXPECT_EQ(spriteExist(12), 2);
    EXPECT_EQ(frames, 0);
    // A rule mask is not loaded either, but its settings are kept.
    jump = true;
    ASSERT_TRUE(spriteSetMask(12, "never_decoded_rule.png", 1, 300, 65, 3, 4));
    jump = false;
    EXPECT_EQ(spriteDisplayed(12)->maskProgress, 300);
    EXPECT_EQ(spriteDisplayed(12)->maskVague, 64);
    EXPECT_EQ(spriteDisplayed(12)->tex.mask[0], 0u);
    EXPECT_STREQ(spriteSlot(12)->maskFileName, "never_decoded_rule.png");
    EXPECT_TRUE(reports.empty());
}
