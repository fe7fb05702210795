#pragma once
// Shared set-up of the stage tests: a stepped clock, neutral hooks with captured reports, and
// sprites whose pictures are laid out without a graphics device.

#include "platform/platform.h"
#include "stage/camera.h"
#include "stage/sprite.h"
#include "stage/sprite_geometry.h"
#include "stage/sprite_load.h"
#include "stage/sprite_props.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StageTest : public ::testing::Test {
public:
    static inline std::vector<std::string> reports;
    static inline bool jump = false;
    static inline int frames = 0;

protected:
    void SetUp() override
    {
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        stageEnvReset();
        reports.clear();
        jump = false;
        frames = 0;
        g_stageHooks.report = [](std::string_view text) { reports.emplace_back(text); };
        g_stageHooks.fastForwarding = [] { return jump; };
        g_stageHooks.drawFrame = [] {
            ++frames;
            return true;
        };
        stageReset();
    }
    void TearDown() override { stageShutdown(); }

    // Gives n a w × h picture the way a load does, minus the texture upload.
    static void make(int n, int w, int h, int cellCode = 0, int flags = 0)
    {
        spritePrepareLoad(n);
        Sprite *s = spriteEnsureStaged(n);
        ASSERT_NE(s, nullptr);
        TileLayout layout;
        ASSERT_TRUE(spriteComputeLayout(w, h, cellCode, g_stageEnv, &layout));
        spriteApplyLayout(s, layout, cellCode);
        ASSERT_TRUE(spriteCompleteStaged(n, flags));
        std::snprintf(spriteSlot(n)->fileName, 128, "img%d.png", n);
    }
    // make + commit.
    static void shown(int n, int w = 100, int h = 60, int cellCode = 0)
    {
        make(n, w, h, cellCode);
        commitSprite(n);
    }
    // Advances the stepped clock by ms and runs one tick.
    static void advance(uint32_t ms)
    {
        g_platform.sleep(ms);
        stageTick();
    }
    static std::string lastReport() { return reports.empty() ? "" : reports.back(); }
};
