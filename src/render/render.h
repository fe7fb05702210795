#pragma once
// The renderer: device set-up, frames (renderFrame), presentation of the stage into the window
// with the output filters, frame pacing, readback and screenshots. The records the other
// modules fill are in render/draw_list.h.

#include "render/draw_list.h"

#include <cstdint>
#include <string>
#include <vector>

// Settings the device is created with (the system settings of the same names).
struct RenderConfig {
    int stageWidth = 1280;
    int stageHeight = 720;
    int colorMode = 0;       // 0: 32-bit colour, 1: 16-bit (textures keep 4 bits per channel)
    bool pixelShader = true; // PixelShader: 0 turns filters 3-7 off
    int textureMax = -1;     // TextureMax
    bool texturePow2 = false;
    bool textureSquare = false;
    bool mipMap = true;
    int interpolation = 2; // output filter 0-7
    int vsyncWait = 2;     // bit 0: wait for retrace on present; bit 1: frame-slot wait
    int limitFps = 0;      // 0: pace by the monitor's refresh rate
};

// Output filter names, as menus and messages show them (0-7).
const char *renderFilterName(int filter);

// Creates the GL resources (the window and its context must exist). On failure `error` holds
// the step and reason and nothing is left half made. Filters the device cannot run fall back
// to BiLinear with the filter fallback message, which is handed to the reporter.
bool renderInit(const RenderConfig &config, std::string &error);
// Releases everything (calling DeviceLost of the plug-ins first).
void renderShutdown();
bool renderReady();
// Counts renderInit calls: texture handles kept by a module are stale once it changed.
uint32_t renderGeneration();
const RenderConfig &renderConfig();

// Stage size W x H in pixels.
int renderStageWidth();
int renderStageHeight();
// Changes the stage size: the stage targets are made again (plug-ins see DeviceLost and
// DeviceReset around it); the stage picture starts opaque black.
bool renderResizeStage(int width, int height);

// Where renderer errors go (ReportError once the shell installs it). Texts are Shift_JIS bytes,
// as every report of the system; without a reporter they go to standard error unchanged.
using RenderReporter = void (*)(const std::string &message);
void renderSetReporter(RenderReporter reporter);
void renderReport(const std::string &message);

// Plug-in notifications around re-creation of device resources.
using DeviceNotify = void (*)();
void renderSetDeviceNotify(DeviceNotify lost, DeviceNotify reset);

// ---- presentation (how the stage reaches the window) ----

struct RenderRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The display state the presentation is chosen from.
struct PresentationInput {
    int filter = 2; // Interpolation 0-7
    bool fullScreen = false;
    int fullMode = 3; // 0-4
    int clientWidth = 0, clientHeight = 0;
    int offsetX = 0, offsetY = 0; // windowed: where the client picture starts in the window
                                  // (a maximised window larger than the kept aspect)
    RenderRect dest[5];           // destination rectangles of full-screen modes 1-4 (client coords)
};

enum class Presenter : uint8_t { Direct, Plain, Shader };

// What the set-up chose.
struct PresentationPlan {
    Presenter presenter = Presenter::Direct;
    int filter = 0;            // the filter whose kernel scales the stage (Shader presenter)
    bool pointSampling = true; // Plain presenter: point (true) or linear sampling
    RenderRect picture;        // where the stage appears in the client area
};

// The choice of the presentation table: stage target, presenter, quad and present rectangles,
// reduced to where the stage appears and how it is scaled. `fixedFilter` is the fixed-function
// filter value in force (0 none, 1 point, 2 linear), updated as a filter change does.
PresentationPlan renderChoosePresentation(const PresentationInput &in, int stageWidth,
                                          int stageHeight, int &fixedFilter);

// Recomputes the presentation (called by the display layer whenever the client size, the
// filter, the full-screen state or mode changes).
void renderSetPresentation(const PresentationInput &in);
const PresentationPlan &renderPresentation();
// Changes the output filter (no-op when equal), then the display layer re-runs the set-up.
void renderSetFilter(int filter);

// Background outside the picture in full-screen modes 2 and 3: a tiled picture, or black when
// pixels is null.
bool renderSetWallpaper(const uint8_t *bgra, int width, int height, int strideBytes);
void renderSetWallpaperShown(bool shown);

// An overlay drawn over the presented picture in window pixels (the in-window menu); it is not
// part of the stage and never appears in screenshots.
using OverlayBuilder = void (*)(DrawList &out, int windowWidth, int windowHeight);
void renderSetOverlayBuilder(OverlayBuilder builder);

// ---- frames ----

// A stage drawer for a transition mode (1-4): draws the stage target from the two pictures.
using StageDrawer = bool (*)(int a, int b, int c);
void renderSetStageDrawer(int mode, StageDrawer drawer);
// Motion blur replaces the plain stage drawer: each frame is blended over the previous one
// with alpha = strength.
void renderSetMotionBlur(bool on, int strength);

// Draws and presents one frame: tick, the stage drawer of `mode` into the stage target, the
// presenter, frame pacing, present. Returns whether a frame was presented.
bool renderFrame(int mode, int a, int b, int c);
// True while renderFrame runs (a report raised from inside a frame must not draw another).
bool renderDrawing();
// Waits until the device has finished every drawing command given so far.
void renderFinish();
// Frames presented since renderInit.
uint32_t renderFrameCount();

// Frame pacing: n frames per d milliseconds (LimitFPS, or the refresh rate via
// renderSetRefreshRate). VSyncWait bits as in RenderConfig.
void renderSetLimitFps(int limitFps);
void renderSetRefreshRate(int hz);
void renderSetVSyncWait(int vsyncWait);
void renderFrameRate(uint32_t &frames, uint32_t &milliseconds);

// Multisampling level (0 = off); false when no level from n down to 1 is supported.
bool renderSetMultiSample(int level);
int renderGetMultiSample();

// ---- readback and screenshots ----

// Copies the stage target (the last composed picture, message windows included) into a
// width x height buffer of 32-bit B,G,R,X pixels (X = 255), rows top to bottom. The size must
// be the stage size. Reports and returns false on failure.
bool getRenderImage(uint8_t *pixels, int width, int height);
// Reads any target (kTargetStage, kTargetSecond, a render target) as B,G,R,A rows.
bool renderReadTarget(TextureId target, std::vector<uint8_t> &bgra, int &width, int &height);
// Reads the window's picture as last presented (headless: the off-screen back buffer; with a
// real window: the default framebuffer before the next frame), B,G,R,A rows top to bottom.
bool renderReadWindow(std::vector<uint8_t> &bgra, int &width, int &height);

// Writes B,G,R,A pixels as an 8-bit RGB (or RGBA with `alpha`) PNG. False with `error` set.
bool renderWritePng(const std::string &path, const uint8_t *bgra, int width, int height,
                    int strideBytes, bool alpha, std::string &error);
// The --screenshot file: the stage as the last presented frame showed it, at stage size.
bool renderWriteStagePng(const std::string &path, std::string &error);

// The held ScreenShotImage: 24-bit picture (alpha bytes 255) or empty.
struct ScreenShotImage {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra; // width * height * 4
};
// Rebuilds the picture from the sprites when no frame can be read (fast-forwarding, readback
// failure): fills a w x h B,G,R,A picture; the stage module installs it.
using ScreenShotFallback = bool (*)(int width, int height, std::vector<uint8_t> &bgra);
void renderSetScreenShotFallback(ScreenShotFallback fallback);
// setScreenShot: captures the current picture at width x height (crop: the top 16:9 part of
// the stage); fastForward skips the readback. Logical size (Lw x Lh) sizes the fallback.
void renderCaptureScreenShot(int width, int height, bool crop, bool fastForward, int logicalWidth,
                             int logicalHeight);
const ScreenShotImage &renderScreenShot();
void renderClearScreenShot();
// Area-averaging resize of B,G,R,A pixels (every source pixel contributes by its covered area).
void renderResizeArea(const uint8_t *src, int srcW, int srcH, uint8_t *dst, int dstW, int dstH);
