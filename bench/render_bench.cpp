// Frame cost of the sprite path: 64x64 alpha-blended sprites over a 1280x720 background,
// composed, presented 1:1 into the (headless) window, with draw calls and texture binds per
// frame as counters.

#include "bench_stage.h"
#include "platform/platform.h"
#include "render/render.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Stage size; the background texture and the pixel matrix both use it, so the background is drawn
// 1:1.
constexpr int kStageW = 1280, kStageH = 720;
// Sprites take textures in turn (i % 4), so neighbouring draw items never share a texture; this is
// what the texture_binds counter reflects.
constexpr int kSpriteTextures = 4;

TextureId s_background = kNoTexture;
TextureId s_sprites[kSpriteTextures];
// Sprites drawn per frame, set from the benchmark argument; it must not exceed s_places.size()
// (1000).
int s_count = 0;
std::vector<SpriteTransform> s_places;

// Fills RGBA bytes with a pattern derived from the seed and a constant alpha; the row pitch passed
// to writeTexture2 is w * 4 bytes.
TextureId makeTexture(int w, int h, uint8_t seed, uint8_t alpha)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(seed + i);
        px[i + 1] = static_cast<uint8_t>(seed * 3 + i / 7);
        px[i + 2] = static_cast<uint8_t>(255 - seed);
        px[i + 3] = alpha;
    }
    TextureId t = renderCreateTexture(w, h, false);
    writeTexture2(t, px.data(), w * 4, 0, w, h, w, h);
    return t;
}

// Stage builder called by the renderer; the bool (after picture) is ignored, so every frame is one
// opaque background item (blendMode 0) followed by s_count sprite items at alpha 200.
void buildStage(StageFrame &frame, bool)
{
    DrawItem &bg = frame.back.add(1);
    renderPixelMatrix(kStageW, kStageH, bg.m);
    bg.blendMode = 0;
    frame.back.tiles[bg.firstTile] = DrawTile{s_background, 0, 0, 0, 0, kStageW, kStageH};
    for (int i = 0; i < s_count; ++i) {
        DrawItem &item = frame.back.add(1);
        renderSpriteMatrix(s_places[i], item.m);
        item.alpha = 200;
        frame.back.tiles[item.firstTile] =
            DrawTile{s_sprites[i % kSpriteTextures], 0, 0, -1, 1, 1, -1};
    }
}

bool setUp(benchmark::State &state)
{
    if (!benchOpenHeadlessStage(state, kStageW, kStageH))
        return false;
    s_background = makeTexture(kStageW, kStageH, 17, 255);
    for (int i = 0; i < kSpriteTextures; ++i)
        s_sprites[i] = makeTexture(64, 64, static_cast<uint8_t>(40 * i), 160);
    // Cleared because setUp runs once per argument (0, 100, 1000); without it the places would
    // accumulate.
    s_places.clear();
    // Always 1000 places, the largest argument. Example, i = 1: x = 97 % 1216 + 32 = 129, y = 53 %
    // 656 + 32 = 85; x stays in [32, 1247] and y in [32, 687].
    for (int i = 0; i < 1000; ++i) {
        SpriteTransform t;
        t.x = static_cast<float>((i * 97) % (kStageW - 64) + 32);
        t.y = static_cast<float>((i * 53) % (kStageH - 64) + 32);
        // Only every seventh sprite is rotated, by i % 360 (i = 7 gives 7); i = 0 also gives 0.
        t.rotZ = static_cast<float>(i % 7 == 0 ? i % 360 : 0);
        t.textureWidth = t.textureHeight = 64;
        t.halfWidth = kStageW / 2.0f;
        t.halfHeight = kStageH / 2.0f;
        s_places.push_back(t);
    }
    renderSetStageBuilder(buildStage);
    return true;
}

void tearDown()
{
    renderSetStageBuilder(nullptr);
    renderShutdown();
    platformShutdown();
}

void spriteFrames(benchmark::State &state)
{
    if (!setUp(state))
        return;
    // Set after setUp and before the first frame, because buildStage reads it when the frame is
    // composed.
    s_count = static_cast<int>(state.range(0));
    renderFrame(0, 0, 0, 0); // first frame pays for shader and texture set-up
    for (auto _ : state) {
        renderFrame(0, 0, 0, 0);
        // Wait for the device (a software rasteriser here): the time is the frame's real cost.
        renderFinish();
    }
    // Counters come from the last timed frame only.
    const RenderStats &stats = renderLastStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["texture_binds"] = stats.textureBinds;
    state.counters["quads"] = stats.quads;
    // Needed per run because setUp opens the headless stage again each time.
    tearDown();
}

} // namespace

BENCHMARK(spriteFrames)
    ->Name("render/sprites_64px_alpha")
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
