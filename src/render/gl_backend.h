#pragma once
// Internal to src/render/: the operations of the one file that speaks GL (gl_backend.cpp).
// No GL type crosses this header.

#include "render/draw_list.h"
#include "render/render.h"

#include <cstdint>
#include <string>
#include <vector>

struct GlbLimits {
    int maxTextureSize = 0;
    int maxSamples = 0;
    std::string renderer; // GL_RENDERER / GL_VERSION text for the system report
};

// Compiles the programs and creates the buffers (the GL context must be current).
bool glbInit(bool color16, std::string &error);
void glbShutdown();
bool glbReady();
const GlbLimits &glbLimits();

// The three stage-sized fixed targets (the second and scratch pictures are made when first
// used). Creation clears them to opaque black.
bool glbCreateStageTargets(int width, int height, std::string &error);
void glbFreeStageTargets();

// Textures: handles come from the caller's counter space inside the backend.
TextureId glbCreateTexture(int width, int height, int levels, bool renderTarget,
                           std::string &error);
void glbFreeTexture(TextureId texture);
bool glbTextureSize(TextureId texture, int &width, int &height);
int glbTextureLevels(TextureId texture);
// Writes a w x h rectangle of B,G,R,A pixels (rows strideBytes apart; null = zeros) at (x, y)
// of a level.
bool glbWriteTexture(TextureId texture, int level, int x, int y, int w, int h,
                     const uint8_t *pixels, int strideBytes);
void glbBuildMipmaps(TextureId texture);

bool glbDrawList(const DrawList &list, RenderStats &stats);

// Multisampled composition of the stage: samples 0 frees the buffer; otherwise a buffer of the
// stage's size with exactly that many samples is made (false, and none, when the device cannot).
bool glbSetStageSamples(int samples);
void glbFreeStageSamples();
// Whether the device makes colour buffers with exactly this many samples.
bool glbStageSamplesSupported(int samples);
// Between these two, lists drawn into the stage go to the multisampled buffer, which the second
// resolves into the stage picture. Without a buffer both do nothing.
void glbStageSamplesBegin(RenderStats &stats);
void glbStageSamplesResolve();
bool glbCopyRect(TextureId from, int srcX, int srcY, TextureId to, int dstX, int dstY, int w,
                 int h);
bool glbReadTarget(TextureId target, int x, int y, int w, int h, uint8_t *bgra);

// Presentation into the window (or, headless, into an off-screen back buffer of the window's
// size): background, the stage scaled into plan.picture, the overlay list in window pixels.
struct GlbPresent {
    int windowWidth = 0, windowHeight = 0;
    bool offscreen = false; // headless back buffer instead of the default framebuffer
    PresentationPlan plan;
    bool wallpaper = false; // tile the wallpaper outside the picture
    int quadWidth = 0;      // quad rectangle width (BiLinearSharp's k)
};
// Headless (offscreen) without an overlay, the presentation is deferred until the window is
// read or the stage is changed outside a frame; true then means it is promised.
bool glbPresent(const GlbPresent &present, const DrawList *overlay, RenderStats &stats);
// Around a frame's composition and presentation: between them, writes to the stage belong to
// the frame and do not carry out the previous frame's deferred presentation.
void glbFrameBegin();
void glbFrameEnd();
// Carries out a deferred presentation before the stage changes outside a frame.
void glbStageWillChange();
bool glbReadWindow(std::vector<uint8_t> &bgra, int &width, int &height);
bool glbSetWallpaper(const uint8_t *bgra, int width, int height, int strideBytes);
void glbFinish();
