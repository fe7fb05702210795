#pragma once
// The headless window and renderer the drawing benchmarks run on.

#include "platform/platform.h"
#include "render/render.h"

#include <benchmark/benchmark.h>

#include <string>

// Opens a headless window with a renderer of a width x height stage and no frame pacing. On
// failure the benchmark is skipped with the reason and false is returned.
inline bool benchOpenHeadlessStage(benchmark::State &state, int width, int height)
{
    PlatformConfig pc;
    pc.headless = true;
    platformInit(pc);
    std::string error;
    RenderConfig rc;
    rc.stageWidth = width;
    rc.stageHeight = height;
    rc.vsyncWait = 0;
    if (!g_platform.windowCreate("bench", width, height, error) || !renderInit(rc, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}
