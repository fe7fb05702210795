// The other subsystems' share of arriving at a fast-forward target.

#include "runtime/control.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"

void readingModesOff()
{
    // Auto and skip modes are the message window's; it has none yet.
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
    // The message window is hidden by the message module; there is no window yet.
}
