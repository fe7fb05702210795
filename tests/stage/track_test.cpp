/*
 * Tests tracks, the timed animations of sprite properties, against the fixture's stepped clock:
 * sprites are committed with shown, tracks started with trackAdd, and time moved with advance,
 * which sleeps the clock and runs one stageTick. Tracks write the displayed and staged instances
 * together, so values change without a commit, while getters already report a track's target. A
 * finished track clears its bit in the slot's trackBits at once, but its entry stays until the
 * following tick. With the fixture's jump flag set, finite tracks land on their end state at once.
 */
#include "stage/stage_messages.h"
#include "stage_fixture.h"

using Tracks = StageTest;

namespace {

float shownX(int n) { return spriteDisplayed(n)->x; }

} // namespace

TEST_F(Tracks, LinearMoveWritesBothInstancesWithoutCommit)
{
    shown(1); // x = 400
    ASSERT_TRUE(trackAdd(1, PropX, 500, 1000, 0, 0x100));
    EXPECT_EQ(spriteSlot(1)->trackBits, 1 << PropX);
    int x = 0, y = 0;
    spriteGetPoint(1, 1, 1, &x, &y);
    EXPECT_EQ(x, 500); // getters see the target at once
    advance(250);
    // x runs from 400 to 500 over 1000 ms, so after 250 ms it is 400 + 100 × 250 / 1000 = 425.
    EXPECT_FLOAT_EQ(shownX(1), 425);
    EXPECT_FLOAT_EQ(spriteStaged(1)->x, 425);
    EXPECT_EQ(spriteSlot(1)->pending, 0);
    advance(750);
    EXPECT_FLOAT_EQ(shownX(1), 500);
    EXPECT_EQ(spriteSlot(1)->trackBits, 0);
    // trackBits was already cleared at 1000 ms; only this extra tick removes the entry.
    advance(16); // the finished track's entry goes on the next tick
    EXPECT_FALSE(trackExists(PropX, 1));
    EXPECT_FALSE(tracksAnyRunning());
}

TEST_F(Tracks, IntegerAndColourPropertiesInterpolateByChannel)
{
    shown(2);
    spriteSetColor(2, 4, 0xFF102030);
    stageCommit();
    ASSERT_TRUE(trackAdd(2, PropA, 0, 100, 0, 0));
    ASSERT_TRUE(trackAdd(2, PropC, 0x30FF10, 100, 0, 0));
    ASSERT_TRUE(trackAdd(2, PropM, 300, 100, 0, 0, 1));
    advance(30);
    Sprite *s = spriteDisplayed(2);
    // Alpha falls from 255 to 0 over 100 ms; after 30 ms, 255 − 76 = 179 in integer arithmetic,
    // and the vertex diffuse alpha follows it.
    EXPECT_EQ(s->alpha, 255 - 255 * 30 / 100);
    EXPECT_EQ(s->tiles[0].v[2].diffuse >> 24, static_cast<uint32_t>(s->alpha));
    uint32_t c = s->color;
    EXPECT_EQ(c >> 24, 0xFFu);
    // Each colour channel is interpolated separately from 0x102030 towards 0x30FF10, so a falling
    // channel (blue) moves down while the others move up.
    EXPECT_EQ((c >> 16) & 255, 0x10u + (0x30 - 0x10) * 30 / 100);
    EXPECT_EQ((c >> 8) & 255, 0x20u + (0xFF - 0x20) * 30 / 100);
    EXPECT_EQ(c & 255, 0x30 - (0x30 - 0x10) * 30 / 100);
    // 90 is 300 × 30 / 100, which holds when the progress starts at zero; the extra trackAdd
    // argument lands in maskDirection.
    EXPECT_EQ(s->maskProgress, 90);
    EXPECT_EQ(s->maskDirection, 1);
}

TEST_F(Tracks, ReplaceStartsFromOldTargetAndMode2FromCurrentValue)
{
    shown(1);
    shown(2);
    for (int n : {1, 2}) {
        spriteSetPosition(n, AxisX, 0, 0);
        stageCommit();
        trackAdd(n, PropX, 500, 1000, 0, 0);
    }
    advance(500);
    ASSERT_FLOAT_EQ(shownX(1), 250);
    // Sprite 1 is replaced in the default mode and starts from the old target 500. Sprite 2 uses
    // mode 2 and starts from its current 250.
    ASSERT_TRUE(trackAdd(1, PropX, 0, 1000, 0, 0));
    ASSERT_TRUE(trackAdd(2, PropX, 0, 1000, 0, 2));
    EXPECT_EQ(trackFirst(PropX, 1)->from, 500);
    EXPECT_EQ(trackFirst(PropX, 2)->from, 250);
    advance(100);
    // After 100 of 1000 ms: sprite 1 is 500 − 50 = 450, and sprite 2 is 250 − 25 = 225.
    EXPECT_FLOAT_EQ(shownX(1), 450);
    EXPECT_FLOAT_EQ(shownX(2), 225);
}

TEST_F(Tracks, AddFlagsModesPlaysAndErrors)
{
    shown(1);
    // Without plays set, this flag only appends to an existing track, so it fails on a sprite that
    // has none and adds nothing.
    EXPECT_FALSE(trackAdd(1, PropY, 10, 100, 0, 0x001));
    EXPECT_EQ(lastReport(), std::string("1") + stagemsg::kBadAddFlag);
    EXPECT_FALSE(trackExists(PropY, 1));
    EXPECT_TRUE(trackAdd(1, PropY, 10, 100, 0, 0x101)); // with plays: a new track
    EXPECT_FALSE(trackAdd(1000, PropY, 10, 100, 0, 0));
    EXPECT_EQ(lastReport(), std::string("1000") + stagemsg::kBadNumber);
    EXPECT_FALSE(trackAdd(9, PropY, 10, 100, 0, 0));
    EXPECT_EQ(lastReport(), std::string("9") + stagemsg::kNoImage);

    // 0x201 on a sprite without a track starts one that plays twice; appended keyframes
    // take the plays value carried along the track.
    spriteSetPosition(1, AxisX, 0, 0);
    stageCommit();
    ASSERT_TRUE(trackAdd(1, PropX, 100, 100, 0, 0x201));
    ASSERT_TRUE(trackAdd(1, PropX, 200, 100, 0, 0x001));
    // Timeline: 0→100 over ms 0–100, then 100→200 over ms 100–200, then the second play restarts
    // at 0. So at 150 ms x is 150, at 250 ms x is 50, and at 400 ms x is 200 and the track ends.
    advance(100); // first keyframe done: plays 2 moves on
    advance(50);
    EXPECT_FLOAT_EQ(shownX(1), 150);
    advance(50); // end of the first play: back to the first keyframe
    advance(50);
    EXPECT_FLOAT_EQ(shownX(1), 50);
    advance(50);
    advance(100);
    EXPECT_FLOAT_EQ(shownX(1), 200);
    EXPECT_FALSE(spriteSlot(1)->trackBits & (1 << PropX));
    // The track ended but its entry lives until the next tick: appending now meets an empty
    // track, which has its own message.
    EXPECT_FALSE(trackAdd(1, PropX, 0, 100, 0, 0x001));
    EXPECT_EQ(lastReport(), std::string("1") + stagemsg::kNoMotion);
}

TEST_F(Tracks, DeleteAtEndRemovesTheSpriteAtTheNextDraw)
{
    shown(3);
    ASSERT_TRUE(trackAdd(3, PropA, 0, 100, 0, 0x120));
    // The sprite reports 1 from this point, not 2, and drops to 0 only at the first draw after the
    // track has ended.
    EXPECT_EQ(spriteExist(3), 1);
    advance(50);
    stageDraw();
    EXPECT_EQ(spriteExist(3), 1);
    advance(50);
    EXPECT_EQ(spriteExist(3), 1);
    stageDraw();
    EXPECT_EQ(spriteExist(3), 0);
    EXPECT_FALSE(trackExists(PropA, 3));
}

TEST_F(Tracks, EndingCommandsAndEndlessTracks)
{
    shown(1);
    trackAdd(1, PropX, 300, 1000, 0, 0x000); // endless
    trackAdd(1, PropY, 100, 1000, 0, 0x100);
    advance(100);
    // Ending an endless track leaves it running. Ending a finite one removes it and applies its
    // target y = 100 at once.
    trackEnd(1, PropX);
    EXPECT_TRUE(trackExists(PropX, 1));
    trackEnd(1, PropY);
    EXPECT_FALSE(trackExists(PropY, 1));
    EXPECT_FLOAT_EQ(spriteDisplayed(1)->y, 100);
    // trackEndAll also stops endless tracks and puts each on its target, so x jumps to 300.
    trackEndAll(1);
    EXPECT_FALSE(trackExists(PropX, 1));
    EXPECT_FLOAT_EQ(spriteDisplayed(1)->x, 300);
    EXPECT_EQ(spriteSlot(1)->trackBits, 0);
    trackEndAll(5);
    EXPECT_EQ(lastReport(), std::string("5") + stagemsg::kNoImage);
}

TEST_F(Tracks, ElasticEasesHitStartAndTargetExactly)
{
    // For both ease values, the start and end of the curve must give exactly 0 and 500.
    for (int ease : {8, -8}) {
        shown(1);
        spriteSetPosition(1, AxisX, 0, 0);
        stageCommit();
        trackAdd(1, PropX, 500, 1000, ease, 0x100);
        // A zero-length step runs a tick at the start time, to check the eased value there.
        advance(0);
        EXPECT_FLOAT_EQ(shownX(1), 0) << ease;
        advance(1000);
        EXPECT_FLOAT_EQ(shownX(1), 500) << ease;
        spriteDelete(1);
        stageCommit();
    }
}

TEST_F(Tracks, OneShotKeyframesLeaveTheLoop)
{
    shown(1);
    spriteSetPosition(1, AxisX, 0, 0);
    stageCommit();
    trackAdd(1, PropX, 100, 100, 0, 0x010); // one-shot intro, endless track
    trackAdd(1, PropX, 200, 100, 0, 0x001);
    advance(100);
    advance(100); // intro and loop body played once
    // Once the one-shot first keyframe has played it is dropped, so the loop holds only the 200
    // keyframe.
    EXPECT_EQ(trackFirst(PropX, 1)->to, 200);
    EXPECT_EQ(trackFirst(PropX, 1)->next, nullptr);
    // Mode 3 finishes the running loop, then plays the new keyframe only.
    trackAdd(1, PropX, 50, 100, 0, 0x103);
    advance(100);
    advance(100);
    EXPECT_FLOAT_EQ(shownX(1), 50);
    EXPECT_FALSE(spriteSlot(1)->trackBits & (1 << PropX));
}

TEST_F(Tracks, FastForwardAppliesEndStates)
{
    shown(1);
    shown(2);
    jump = true;
    // Under fast-forward, a finite track is applied at once and leaves no entry behind.
    ASSERT_TRUE(trackAdd(1, PropX, 123, 1000, 0, 0x100));
    EXPECT_FALSE(trackExists(PropX, 1));
    EXPECT_FLOAT_EQ(shownX(1), 123);
    ASSERT_TRUE(trackAdd(2, PropA, 0, 1000, 0, 0x120));
    // The delete-at-end flag marks the sprite for deletion straight away instead of waiting for a
    // track to end.
    EXPECT_TRUE(spriteSlot(2)->pending & PendingDelete);
    ASSERT_TRUE(trackAdd(1, PropY, 5, 1000, 0, 0x000)); // endless tracks still run
    EXPECT_TRUE(trackExists(PropY, 1));
    EXPECT_TRUE(trackAdd(1, PropW, 50, 1000, 0, 0x001)); // no add-flag complaint either
    jump = false;
}

TEST_F(Tracks, AnimatingBitsAndPropertyRetarget)
{
    shown(4);
    shown(6);
    trackAdd(4, PropA, 0, 200, 0, 0x100);
    trackAdd(6, PropW, 50, 200, 0, 0x100);
    // The number range is inclusive: (0, 5) catches only sprite 4, and (4, 6) catches both
    // sprites.
    EXPECT_EQ(stageAnimatingBits(0, 5), 1 << PropA);
    EXPECT_EQ(stageAnimatingBits(4, 6), (1 << PropA) | (1 << PropW));
    EXPECT_EQ(stageAnimatingBits(7, 999), 0);
    int w = 0, h = 0;
    spriteGetScale(6, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 100);
    // A property command during the animation becomes its new target.
    spriteSetScale(6, AxisX, 80, 0);
    spriteGetScale(6, &w, &h);
    EXPECT_EQ(w, 80);
    advance(200);
    EXPECT_FLOAT_EQ(spriteDisplayed(6)->scaleX, 0.8f);
    advance(16);
    EXPECT_EQ(stageAnimatingBits(0, 999), 0);
}
