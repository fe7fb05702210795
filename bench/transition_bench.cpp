// Frame cost of scene transitions on a 1280x720 stage holding 100 alpha-blended 64x64 sprites:
// every transition frame draws the whole stage twice (the before picture, and the after
// picture with another background and the sprites moved) and combines the two, here with the
// crossfade (kind 1) and the rule transition (kind 3, a stage-sized rule picture, soft edge).
// The plain frame of the same stage is the yardstick. Presented 1:1 into the headless window.

#include "bench_stage.h"
#include "platform/platform.h"
#include "render/render.h"
#include "render/transition.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kStageW = 1280, kStageH = 720;
constexpr int kSprites = 100;
constexpr int kSpriteTextures = 4;
constexpr int kDurationMs = 1000;

TextureId s_before = kNoTexture, s_after = kNoTexture;
TextureId s_sprites[kSpriteTextures];
std::vector<SpriteTransform> s_places;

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

// The before picture, or the after picture: another background, every sprite 40 px further.
void buildStage(StageFrame &frame, bool after)
{
    DrawItem &bg = frame.back.add(1);
    renderPixelMatrix(kStageW, kStageH, bg.m);
    bg.blendMode = 0;
    frame.back.tiles[bg.firstTile] =
        DrawTile{after ? s_after : s_before, 0, 0, 0, 0, kStageW, kStageH};
    for (int i = 0; i < kSprites; ++i) {
        SpriteTransform t = s_places[i];
        if (after)
            t.x += 40;
        DrawItem &item = frame.back.add(1);
        renderSpriteMatrix(t, item.m);
        item.alpha = 200;
        frame.back.tiles[item.firstTile] =
            DrawTile{s_sprites[i % kSpriteTextures], 0, 0, -1, 1, 1, -1};
    }
}

// A rule picture: a diagonal gradient with a ripple, every rule level in use.
bool loadRule()
{
    std::vector<uint8_t> px(static_cast<size_t>(kStageW) * kStageH * 4);
    for (int y = 0; y < kStageH; ++y)
        for (int x = 0; x < kStageW; ++x) {
            uint8_t v = static_cast<uint8_t>((x * 200 / kStageW + y * 55 / kStageH + x % 16) & 255);
            uint8_t *p = &px[(static_cast<size_t>(y) * kStageW + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return transitionSetRule(px.data(), kStageW, kStageH, kStageW * 4);
}

bool setUp(benchmark::State &state)
{
    if (!benchOpenHeadlessStage(state, kStageW, kStageH))
        return false;
    s_before = makeTexture(kStageW, kStageH, 17, 255);
    s_after = makeTexture(kStageW, kStageH, 90, 255);
    for (int i = 0; i < kSpriteTextures; ++i)
        s_sprites[i] = makeTexture(64, 64, static_cast<uint8_t>(40 * i), 160);
    s_places.clear();
    for (int i = 0; i < kSprites; ++i) {
        SpriteTransform t;
        t.x = static_cast<float>((i * 97) % (kStageW - 104) + 32);
        t.y = static_cast<float>((i * 53) % (kStageH - 64) + 32);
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
    transitionEnd();
    renderSetStageBuilder(nullptr);
    renderShutdown();
    platformShutdown();
}

// Frames of a 1000 ms transition of the given mode (0: no transition), 16 ms apart, round and
// round; each waits for the device, so the time is the frame's real cost.
void transitionFrames(benchmark::State &state, int mode)
{
    if (!setUp(state))
        return;
    if (mode == 3 && !loadRule()) {
        state.SkipWithError("no rule texture");
        tearDown();
        return;
    }
    transitionSetVague(63);
    renderFrame(mode, 0, kDurationMs, 0); // the first frame pays for shaders and targets
    renderFinish();
    int elapsed = 0;
    for (auto _ : state) {
        renderFrame(mode, elapsed, kDurationMs, 0);
        renderFinish();
        elapsed = (elapsed + 16) % kDurationMs;
    }
    const RenderStats &stats = renderLastStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
    tearDown();
}

void plainFrame(benchmark::State &state) { transitionFrames(state, 0); }
void crossfade(benchmark::State &state) { transitionFrames(state, 1); }
void ruleTransition(benchmark::State &state) { transitionFrames(state, 3); }

} // namespace

BENCHMARK(plainFrame)
    ->Name("render/transition_none_1280x720_100_sprites")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(crossfade)
    ->Name("render/transition_crossfade_1280x720_100_sprites")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ruleTransition)
    ->Name("render/transition_rule_1280x720_100_sprites")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
