// The other subsystems' share of arriving at a fast-forward target.

#include "message/message_window.h"
#include "runtime/control.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"

void readingModesOff()
{
    readingJumpStarts();
}

void arrivalEndReadingModes()
{
    readingJumpEnds();
}

void arrivalShowStage()
{
    commitAllSprites();
    if (g_stageHooks.drawFrame)
        g_stageHooks.drawFrame();
}

void arrivalRestartEndlessSounds()
{
    // Channels 1-9 playing endlessly are restarted with a fade-in by the sound module; there
    // are no sound channels yet.
}

void arrivalHideMessageWindow()
{
    g_messageWindow.visible = 0;
}
