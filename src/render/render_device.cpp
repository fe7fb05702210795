// Device set-up and teardown, the texture rules (limits, power-of-two, mipmaps), texture uploads
// (queued when they come from another thread), error reports and the plug-in notifications.

#include "render/gl_backend.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "render/render_messages.h"
#include "render/transition.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

bool s_ready = false;
RenderConfig s_config;
RenderCaps s_caps;
RenderReporter s_reporter = nullptr;
DeviceNotify s_lost = nullptr, s_reset = nullptr;
std::thread::id s_renderThread;
int s_multiSample = 0;
uint32_t s_generation = 0;

// An upload made by a worker thread, performed on the render thread before the next drawing.
struct PendingWrite {
    TextureId texture = kNoTexture;
    int level = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // tightly packed
};
std::mutex s_pendingLock;
std::vector<PendingWrite> s_pending;

void reportDefault(const std::string &message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// Writes a width x height picture at the top-left of a texture level and clears the rest of
// the level to transparent black.
bool uploadPadded(TextureId texture, int level, const uint8_t *pixels, int stride, int width,
                  int height, const char *step)
{
    int tw = 0, th = 0;
    if (!glbTextureSize(texture, tw, th) || level < 0 || level >= glbTextureLevels(texture)) {
        renderReport(std::string(step) + " LockRect D3DERR_INVALIDCALL");
        return false;
    }
    // Each level halves the size but never goes below 1. A 256-wide texture is 32 wide at level 3
    // and 1 wide at level 9, where 256 >> 9 is 0.
    int lw = tw >> level > 0 ? tw >> level : 1;
    int lh = th >> level > 0 ? th >> level : 1;
    // The picture must fit inside the level, so the padding only ever extends to the right and
    // downwards.
    if (width <= 0 || height <= 0 || width > lw || height > lh || !pixels) {
        renderReport(std::string(step) + " LockRect D3DERR_INVALIDCALL");
        return false;
    }
    bool ok = glbWriteTexture(texture, level, 0, 0, width, height, pixels, stride);
    // Two clears with null pixels. The first covers the strip right of the picture, for the
    // picture's rows only. The second covers the full-width strip below it, so no texel is cleared
    // twice. For 100x60 in a 128x64 level: 28x60 at (100,0), then 128x4 at (0,60).
    if (ok && width < lw)
        ok = glbWriteTexture(texture, level, width, 0, lw - width, height, nullptr, 0);
    if (ok && height < lh)
        ok = glbWriteTexture(texture, level, 0, height, lw, lh - height, nullptr, 0);
    if (!ok)
        renderReport(std::string(step) + " UnlockRect D3DERR_INVALIDCALL");
    return ok;
}

bool onRenderThread() { return std::this_thread::get_id() == s_renderThread; }

void queueWrite(TextureId texture, int level, const uint8_t *pixels, int stride, int width,
                int height)
{
    PendingWrite w;
    w.texture = texture;
    w.level = level;
    w.width = width;
    w.height = height;
    // The rows are copied into a packed buffer, so the caller may reuse its pixels as soon as this
    // returns. The flush then uploads them with a stride of width * 4.
    w.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(w.pixels.data() + static_cast<size_t>(y) * width * 4,
                    pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
    // The lock is held only for the push, after the copy is done.
    std::lock_guard<std::mutex> lock(s_pendingLock);
    s_pending.push_back(std::move(w));
}

int mipLevels(int width, int height)
{
    // Counts the halvings of the larger side down to 1, plus the base level. For 100x30: 100, 50,
    // 25, 12, 6, 3, 1 gives 7 levels.
    int levels = 1;
    int size = width > height ? width : height;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

void renderFlushUploads()
{
    std::vector<PendingWrite> pending;
    {
        std::lock_guard<std::mutex> lock(s_pendingLock);
        // Swapping the queue out under the lock lets workers keep queueing while the uploads run.
        // Anything queued meanwhile waits for the next flush, and uploads run in the order they
        // were queued.
        pending.swap(s_pending);
    }
    // A failing queued upload is reported here, but the worker that queued it already got true.
    for (const PendingWrite &w : pending)
        uploadPadded(w.texture, w.level, w.pixels.data(), w.width * 4, w.width, w.height,
                     "writeTexture2");
}

void renderSetReporter(RenderReporter reporter) { s_reporter = reporter; }

void renderReport(const std::string &message)
{
    (s_reporter ? s_reporter : reportDefault)(message);
}

void renderSetDeviceNotify(DeviceNotify lost, DeviceNotify reset)
{
    s_lost = lost;
    s_reset = reset;
}

const char *renderFilterName(int filter)
{
    static const char *const kNames[8] = {"Driver",        "NearestNeighbor", "BiLinear",
                                          "BiLinearSharp", "Lanczos1",        "BiQuad",
                                          "BiCubic",       "Lanczos2"};
    // Any value outside 0..7 gets the name of filter 0.
    return filter >= 0 && filter < 8 ? kNames[filter] : "Driver";
}

bool renderInit(const RenderConfig &config, std::string &error)
{
    // A second set-up re-creates the device: plug-ins release theirs first and make them
    // again once the new one stands.
    bool again = s_ready;
    if (again)
        renderShutdown();
    // The configuration is stored before it is checked. After a failed set-up, renderConfig
    // returns the rejected values while renderReady is false.
    s_config = config;
    if (s_config.stageWidth <= 0 || s_config.stageHeight <= 0) {
        error = "stage size " + std::to_string(config.stageWidth) + "x" +
                std::to_string(config.stageHeight) + " is not usable";
        return false;
    }
    // The same colorMode == 1 test decides both the backend's colour mode and caps.color16.
    if (!glbInit(config.colorMode == 1, error))
        return false;
    if (!glbCreateStageTargets(s_config.stageWidth, s_config.stageHeight, error)) {
        error = "CreateTexture RenderTarget " + error;
        glbShutdown();
        return false;
    }
    // The thread that completes set-up is the one whose calls upload directly; writes from any
    // other thread are queued.
    s_renderThread = std::this_thread::get_id();
    const GlbLimits &limits = glbLimits();
    s_caps = RenderCaps{};
    s_caps.maxTextureWidth = limits.maxTextureSize;
    s_caps.maxTextureHeight = limits.maxTextureSize;
    s_caps.pow2 = config.texturePow2; // GL 3.3 takes any size
    s_caps.square = config.textureSquare;
    s_caps.mipmap = config.mipMap;
    s_caps.shaders = config.pixelShader;
    s_caps.color16 = config.colorMode == 1;
    // A positive textureMax is taken as given. A negative one means 256, but only when
    // power-of-two textures are required; otherwise it means 0. Zero, or anything above the GL
    // limit, becomes the GL limit. With a limit of 16384: -1 with pow2 gives 256, -1 without gives
    // 16384, and 20000 gives 16384.
    int limit = config.textureMax > 0                  ? config.textureMax
                : config.textureMax < 0 && s_caps.pow2 ? 256
                                                       : 0;
    if (limit == 0 || limit > limits.maxTextureSize)
        limit = limits.maxTextureSize;
    s_caps.textureLimit = limit;
    // Without the shader path the shader filters fall back to bilinear filtering.
    if (s_config.interpolation < 0 || s_config.interpolation > 7)
        s_config.interpolation = 2;
    // Out-of-range filters become 2 silently; only a valid shader filter without the shader path
    // is reported, by name.
    if (!config.pixelShader && s_config.interpolation >= 3) {
        renderReport(std::string(render_msg::kFilterUnsupportedBefore) +
                     renderFilterName(s_config.interpolation) +
                     render_msg::kFilterUnsupportedAfter);
        s_config.interpolation = 2;
    }
    s_multiSample = 0;
    ++s_generation;
    s_ready = true;
    // These run after s_ready is set, and the presentation set-up reads the filter as adjusted
    // above.
    renderPresentationInit();
    transitionInstallDrawers();
    // The reset notification matches the lost one sent by the shutdown at the top, so a first
    // set-up sends neither.
    if (again && s_reset)
        s_reset();
    return true;
}

void renderShutdown()
{
    if (!s_ready)
        return;
    // Queued worker uploads are applied while their textures still exist. This happens before
    // plug-ins are told to release their resources and before the backend goes away.
    renderFlushUploads();
    if (s_lost)
        s_lost();
    renderClearScreenShot();
    glbShutdown();
    s_ready = false;
}

bool renderReady() { return s_ready; }
uint32_t renderGeneration() { return s_generation; }
const RenderConfig &renderConfig() { return s_config; }
const RenderCaps &renderCaps() { return s_caps; }
int renderStageWidth() { return s_config.stageWidth; }
int renderStageHeight() { return s_config.stageHeight; }

void renderConfigSetFilter(int filter) { s_config.interpolation = filter; }

bool renderResizeStage(int width, int height)
{
    if (!s_ready || width <= 0 || height <= 0)
        return false;
    if (s_lost)
        s_lost();
    std::string error;
    bool ok = glbCreateStageTargets(width, height, error);
    // On failure the targets are rebuilt at the old size and the configuration keeps the old size.
    // Either way the plug-ins released their resources, so they get the reset notification.
    if (!ok) {
        renderReport("DeviceReset " + error);
        glbCreateStageTargets(s_config.stageWidth, s_config.stageHeight, error);
    } else {
        s_config.stageWidth = width;
        s_config.stageHeight = height;
    }
    // Multisampling is applied again at the level already in use.
    if (s_multiSample > 0 && !glbSetStageSamples(s_multiSample))
        s_multiSample = 0; // the device cannot multisample a stage of the new size

    if (s_reset)
        s_reset();
    return ok;
}

bool renderSetMultiSample(int level)
{
    // Asking for the current level succeeds at once, even before set-up.
    if (level == s_multiSample)
        return true;
    if (level < 0 || !s_ready)
        return false;
    // The levels n, n - 1, ... 1: the first one the device supports; none leaves everything
    // as it is.
    int chosen = 0;
    // Example: asking for 8 on a device that supports 4 tries 8, 7, 6 and 5, then takes 4. Level 0
    // skips the loop and turns multisampling off.
    for (int n = level; n >= 1 && !chosen; --n)
        if (glbStageSamplesSupported(n))
            chosen = n;
    if (level > 0 && chosen == 0)
        return false;
    // The stage's resources are re-created with the new level, so plug-ins release and
    // re-create theirs as after any reset.
    if (s_lost)
        s_lost();
    s_multiSample = glbSetStageSamples(chosen) ? chosen : 0;
    if (s_reset)
        s_reset();
    // True when the chosen level was applied, even if it is lower than the one asked for. If
    // applying it fails, multisampling is left off.
    return s_multiSample == chosen;
}

int renderGetMultiSample() { return s_multiSample; }

TextureId renderCreateTexture(int width, int height, bool mipmaps)
{
    std::string error;
    // Mipmap levels are allocated only when both the caller and the configuration ask for them.
    int levels = mipmaps && s_caps.mipmap ? mipLevels(width, height) : 1;
    TextureId id = glbCreateTexture(width, height, levels, false, error);
    // A zero id means failure; the backend's message is reported and the zero is returned.
    if (!id)
        renderReport("CreateTexture " + error);
    return id;
}

TextureId renderCreateTarget(int width, int height)
{
    std::string error;
    TextureId id = glbCreateTexture(width, height, 1, true, error);
    if (!id)
        renderReport("CreateTexture RenderTarget " + error);
    return id;
}

void renderFreeTexture(TextureId texture)
{
    if (texture == kNoTexture || !s_ready)
        return;
    // A worker's queued upload into a texture freed meanwhile is dropped at the flush.
    glbFreeTexture(texture);
}

void renderTextureSize(TextureId texture, int &width, int &height)
{
    // An unknown texture reads as 0x0.
    if (!glbTextureSize(texture, width, height))
        width = height = 0;
}

void renderBuildMipmaps(TextureId texture) { glbBuildMipmaps(texture); }

bool writeTexture2(TextureId texture, const uint8_t *pixels, int strideBytes, int level, int width,
                   int height, int textureWidth, int textureHeight)
{
    (void)textureWidth; // the texture knows its own size
    (void)textureHeight;
    if (!s_ready || !pixels || width <= 0 || height <= 0) {
        renderReport("writeTexture2 LockRect D3DERR_INVALIDCALL");
        return false;
    }
    // From a worker thread the call returns true once the pixels are copied. Level and size are
    // checked only at the next flush, where failures are reported but not returned.
    if (!onRenderThread()) {
        queueWrite(texture, level, pixels, strideBytes, width, height);
        return true;
    }
    return uploadPadded(texture, level, pixels, strideBytes, width, height, "writeTexture2");
}

bool writeTexture3(TextureId texture, const uint8_t *pixels, int strideBytes, int srcX, int srcY,
                   int width, int height, int textureWidth, int textureHeight)
{
    (void)textureWidth;
    (void)textureHeight;
    if (!s_ready || !pixels || width <= 0 || height <= 0 || srcX < 0 || srcY < 0) {
        renderReport("writeTexture3 LockRect D3DERR_INVALIDCALL");
        return false;
    }
    // Start of the source rectangle in the BGRA picture. srcX 2, srcY 3 and a stride of 1024 give
    // byte 3 * 1024 + 8 = 3080. The upload always goes to level 0.
    const uint8_t *first = pixels + static_cast<size_t>(srcY) * strideBytes + srcX * 4;
    if (!onRenderThread()) {
        queueWrite(texture, 0, first, strideBytes, width, height);
        return true;
    }
    return uploadPadded(texture, 0, first, strideBytes, width, height, "writeTexture3");
}
