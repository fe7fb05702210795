// One frame: the tick, the stage drawer (plain, motion blur or a transition's), the presenter
// chosen for the display state, frame pacing and present. Also the choice of presentation.

#include "platform/platform.h"
#include "render/gl_backend.h"
#include "render/render.h"
#include "render/render_internal.h"

#include <numeric>

namespace {

StageBuilder s_stageBuilder = nullptr;
MessageLayerBuilder s_messageBuilder = nullptr;
FrameTick s_tick = nullptr;
OverlayBuilder s_overlayBuilder = nullptr;
// Indexed by frame mode: slots 1 to 4 hold the drawers set by renderSetStageDrawer, and slot 0 is
// never set.
StageDrawer s_drawers[5] = {};
bool s_motionBlur = false;
int s_blurStrength = 255;

StageFrame s_frame;
DrawList s_layers;
DrawList s_overlay;
DrawList s_blur;

PresentationInput s_input;
PresentationPlan s_plan;
// The most recent of filters 0, 1 and 2 that was applied; shader filters leave it unchanged. It
// decides point sampling in the plan.
int s_fixedFilter = 0;
bool s_wallpaperShown = false;

RenderStats s_stats, s_lastStats;
uint32_t s_frames = 0;

// Frame pacing: n frames per d milliseconds, error accumulator, previous frame time.
uint32_t s_rateN = 3, s_rateD = 50;
// The error is carried in the same scaled units as elapsed * n: milliseconds times frames.
// s_paceLast is the tick of the last paced frame.
uint32_t s_paceError = 0, s_paceLast = 0;
// Bit 0 of s_vsyncWait sets the swap interval, and bit 1 enables paceFrame.
int s_limitFps = 0, s_refreshRate = 60, s_vsyncWait = 2;

void reduceRate(uint32_t frames, uint32_t ms)
{
    // Reducing the fraction keeps the products in paceFrame small. 60 frames per 1000 ms becomes 3
    // per 50, and 75 becomes 3 per 40.
    uint32_t g = std::gcd(frames, ms);
    s_rateN = frames / g;
    s_rateD = ms / g;
}

void updateRate()
{
    // A frame limit takes precedence over the monitor rate.
    if (s_limitFps > 0)
        reduceRate(static_cast<uint32_t>(s_limitFps), 1000);
    else
        reduceRate(static_cast<uint32_t>(s_refreshRate > 0 ? s_refreshRate : 60), 1000);
}

// The frame-slot wait of software synchronisation. The raster position is not known here, so
// the frame is presented when its slot is over: a plain frame limiter at n frames per d ms.
void paceFrame()
{
    uint32_t n = s_rateN, d = s_rateD;
    // A carried error larger than one slot would let the next frames go out at once to catch up,
    // so that backlog is dropped.
    if (s_paceError > d)
        s_paceError = 0;
    auto elapsed = [&]() { return g_platform.ticks() - s_paceLast; };
    // Waits until elapsed * n plus the carried error reaches d. With n 3 and d 50, a frame takes
    // about 50/3 ms, less the overshoot carried from before.
    while (elapsed() * n + s_paceError < d)
        g_platform.sleep(1);
    uint32_t now = g_platform.ticks();
    // Adds this frame's overshoot: 17 ms gives 17 * 3 - 50 = 1. With a carried error of 5, the
    // loop exits at 15 ms and the error becomes 5 + 45 - 50 = 0. The exit condition keeps the
    // total at zero or more.
    s_paceError += (now - s_paceLast) * n - d;
    s_paceLast = now;
}

void applyFixedFilter(int filter)
{
    // Only filters 0, 1 and 2 change the fixed filter; the shader filters keep the one set before.
    if (filter == 0)
        s_fixedFilter = 0;
    else if (filter == 1)
        s_fixedFilter = 1;
    else if (filter == 2)
        s_fixedFilter = 2;
}

bool drawPlainStage()
{
    glbStageSamplesBegin(s_stats);
    bool ok = renderDrawStage(kTargetStage, false);
    glbStageSamplesResolve();
    return ok;
}

// Each frame is composed into the second picture and laid over the stage with alpha =
// strength, so the stage keeps a trail of the earlier frames.
bool drawMotionBlur()
{
    if (!renderDrawStage(kTargetSecond, false)) {
        renderReport("SetRenderTarget MotionBlur 1 D3DERR_INVALIDCALL");
        return false;
    }
    int w = renderStageWidth(), h = renderStageHeight();
    // The stage target is not cleared, so the new frame is laid over the picture the stage already
    // holds.
    s_blur.reset(kTargetStage, false);
    DrawItem &item = s_blur.add(1);
    // One tile covers the stage in pixels and is sampled from the second target with point
    // filtering.
    renderPixelMatrix(w, h, item.m);
    item.alpha = static_cast<uint8_t>(s_blurStrength);
    item.blendMode = 1;
    item.filter = DrawFilter::Point;
    DrawTile &tile = s_blur.tiles[item.firstTile];
    tile.texture = kTargetSecond;
    tile.right = static_cast<float>(w);
    tile.bottom = static_cast<float>(h);
    if (!glbDrawList(s_blur, s_stats)) {
        renderReport("SetRenderTarget MotionBlur 2 D3DERR_INVALIDCALL");
        return false;
    }
    return true;
}

} // namespace

void renderPresentationInit()
{
    const RenderConfig &config = renderConfig();
    s_fixedFilter = 0;
    // The reset comes first, so a shader filter in the configuration leaves the fixed filter at 0.
    applyFixedFilter(config.interpolation);
    s_input = PresentationInput{};
    s_input.filter = config.interpolation;
    int w = config.stageWidth, h = config.stageHeight;
    // Without a client-size query, or when it gives a non-positive size, the stage size is used as
    // the client size.
    if (g_platform.windowGetClientSize)
        g_platform.windowGetClientSize(w, h);
    s_input.clientWidth = w > 0 ? w : config.stageWidth;
    s_input.clientHeight = h > 0 ? h : config.stageHeight;
    s_plan =
        renderChoosePresentation(s_input, config.stageWidth, config.stageHeight, s_fixedFilter);
    s_limitFps = config.limitFps;
    s_vsyncWait = config.vsyncWait;
    s_refreshRate = g_platform.monitorRefreshRate ? g_platform.monitorRefreshRate() : 60;
    updateRate();
    if (g_platform.glSetSwapInterval)
        g_platform.glSetSwapInterval(s_vsyncWait & 1);
    s_paceError = 0;
    // Pacing starts from the current tick with no carried error.
    s_paceLast = g_platform.ticks ? g_platform.ticks() : 0;
    s_frames = 0;
    s_stats = s_lastStats = RenderStats{};
}

void renderSetStageBuilder(StageBuilder builder) { s_stageBuilder = builder; }
void renderSetMessageLayerBuilder(MessageLayerBuilder builder) { s_messageBuilder = builder; }
void renderSetFrameTick(FrameTick tick) { s_tick = tick; }
void renderSetOverlayBuilder(OverlayBuilder builder) { s_overlayBuilder = builder; }

void renderSetStageDrawer(int mode, StageDrawer drawer)
{
    // Modes outside 1..4 are ignored. A null drawer sends that mode back to the plain stage or
    // motion blur.
    if (mode >= 1 && mode <= 4)
        s_drawers[mode] = drawer;
}

void renderSetMotionBlur(bool on, int strength)
{
    s_motionBlur = on;
    // Only the low 8 bits are kept, so 300 becomes 44.
    s_blurStrength = strength & 255;
}

PresentationPlan renderChoosePresentation(const PresentationInput &in, int stageWidth,
                                          int stageHeight, int &fixedFilter)
{
    (void)stageHeight;
    PresentationPlan plan;
    RenderRect client{in.fullScreen ? 0 : in.offsetX, in.fullScreen ? 0 : in.offsetY,
                      in.clientWidth, in.clientHeight};
    // A fullMode outside 0..4 is treated as 1.
    int k = in.fullMode >= 0 && in.fullMode <= 4 ? in.fullMode : 1;
    // Filters 3 and up take the shader presenter with that filter; filters 1 and 2 take the plain
    // one.
    auto filtersOwn = [&]() {
        if (in.filter >= 3) {
            plan.presenter = Presenter::Shader;
            plan.filter = in.filter;
        } else {
            plan.presenter = Presenter::Plain;
        }
    };
    // Filter 0 is always direct. Only full screen with modes 2 to 4 uses that mode's destination
    // rectangle.
    if (in.filter == 0) {
        plan.presenter = Presenter::Direct;
        plan.picture = !in.fullScreen || k <= 1 ? client : in.dest[k];
    } else if (!in.fullScreen) {
        plan.picture = client;
        // A window whose client width equals the stage width is presented plainly, whatever the
        // filter.
        if (in.clientWidth == stageWidth)
            plan.presenter = Presenter::Plain;
        else
            filtersOwn();
    } else if (k == 0) {
        // Full-screen mode 0 is direct, at the client size with the offset dropped.
        plan.presenter = Presenter::Direct;
        plan.picture = client;
    } else {
        plan.picture = in.dest[k];
        // Mode 2 always takes the plain presenter; modes 1, 3 and 4 follow the filter. Example:
        // full screen, mode 3 and filter 6 give the shader presenter with filter 6 into dest[3].
        if (k == 2)
            plan.presenter = Presenter::Plain;
        else
            filtersOwn();
    }
    if (in.filter == 1 || in.filter == 2 || in.filter == 0)
        fixedFilter = in.filter;
    // Point sampling is on unless the fixed filter is 2.
    plan.pointSampling = fixedFilter != 2;
    return plan;
}

void renderSetPresentation(const PresentationInput &in)
{
    s_input = in;
    s_plan = renderChoosePresentation(in, renderStageWidth(), renderStageHeight(), s_fixedFilter);
}

const PresentationPlan &renderPresentation() { return s_plan; }

void renderSetFilter(int filter)
{
    // Re-selecting the current filter is refused. So is a shader filter when set-up found no
    // shader path.
    if (filter < 0 || filter > 7 || filter == s_input.filter)
        return;
    if (filter >= 3 && !renderCaps().shaders)
        return;
    s_input.filter = filter;
    applyFixedFilter(filter);
    renderConfigSetFilter(filter);
    s_plan =
        renderChoosePresentation(s_input, renderStageWidth(), renderStageHeight(), s_fixedFilter);
}

bool renderSetWallpaper(const uint8_t *bgra, int width, int height, int strideBytes)
{
    return glbReady() && glbSetWallpaper(bgra, width, height, strideBytes);
}

void renderSetWallpaperShown(bool shown) { s_wallpaperShown = shown; }

bool renderSubmit(const DrawList &list)
{
    if (!renderReady())
        return false;
    // Worker uploads are flushed first, so textures they fill are current when the list draws.
    renderFlushUploads();
    return glbDrawList(list, s_stats);
}

bool renderDrawStage(TextureId target, bool afterPicture)
{
    if (!renderReady())
        return false;
    renderFlushUploads();
    s_frame.groupCount = 0;
    s_frame.back.reset(target, false);
    s_frame.front.reset(target, false);
    s_frame.messageLayers = false;
    s_frame.messageOffsetX = s_frame.messageOffsetY = 0;
    if (s_stageBuilder)
        s_stageBuilder(s_frame, afterPicture);
    bool ok = true;
    // Groups draw first, each into its own target, so back and front can sample them. A failing
    // group is reported but does not change the result.
    for (uint32_t i = 0; i < s_frame.groupCount && i < s_frame.groups.size(); ++i)
        if (!glbDrawList(s_frame.groups[i], s_stats))
            renderReport("RenderTextureA " + std::to_string(s_frame.groups[i].target) +
                         " Not Found");
    // Target and clear flag are set again after the builder runs, so back and front always draw
    // into the requested target without clearing.
    s_frame.back.target = target;
    s_frame.back.clear = false;
    // The draw is the left operand, so it still runs after an earlier failure.
    ok = glbDrawList(s_frame.back, s_stats) && ok;
    // Message layers go between back and front, at the offset the builder set.
    if (s_frame.messageLayers && s_messageBuilder) {
        s_layers.reset(target, false);
        s_messageBuilder(s_layers, s_frame.messageOffsetX, s_frame.messageOffsetY);
        ok = glbDrawList(s_layers, s_stats) && ok;
    }
    s_frame.front.target = target;
    s_frame.front.clear = false;
    ok = glbDrawList(s_frame.front, s_stats) && ok;
    return ok;
}

static int s_frameDepth = 0;

bool renderDrawing() { return s_frameDepth > 0; }

bool renderFrame(int mode, int a, int b, int c)
{
    if (!renderReady())
        return false;
    s_stats = RenderStats{};
    renderFlushUploads();
    glbFrameBegin();
    ++s_frameDepth;
    // The guard ends the backend frame and lowers the depth on every return, including after a
    // failed present.
    struct FrameEnd {
        ~FrameEnd()
        {
            glbFrameEnd();
            --s_frameDepth;
        }
    } frameEnd;
    if (s_tick)
        s_tick();
    bool drawn;
    // A drawer set for modes 1..4 receives a, b and c. Otherwise mode 0 with motion blur on blurs.
    // Anything else, including a mode with no drawer, draws the plain stage.
    if (mode >= 1 && mode <= 4 && s_drawers[mode])
        drawn = s_drawers[mode](a, b, c);
    else if (s_motionBlur && mode == 0)
        drawn = drawMotionBlur();
    else
        drawn = drawPlainStage();
    // A failed stage draw is reported, but the frame is still presented.
    if (!drawn)
        renderReport("SetRenderTarget g_pBackSurface D3DERR_INVALIDCALL");

    GlbPresent present;
    g_platform.glDrawableSize(present.windowWidth, present.windowHeight);
    present.offscreen = g_platform.glOffscreen();
    present.plan = s_plan;
    present.quadWidth = s_plan.picture.w;
    // The wallpaper shows only in full screen with mode 2 or 3, and only after it has been marked
    // shown.
    present.wallpaper =
        s_wallpaperShown && s_input.fullScreen && (s_input.fullMode == 2 || s_input.fullMode == 3);
    DrawList *overlay = nullptr;
    // The overlay is built for the drawable's size, not the stage's, and has no texture target.
    if (s_overlayBuilder) {
        s_overlay.reset(kNoTexture, false);
        s_overlayBuilder(s_overlay, present.windowWidth, present.windowHeight);
        overlay = &s_overlay;
    }
    // A failed present skips pacing and swap and does not count the frame, but its statistics are
    // still kept.
    if (!glbPresent(present, overlay, s_stats)) {
        renderReport("SetRenderTarget g_pBackBuffer D3DERR_INVALIDCALL");
        s_lastStats = s_stats;
        return false;
    }
    // A stepped clock is itself the frame pacing: every frame costs exactly its step. Without
    // a display (headless) there is no retrace to wait for: only a frame limit the game set
    // (LimitFPS) paces the frames.
    if ((s_vsyncWait & 2) && g_platformConfig.clockStepMs == 0 &&
        (!present.offscreen || s_limitFps > 0))
        paceFrame();
    g_platform.glSwap();
    ++s_frames;
    s_lastStats = s_stats;
    return true;
}

uint32_t renderFrameCount() { return s_frames; }

void renderFinish() { glbFinish(); }

const RenderStats &renderLastStats() { return s_lastStats; }
void renderResetStats() { s_stats = s_lastStats = RenderStats{}; }

void renderSetLimitFps(int limitFps)
{
    // Zero or less removes the limit, and pacing falls back to the monitor rate. A limit of 30
    // gives 3 frames per 100 ms.
    s_limitFps = limitFps > 0 ? limitFps : 0;
    updateRate();
}

void renderSetRefreshRate(int hz)
{
    // A monitor that reports no rate is paced as a 60 Hz one.
    s_refreshRate = hz > 0 ? hz : 60;
    updateRate();
}

void renderSetVSyncWait(int vsyncWait)
{
    s_vsyncWait = vsyncWait;
    // Before set-up only the value is kept, and renderPresentationInit later sets it from the
    // configuration.
    if (renderReady() && g_platform.glSetSwapInterval)
        g_platform.glSetSwapInterval(vsyncWait & 1);
}

void renderFrameRate(uint32_t &frames, uint32_t &milliseconds)
{
    // The reduced pair: a 60 Hz monitor reads as 3 frames per 50 ms.
    frames = s_rateN;
    milliseconds = s_rateD;
}
