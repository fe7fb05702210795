// Stage kernels: the per-frame tick of animation tracks, and loading a stage-sized picture
// into a sprite through the image cache, cold and warm.

#include "image/image.h"
#include "image/image_cache.h"
#include "image/image_settings.h"
#include "platform/platform.h"
#include "render/render.h"
#include "stage/sprite.h"
#include "stage/sprite_geometry.h"
#include "stage/sprite_load.h"
#include "stage/stage_draw.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/track.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void quietReport(std::string_view) {}

// 1000 sprites, each moving in x and y and fading, all tracks endless so every frame does the
// full interpolation work. Pictures are laid out without a device: the tick is CPU only.
void BM_TickThousandSpritesXYA(benchmark::State &state)
{
    PlatformConfig config;
    config.headless = true;
    config.clockStepMs = 16;
    platformInit(config);
    stageEnvReset();
    g_stageHooks.report = quietReport;
    stageReset();
    for (int n = 0; n < kSpriteCount; ++n) {
        Sprite *s = spriteEnsureStaged(n);
        TileLayout layout;
        if (!spriteComputeLayout(64, 64, 0, g_stageEnv, &layout))
            state.SkipWithError("layout");
        spriteApplyLayout(s, layout, 0);
        spriteCompleteStaged(n, 0);
        spriteSlot(n)->fileName[0] = 'x';
        trackAdd(n, PropX, n % 800, 1000 + n, n % 21 - 10, 0);
        trackAdd(n, PropY, n % 600, 700 + n, 3, 0);
        trackAdd(n, PropA, n & 255, 500 + n, 0, 0);
    }
    commitAllSprites();
    for (auto _ : state) {
        g_platform.sleep(16);
        stageTick();
        benchmark::DoNotOptimize(spriteDisplayed(999)->x);
    }
    state.SetItemsProcessed(state.iterations() * kSpriteCount * 3);
    stageShutdown();
}
BENCHMARK(BM_TickThousandSpritesXYA)
    ->Name("stage/tick_1000_sprites_xya")
    ->Unit(benchmark::kMicrosecond);

// A headless window with the renderer, a game folder in a temporary directory holding a
// 1920 × 1080 picture as PNG and as TLG6, and the stage connected to the renderer.
struct LoadBench {
    std::filesystem::path dir, previous;
    bool ok = false;

    LoadBench()
    {
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        std::string error;
        RenderConfig rc;
        rc.stageWidth = 1920;
        rc.stageHeight = 1080;
        if (!g_platform.windowCreate("bench", 1920, 1080, error) || !renderInit(rc, error))
            return;
        stageEnvReset();
        g_stageHooks.report = quietReport;
        stageReset();
        stageInstallRenderer();
        previous = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("tsz-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        Image *img = createImage(1920, 1080, 32);
        uint32_t seed = 12345;
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1920; ++x) {
                seed = seed * 1103515245u + 12345u;
                uint32_t noise = (seed >> 16) & 15;
                uint32_t r = (x * 255 / 1919 + noise) & 255, g = (y * 255 / 1079) & 255;
                uint32_t b = ((x ^ y) & 255);
                img->pixels[y * 1920 + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        ok = saveImage("bg.png", img, kImagePng, 24, 6, 0) &&
             saveImage("bg.tlg", img, kImageTlg, 24, 1, 0);
        freeImage(&img);
    }
    ~LoadBench()
    {
        stageShutdown();
        renderShutdown();
        platformShutdown();
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};

// Loads the picture into sprite 1 again and again through the image cache: file read, decode
// and cache insertion when cold (the cache is emptied before every load, outside the timing),
// a copy out of the cache when warm; then the upload into the textures the first load made
// (same size) and the completion.
void loadFileBench(benchmark::State &state, const char *file, bool warm)
{
    LoadBench bench;
    if (!bench.ok) {
        state.SkipWithError("no GL device or the picture could not be written");
        return;
    }
    const ImageSettings saved = g_imageSettings;
    g_imageSettings.cacheMaxBytes = uint64_t(64) << 20;
    cacheClear();
    if (!spriteLoadFile(1, file, 0, 0)) // the textures exist from here on
        state.SkipWithError("load failed");
    commitSprite(1);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            cacheClear();
            state.ResumeTiming();
        }
        if (!spriteLoadFile(1, file, 0, 0)) {
            state.SkipWithError("load failed");
            break;
        }
        commitSprite(1);
    }
    if (imageCacheCount() != 1)
        state.SkipWithError("the picture is not in the cache");
    cacheClear();
    g_imageSettings = saved;
}

void BM_LoadPng1080pCold(benchmark::State &state) { loadFileBench(state, "bg.png", false); }
void BM_LoadPng1080pWarm(benchmark::State &state) { loadFileBench(state, "bg.png", true); }
void BM_LoadTlg1080pCold(benchmark::State &state) { loadFileBench(state, "bg.tlg", false); }
void BM_LoadTlg1080pWarm(benchmark::State &state) { loadFileBench(state, "bg.tlg", true); }
BENCHMARK(BM_LoadPng1080pCold)->Name("stage/load_png_1080p_cold")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng1080pWarm)->Name("stage/load_png_1080p_warm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTlg1080pCold)->Name("stage/load_tlg_1080p_cold")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTlg1080pWarm)->Name("stage/load_tlg_1080p_warm")->Unit(benchmark::kMillisecond);

// The part of a load that a warm cache cannot save: a decoded picture uploaded into a sprite.
void BM_Upload1080p(benchmark::State &state)
{
    LoadBench bench;
    if (!bench.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    Image *decoded = createImage(1920, 1080, 32);
    for (int i = 0; i < 1920 * 1080; ++i)
        decoded->pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    for (auto _ : state) {
        Image *copy = nullptr;
        copyImage(&copy, decoded);
        if (!spriteLoadDecoded(1, copy, "bg", 0, 0)) {
            state.SkipWithError("upload failed");
            break;
        }
        commitSprite(1);
    }
    freeImage(&decoded);
}
BENCHMARK(BM_Upload1080p)->Name("stage/upload_1080p")->Unit(benchmark::kMillisecond);

} // namespace
