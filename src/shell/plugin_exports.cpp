// The exports of plug-in interface that belong to the shell: the device record, the stage
// size, keys and the cursor.

#include "shell/plugin_exports.h"

#include "persist/settings.h"
#include "platform/platform.h"
#include "render/render.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "stage/sprite.h"
#include "stage/stage_frame.h"

namespace {

// spriteInspected is asked only when spriteSlot(n) yields a slot. tile must be below both the
// sprite's tileCount and kMaxTiles, and a zero texture name counts as no texture. Each output
// pointer may be null and is then skipped.
bool spriteTexture(int n, int tile, uint32_t *texture, int *textureWidth, int *textureHeight,
                   int *imageWidth, int *imageHeight)
{
    const Sprite *s = spriteSlot(n) ? spriteInspected(n) : nullptr;
    if (!s || tile < 0 || tile >= s->tileCount || tile >= kMaxTiles || !s->tex.tile[tile])
        return false;
    if (texture)
        *texture = s->tex.tile[tile];
    if (textureWidth)
        *textureWidth = s->tiles[tile].textureWidth;
    if (textureHeight)
        *textureHeight = s->tiles[tile].textureHeight;
    if (imageWidth)
        *imageWidth = s->tex.imageWidth;
    if (imageHeight)
        *imageHeight = s->tex.imageHeight;
    return true;
}

// The fields are in declaration order. glContext starts null, and getDirect3D9 refreshes it on
// every call.
PluginRenderDevice s_device = {sizeof(PluginRenderDevice), platformGlProcAddress, nullptr,
                               spriteTexture, stageRequestRedraw};

} // namespace

void getDirect3D9(void **api, void **device)
{
    bool ready = renderReady();
    // The context is stored even when the renderer is not ready, but the device is handed out only
    // once it is.
    s_device.glContext = platformGlContext();
    if (api)
        *api = ready ? reinterpret_cast<void *>(platformGlProcAddress) : nullptr;
    if (device)
        *device = ready ? &s_device : nullptr;
}

int getScreenWidth() { return g_display.stageWidth; }

int getScreenHeight()
{
    int lw = g_display.logicalWidth;
    // Scales the logical height to the stage width. With a stage 1280 wide and a logical size of
    // 800x600, the result is 600 * 1280 / 800 = 960. It is 0 while the logical width is unset.
    return lw > 0 ? g_display.logicalHeight * g_display.stageWidth / lw : 0;
}

// Only the low byte of vk is used, so 0x141 reads key 0x41. Without a keyHeld function the key
// always reads as released (0).
int getPushKey(int vk) { return g_platform.keyHeld && g_platform.keyHeld(vk & 255) ? -128 : 0; }

void getCursorPos(int *x, int *y)
{
    // Both pointers are needed: if either is null, nothing is converted.
    if (!x || !y)
        return;
    displayClientToStage(*x, *y);
}

void getDisplayPos(int *x, int *y)
{
    if (!x || !y)
        return;
    displayStageToClient(*x, *y);
}

void setCursorPos(int x, int y, int speed, int convert)
{
    // Does nothing when the CursorMove setting is off or before the main window exists.
    if (g_settings.cursorMove && g_window.created)
        windowSetCursorPos(x, y, speed, convert != 0);
}
