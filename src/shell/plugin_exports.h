#pragma once
// What the executable exports for plug-ins beyond the helpers of the other modules: the
// rendering device, the stage size, the cursor and key state. Every name here has C linkage,
// so a plug-in declares it itself (or includes this header) and the dynamic linker binds it
// when loadLibrary loads the plug-in. All of them are for the main thread.

#include <cstdint>

// The rendering device as plug-ins see it. The renderer is OpenGL 3.3 core; a plug-in that
// draws with GL itself gets the context's functions through glProcAddress and must leave the
// context's bindings as it found them. Sprites are reached by number: spriteTexture hands out
// the texture of one tile of a sprite's picture, which writeTexture2 / writeTexture3 fill.
struct PluginRenderDevice {
    uint32_t size; // sizeof(PluginRenderDevice): later versions only append
    void *(*glProcAddress)(const char *name);
    void *glContext;
    // The texture of tile `tile` (0 = the top-left tile) of sprite n's picture as the next
    // frame shows it (the staged picture while the sprite is new), with the texture's size and
    // the picture's size in pixels. False for a number outside 0-999, a sprite without a
    // picture or a tile it does not have.
    bool (*spriteTexture)(int sprite, int tile, uint32_t *texture, int *textureWidth,
                          int *textureHeight, int *imageWidth, int *imageHeight);
    // The textures of sprites change only when the sprite is drawn again: this asks for the
    // next frame to be drawn even when nothing animates.
    void (*requestRedraw)();
};

extern "C" {
// *api: the GL function lookup (void *(*)(const char *)), *device: the PluginRenderDevice.
// Both null before `screen` has created the renderer. Either pointer may be null.
void getDirect3D9(void **api, void **device);
// The stage size in pixels (the stage resolution, not the script's coordinates): W, and
// Lh x W / Lw.
int getScreenWidth();
int getScreenHeight();
// -128 while the key (a virtual-key code, & 255) is held down, else 0.
int getPushKey(int vk);
// Converts window client coordinates to script coordinates, in place (the conversion the
// event waits apply to the cursor).
void getCursorPos(int *x, int *y);
// Converts script coordinates to window client coordinates, in place.
void getDisplayPos(int *x, int *y);
// Moves the cursor as the setCursorPos command does (only while CursorMove is on): to script
// coordinates when convert is non-zero, else to window client coordinates; at once for speed
// 0, else over speed x distance / 8 ms.
void setCursorPos(int x, int y, int speed, int convert);
}
