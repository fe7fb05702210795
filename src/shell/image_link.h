#pragma once
// Hands the player's settings and the display's scale to the image module, which reads only
// its own g_imageSettings.

#include <cstdint>

// Fills g_imageSettings and g_imageUseSimd from g_settings: the cache limit (CacheMaxSize, or
// once the main window exists and CacheAutoSize is on, the limit chosen from the memory that
// was free when the window was created), LookaHead, Thread and SSE2; and the stage scale once
// the display is set up. Called after loadSetting, at window creation and after the display
// set-up. The settings themselves are left as the player chose them, so an automatic limit is
// never written back into setting.dat.
void imageLinkSettings();

// At main window creation: remembers availableBytes (free physical memory now) for
// CacheAutoSize and fills g_imageSettings.
void imageLinkWindowCreated(uint64_t availableBytes);

// Forgets the remembered memory figure (the window is gone) and fills g_imageSettings again.
void imageLinkReset();
