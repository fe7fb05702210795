/*
 * Tests how the stage's frame calls decide between committing staged sprite changes and drawing,
 * judged by the fixture's frames count. stageDraw2 draws only after a redraw request or while a
 * track or shake runs. Jump mode and stageDraw3 commit without drawing. A paused background holds
 * the tick.
 */
#include "stage_fixture.h"

using Frames = StageTest;

TEST_F(Frames, Draw2DrawsOnlyWhileSomethingMoves)
{
    shown(1);
    uint32_t t0 = g_platform.ticks();
    stageDraw2();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(g_platform.ticks(), t0 + 1); // idle: one millisecond of sleep
    stageRequestRedraw();
    stageDraw2();
    EXPECT_EQ(frames, 1);
    stageDraw2();
    EXPECT_EQ(frames, 1); // the request is used up
    trackAdd(1, PropX, 0, 100, 0, 0x100);
    spriteSetAlpha(1, 7);
    stageDraw2();
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(spriteDisplayed(1)->alpha, 7); // draw2 commits before drawing
    // With the track ended, only the shake still moves, so the next stageDraw2 still draws.
    shakeStartScreen(0, 1, 3, 100, 0, 0, 0, 0);
    trackEndAll(1);
    stageDraw2();
    EXPECT_EQ(frames, 3);
}

TEST_F(Frames, FastForwardCommitsWithoutDrawing)
{
    make(2, 10, 10);
    jump = true;
    stageDraw();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(spriteSlot(2)->pending, 0);
    jump = false;
    spriteSetAlpha(2, 1);
    // stageDraw3 commits the new alpha but draws no frame even outside jump mode.
    stageDraw3();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(spriteDisplayed(2)->alpha, 1);
    stageDraw();
    EXPECT_EQ(frames, 1);
}

TEST_F(Frames, TickRespectsBackgroundPause)
{
    shown(1);
    trackAdd(1, PropX, 500, 100, 0, 0x100);
    g_stageHooks.paused = [] { return true; };
    advance(100);
    EXPECT_FLOAT_EQ(spriteDisplayed(1)->x, 400);
    // A zero-length advance lands on 500, so the 100 ms spent paused still count toward the track.
    g_stageHooks.paused = [] { return false; };
    advance(0);
    EXPECT_FLOAT_EQ(spriteDisplayed(1)->x, 500);
}
