/*
 * Exercises the camera and shakes through the stage fixture, driving time with advance. Immediate
 * camera sets stay staged until a draw. Timed sets interpolate from the previous target, after an
 * optional delay. Screen and sprite shakes follow a fixed curve per period and stop after their
 * count of periods, while a count of 0 runs on. In fast-forward mode, camera targets are applied
 * at once and only endless shakes start. Camera moves mark ordinary sprites' transforms dirty,
 * while a screen shake can move only the message windows.
 */
#include "stage/stage_messages.h"
#include "stage_fixture.h"

using Camera = StageTest;

TEST_F(Camera, ImmediateSetWaitsForCommitTimedSetMovesAtOnce)
{
    shown(1);
    // A duration of 0 is an immediate set. It marks sprite 1 as having pending properties, and the
    // displayed value changes only when stageDraw runs, not when time passes.
    cameraSet(CamX, 50, -1, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 0);
    EXPECT_TRUE(spriteSlot(1)->pending & PendingProps);
    advance(16);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 0);
    stageDraw();
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 50);
    EXPECT_FLOAT_EQ(cameraStaged(CamX), 50);

    // Over 500 ms from 0 to 100, 250 ms gives 50. The staged value follows the displayed value
    // while the move runs.
    cameraSet(CamY, 100, -1, 0, 500, 0, 0);
    EXPECT_TRUE(cameraAnimating());
    advance(250);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamY), 50);
    EXPECT_FLOAT_EQ(cameraStaged(CamY), 50);
    advance(250);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamY), 100);
    EXPECT_FALSE(cameraAnimating());
}

TEST_F(Camera, NewAnimationStartsFromThePreviousTarget)
{
    cameraSet(CamX, 100, -1, 0, 1000, 0, 0);
    advance(500);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 50);
    // The new move starts from the old target of 100, not from the displayed 50. Halfway through
    // its 1000 ms it reaches 150.
    cameraSet(CamX, 200, -1, 0, 1000, 0, 0);
    advance(0);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 100);
    advance(500);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 150);
    // A delayed move holds its start value until it begins.
    cameraSet(CamW, 200, CamH, 50, 100, 0, 300);
    advance(200);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamW), 100);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamH), 100);
    advance(150);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamW), 150);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamH), 75);
}

TEST_F(Camera, FastForwardSetsTargetsAtOnce)
{
    jump = true;
    cameraSet(CamX, 30, CamY, 40, 1000, 3, 0);
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 30);
    EXPECT_FLOAT_EQ(cameraStaged(CamY), 40);
    EXPECT_FALSE(cameraAnimating());
}

TEST_F(Camera, BumpShakeRisesAndFalls)
{
    shakeStartScreen(0, 1, 10, 100, 1, 0, 0, 0);
    ASSERT_TRUE(shakeScreenRunning());
    // With amplitude 10 and a 100 ms period, the offset is 5 at 25 ms, 10 at 50, 5 at 75 and 0 at
    // 100.
    const float want[][2] = {{25, 5}, {25, 10}, {25, 5}, {25, 0}};
    for (const auto &step : want) {
        advance(static_cast<uint32_t>(step[0]));
        EXPECT_FLOAT_EQ(g_screenShake.x.offset, step[1]);
    }
    EXPECT_FALSE(shakeScreenRunning()); // count 1: one period only
}

TEST_F(Camera, SwingCountsPeriodsAndEndlessRunsOn)
{
    // On the y axis with amplitude 8 and a 40 ms period, the offset peaks at +8 a quarter period
    // in (10 ms) and at -8 three quarters in (30 ms). Three periods end at 120 ms, and the loop
    // advances to 150.
    shakeStartScreen(1, 1, 8, 40, 3, 0, 1, 0);
    advance(10);
    EXPECT_FLOAT_EQ(g_screenShake.y.offset, 8);
    advance(20);
    EXPECT_FLOAT_EQ(g_screenShake.y.offset, -8);
    for (int i = 0; i < 3 * 4; ++i)
        advance(10);
    EXPECT_FALSE(g_screenShake.y.running);
    EXPECT_FLOAT_EQ(g_screenShake.y.offset, 0);

    // A count of 0 is endless: it is still running after 1000 ms.
    shakeStartScreen(1, 1, 8, 40, 0, 0, 1, 0);
    for (int i = 0; i < 100; ++i)
        advance(10);
    EXPECT_TRUE(g_screenShake.y.running);
    // Period 9 stops it instead of starting another.
    shakeStartScreen(1, 1, 8, 9, 0, 0, 1, 0);
    EXPECT_FALSE(g_screenShake.y.running);
    EXPECT_FLOAT_EQ(g_screenShake.y.offset, 0);
}

TEST_F(Camera, LastSwingSettlesWithTheInOutCurve)
{
    // In the last period the fourth quarter uses the in-out form of the ease.
    shakeStartScreen(0, 1, 100, 40, 1, 2, 1, 0);
    // 35 ms is halfway through the last quarter of the 40 ms period, which runs from 30 to 40.
    // That is why the curve below is taken at t = 0.5.
    advance(35);
    // curve(-100, q - r = 5, q = 10, ease 12 = quad in-out) at t = 0.5 is -50.
    EXPECT_FLOAT_EQ(g_screenShake.x.offset, -50);
}

TEST_F(Camera, FastForwardStartsOnlyEndlessShakes)
{
    jump = true;
    // Only the endless shake with count 0 starts in fast-forward mode. The shake with count 2 is
    // dropped.
    shakeStartScreen(0, 1, 10, 100, 0, 0, 0, 0);
    shakeStartScreen(1, 1, 10, 100, 2, 0, 0, 0);
    EXPECT_TRUE(g_screenShake.x.running);
    EXPECT_FALSE(g_screenShake.y.running);
}

TEST_F(Camera, SpriteShakesNeedAPictureAndMarkTheSprite)
{
    shakeStartSprite(3, 0, 5, 100, 1, 0, 0, 0);
    // A shake on a sprite that is not shown is reported with the sprite number and starts nothing.
    EXPECT_EQ(lastReport(), std::string("3") + stagemsg::kNoImage);
    EXPECT_FALSE(shakesAnimating());
    shown(3);
    shakeStartSprite(3, 0, 5, 100, 1, 0, 0, 0);
    EXPECT_TRUE(shakesAnimating());
    // The flag is cleared so that only the shake's tick can set it again.
    spriteDisplayed(3)->transformDirty = 0;
    advance(25);
    EXPECT_EQ(spriteDisplayed(3)->transformDirty, 1);
    EXPECT_GT(spriteSlot(3)->shakeX.offset, 0);
    // Deleting the sprite and committing ends its shake.
    spriteDelete(3);
    stageCommit();
    EXPECT_FALSE(shakesAnimating());
}

TEST_F(Camera, ShakesAndCameraMarkOrdinarySprites)
{
    shown(1);
    make(2, 10, 10, 0, 1); // a message-window sprite
    stageCommit();
    spriteDisplayed(1)->transformDirty = 0;
    spriteDisplayed(2)->transformDirty = 0;
    // A camera move marks the ordinary sprite dirty but leaves the message-window sprite alone.
    cameraSet(CamX, 100, -1, 0, 100, 0, 0);
    advance(50);
    EXPECT_EQ(spriteDisplayed(1)->transformDirty, 1);
    EXPECT_EQ(spriteDisplayed(2)->transformDirty, 0);
    advance(100);
    spriteDisplayed(1)->transformDirty = 0;
    shakeStartScreen(0, 2, 10, 100, 1, 0, 0, 0); // moves the window only
    advance(10);
    EXPECT_EQ(spriteDisplayed(1)->transformDirty, 0);
    EXPECT_EQ(spriteDisplayed(2)->transformDirty, 1);
}
