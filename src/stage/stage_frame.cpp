/*
 * Drives the stage frame by frame and command by command. stageTickAt advances shakes and the
 * camera, then movies, then tracks. stageCommit moves staged sprite state and the camera into view
 * and then calls the committed hook. The draw commands pair that commit with a frame drawn through
 * the drawFrame hook. s_redrawRequested links fresh to draw2: fresh sets it, and draw2 clears it
 * after drawing.
 */
#include "stage/stage_frame.h"

#include "platform/platform.h"
#include "stage/buttons.h"
#include "stage/camera.h"
#include "stage/sprite.h"
#include "stage/sprite_movie.h"
#include "stage/stage_env.h"
#include "stage/text_sprite.h"
#include "stage/track.h"

namespace {

bool s_redrawRequested;

void drawOneFrame()
{
    // While fast-forwarding no frame is drawn, though the caller's commit has already happened.
    if (!stageFastForwarding())
        g_stageHooks.drawFrame();
}

} // namespace

void stageInit()
{
    spriteInit();
    buttonsInit();
    cameraReset();
    textSpriteReset();
    s_redrawRequested = false;
}

// Unlike stageDraw, this draws even while fast-forwarding. It commits the sprites but not the
// camera, and it does not call the committed hook.
void stageCommitAndDraw()
{
    commitAllSprites();
    if (g_stageHooks.drawFrame)
        g_stageHooks.drawFrame();
}

void stageReset()
{
    stageShutdown();
    stageInit();
}

void stageShutdown()
{
    buttonsShutdown();
    moviesReset();
    tracksReset();
    spriteShutdown();
    cameraReset();
}

void stageTickAt(uint32_t now)
{
    // A background pause freezes everything: no shake, movie or track advances.
    if (g_stageHooks.paused())
        return;
    // All three advance against the same now, so the shakes, movies and tracks of one frame agree.
    shakesAndCameraTick(now);
    moviesTick(now);
    tracksTick(now);
}

void stageTick() { stageTickAt(g_platform.ticks()); }

void stageCommit()
{
    commitAllSprites();
    cameraCommit();
    if (g_stageHooks.committed)
        g_stageHooks.committed();
}

bool stageAnimating()
{
    return s_redrawRequested || moviesAnimating() || shakesAnimating() || cameraAnimating() ||
           tracksAnyRunning() || g_stageHooks.othersAnimating();
}

void stageDraw()
{
    stageCommit();
    drawOneFrame();
}

void stageDraw2()
{
    if (!stageAnimating()) {
        // No frame to present: the system's events are gathered here instead, so a loop that
        // only calls draw2 keeps the window responsive.
        if (g_platform.gatherEvents)
            g_platform.gatherEvents();
        g_platform.sleep(1);
        return;
    }
    stageCommit();
    drawOneFrame();
    // Cleared only after a frame has been drawn, so one fresh makes the next draw2 draw once.
    s_redrawRequested = false;
}

void stageDraw3() { stageCommit(); }

void stageRequestRedraw() { s_redrawRequested = true; }

void stageSetMotionBlur(bool on, int strength)
{
    g_motionBlur.on = on;
    g_motionBlur.strength = strength & 255;
    if (g_stageHooks.motionBlur)
        g_stageHooks.motionBlur(on, g_motionBlur.strength);
}

int stageAnimatingBits(int first, int last)
{
    int bits = tracksBitsInRange(first, last);
    // The movie bit is set when any sprite in range has a movie. A first below 0 starts the scan
    // at 0, and the scan stops before kSpriteCount.
    for (int n = first < 0 ? 0 : first; n <= last && n < kSpriteCount; ++n)
        if (movieOf(n))
            bits |= 1;
    return bits;
}
