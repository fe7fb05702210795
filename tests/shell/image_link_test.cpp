// The player's settings reaching the image module: through loadSetting, at window creation
// (CacheAutoSize) and after the display set-up (stage scale, threads, SIMD).

#include "shell_fixture.h"

#include "image/image_cache.h"
#include "image/image_ops.h"
#include "image/image_settings.h"
#include "platform/memory_info.h"
#include "shell/image_link.h"
#include "support/test_game.h"

#include <fstream>

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;

class ImageLink : public ShellTest {
protected:
    ImageSettings saved_ = g_imageSettings;
    bool savedSimd_ = g_imageUseSimd;

    void TearDown() override
    {
        ShellTest::TearDown();
        settingsReset();
        g_settingsHooks.applyImage = nullptr;
        g_imageSettings = saved_;
        g_imageUseSimd = savedSimd_;
    }
};

TEST_F(ImageLink, ScreenHandsTheSettingsToTheImageModule)
{
    g_settings.cacheAutoSize = 0;
    g_settings.cacheMaxSize = 96 * kMiB;
    g_settings.lookaHead = 0;
    g_settings.thread = 0;
    g_settings.sse2 = 0;
    g_settings.resolution = 1280; // a stage twice the authored 640 × 360
    g_settings.resolutionWindow = 0;
    screen(640, 360);
    EXPECT_EQ(g_imageSettings.cacheMaxBytes, uint64_t(96 * kMiB));
    EXPECT_FALSE(g_imageSettings.cacheAutoSize);
    EXPECT_FALSE(g_imageSettings.lookAhead);
    EXPECT_FALSE(g_imageSettings.thread);
    EXPECT_EQ(imageWorkerCount(), 1);
    EXPECT_FALSE(g_imageUseSimd);
    EXPECT_FLOAT_EQ(g_imageSettings.stageScale, 2.0f);
    int resolution = 0;
    (void)imageHighResPath("bg/a.png", true, &resolution);
    EXPECT_EQ(resolution, 1) << "no z/ variant exists here";
}

TEST_F(ImageLink, AutomaticCacheSizeFollowsTheMemoryFreeAtWindowCreation)
{
    g_settings.cacheMaxSize = 300 * kMiB;
    struct Case {
        int autoSize;
        int64_t availableMiB;
        int64_t limitMiB;
    } cases[] = {
        {1, 2048, 512}, {1, 1025, 512}, {1, 1024, 256}, {1, 513, 256},
        {1, 512, 108},  {1, 256, 108},  {1, 255, 0},    {0, 100, 300},
    };
    for (const Case &c : cases) {
        g_settings.cacheAutoSize = c.autoSize;
        imageLinkWindowCreated(uint64_t(c.availableMiB * kMiB));
        EXPECT_EQ(g_imageSettings.cacheMaxBytes, uint64_t(c.limitMiB * kMiB))
            << c.autoSize << " " << c.availableMiB;
        EXPECT_EQ(g_settings.cacheMaxSize, 300 * kMiB) << "setting.dat keeps the player's value";
    }
    // Before a window exists the configured limit holds; a negative value read from a damaged
    // file disables the cache instead of wrapping to a huge limit.
    g_settings.cacheAutoSize = 1;
    imageLinkReset();
    EXPECT_EQ(g_imageSettings.cacheMaxBytes, uint64_t(300 * kMiB));
    g_settings.cacheMaxSize = -5 * kMiB;
    imageLinkSettings();
    EXPECT_EQ(g_imageSettings.cacheMaxBytes, 0u);
    // The window's creation measures the memory itself.
    g_settings.cacheMaxSize = 0;
    screen(320, 180);
    EXPECT_TRUE(g_imageSettings.cacheAutoSize);
    EXPECT_EQ(g_imageSettings.cacheMaxBytes, imageCacheAutoLimit(platformAvailableMemory(), 0));
}

TEST_F(ImageLink, LoadSettingAppliesTheFileToTheImageModule)
{
    TempGameDir dir;
    std::ofstream("save.dat").close(); // empty marker: the save folder is in the game folder
    ASSERT_TRUE(settingsLoad("maker", "game"));
    g_settings.cacheAutoSize = 0;
    g_settings.cacheMaxSize = 32 * kMiB;
    g_settings.lookaHead = 0;
    g_settings.thread = 0;
    g_settings.sse2 = 0;
    ASSERT_TRUE(settingsSave());
    settingsReset();
    imageLinkSettings();
    ASSERT_EQ(g_imageSettings.cacheMaxBytes, 0u) << "start values";
    ASSERT_TRUE(g_imageSettings.lookAhead);
    g_settingsHooks.applyImage = imageLinkSettings; // as the executable connects it
    ASSERT_TRUE(settingsLoad("maker", "game"));
    EXPECT_EQ(g_imageSettings.cacheMaxBytes, uint64_t(32 * kMiB));
    EXPECT_FALSE(g_imageSettings.cacheAutoSize);
    EXPECT_FALSE(g_imageSettings.lookAhead);
    EXPECT_FALSE(g_imageSettings.thread);
    EXPECT_FALSE(g_imageUseSimd);
    settingsReset(); // nothing written at teardown
}

} // namespace
