// Stage kernels: the per-frame tick of animation tracks, and loading a stage-sized picture
// into a sprite.

#include "platform/platform.h"
#include "stage/sprite.h"
#include "stage/sprite_geometry.h"
#include "stage/sprite_load.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/track.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_TickThousandSpritesXYA)->Name("stage/tick_1000_sprites_xya")->Unit(
    benchmark::kMicrosecond);

} // namespace
