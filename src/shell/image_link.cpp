/*
 * Translates the player's settings into the image module's g_imageSettings and g_imageUseSimd.
 * imageLinkWindowCreated records the free memory measured at window creation and imageLinkReset
 * forgets it; both then refill through imageLinkSettings, so the automatic cache limit is used
 * only between those two calls.
 */
#include "shell/image_link.h"

#include "image/image_cache.h"
#include "image/image_settings.h"
#include "persist/settings.h"
#include "render/draw_list.h"
#include "shell/display.h"

namespace {

bool s_windowMeasured = false;
uint64_t s_availableBytes = 0;

} // namespace

void imageLinkSettings()
{
    // A zero or negative CacheMaxSize becomes 0 here.
    const uint64_t configured =
        g_settings.cacheMaxSize > 0 ? static_cast<uint64_t>(g_settings.cacheMaxSize) : 0;
    g_imageSettings.cacheAutoSize = g_settings.cacheAutoSize != 0;
    g_imageSettings.cacheMaxBytes = g_imageSettings.cacheAutoSize && s_windowMeasured
                                        ? imageCacheAutoLimit(s_availableBytes, configured)
                                        : configured;
    g_imageSettings.lookAhead = g_settings.lookaHead != 0;
    g_imageSettings.thread = g_settings.thread != 0;
    // Until the display is ready the stage scale is taken as 1.
    g_imageSettings.stageScale = g_display.ready ? g_display.stageScale : 1.0f;
    g_imageSettings.maxTextureSize = renderCaps().maxTextureWidth;
    g_imageUseSimd = g_settings.sse2 != 0;
}

void imageLinkWindowCreated(uint64_t availableBytes)
{
    s_windowMeasured = true;
    s_availableBytes = availableBytes;
    imageLinkSettings();
}

void imageLinkReset()
{
    s_windowMeasured = false;
    s_availableBytes = 0;
    imageLinkSettings();
}
