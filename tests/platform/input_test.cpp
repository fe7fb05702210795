// Replayed input: the event file's checks, and delivery against the stepped clock.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/platform_internal.h"

namespace {

struct Headless : ::testing::Test {
    void SetUp() override
    {
        // Headless mode with a 16 ms clock step. The stage mapping and queued input are cleared
        // both before and after each test.
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        platformSetStageToClient(nullptr);
        platformClearInput();
    }
    void TearDown() override
    {
        platformClearInput();
        platformSetStageToClient(nullptr);
        platformShutdown();
    }
    // All events due now, in order.
    std::vector<PlatformEvent> drain()
    {
        // Polls until nothing is due at the current clock time, so later events stay queued.
        std::vector<PlatformEvent> out;
        PlatformEvent e;
        while (g_platform.pollEvent(e))
            out.push_back(e);
        return out;
    }
};

TEST(InputScript, MalformedLinesNameTheirLine)
{
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"0 move 1 2\nabc click 1 2\n", "t:2: 'abc' is not a time"},
        {"-5 quit\n", "t:1: '-5' is not a time"},
        {"100 quit\n50 quit\n", "t:2: time 50 is earlier than the line before (100)"},
        {"0\n", "t:1: an event kind must follow the time"},
        {"0 clik 1 2\n", "t:1: unknown event kind 'clik'"},
        {"0 move 1\n", "t:1: move takes 2 arguments, not 1"},
        {"0 move 1 2 3\n", "t:1: move takes 2 arguments, not 3"},
        {"0 click a 2\n", "t:1: click needs two integer coordinates X Y"},
        {"0 rclick 5\n", "t:1: rclick takes 0 arguments, not 1"},
        {"0 wheel 0\n", "t:1: wheel needs a non-zero number"},
        {"0 wheel x\n", "t:1: wheel needs a non-zero number"},
        {"0 wheel 0.001\n", "t:1: wheel needs a non-zero number"}, // under 1/240 of a notch
        {"0 wheel 1.\n", "t:1: wheel needs a non-zero number"},
        {"0 wheel 0.5x\n", "t:1: wheel needs a non-zero number"},
        {"0 wheel 1000.5\n", "t:1: wheel needs a non-zero number"},
        {"0 key 0\n", "t:1: key needs a virtual-key code from 1 to 254, not '0'"},
        {"0 keydown 255\n", "t:1: keydown needs a virtual-key code from 1 to 254"},
        {"0 keyup\n", "t:1: keyup takes 1 argument, not 0"},
        {"# comment\n\n0 drop\n", "t:3: drop needs a path"},
        {"0 text   \n", "t:1: text needs the characters to type"},
        {"0 close now\n", "t:1: close takes 0 arguments, not 1"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(platformLoadInputText(c.text, "t", error)) << c.text;
        // rfind(prefix, 0) == 0 means the message starts with the expected "name:line:" text.
        // Anything after it is allowed.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        // A file with any bad line leaves the queue empty, even when earlier lines were valid.
        EXPECT_EQ(platformPendingInput(), 0u) << "a bad file queues nothing: " << c.text;
    }
}

TEST_F(Headless, EventsArriveWhenTheClockReachesTheirTime)
{
    std::string error;
    // Comment lines and blank lines, including one ending in CRLF, are skipped, and CRLF endings
    // are accepted on event lines.
    ASSERT_TRUE(platformLoadInputText("# title screen\n"
                                      "0 move 10 20\n"
                                      "\r\n"
                                      "40 click 100 50\r\n"
                                      "40 key 13\n"
                                      "50 wheel -2\n"
                                      "60 drop /tmp/a file.png  \n"
                                      "60 text  Tsuzuri \xE7\xB6\xB4\n"
                                      "60 rclick\n"
                                      "70 close\n"
                                      "70 quit\n",
                                      "in", error))
        << error;
    // Thirteen events: move 1, click 3 (move, down, up), key 2, wheel 1, drop 1, text 1, rclick 2,
    // close 1 and quit 1.
    EXPECT_EQ(platformPendingInput(), 13u);

    std::vector<PlatformEvent> now = drain();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].kind, EventKind::MouseMove);
    EXPECT_EQ(now[0].x, 10);
    EXPECT_EQ(now[0].y, 20);

    // In stepped mode sleep advances the clock by its argument: 39 ms is short of 40, and one more
    // reaches it.
    g_platform.sleep(39);
    EXPECT_TRUE(drain().empty()) << "nothing is due at 39 ms";
    g_platform.sleep(1);
    std::vector<PlatformEvent> at40 = drain();
    // The click expands to a move to its point, a left down and an up. The key expands to a
    // KeyDown with no repeat and a KeyUp.
    ASSERT_EQ(at40.size(), 5u);
    EXPECT_EQ(at40[0].kind, EventKind::MouseMove);
    EXPECT_EQ(at40[1].kind, EventKind::MouseDown);
    EXPECT_EQ(at40[1].button, kMouseLeft);
    EXPECT_EQ(at40[1].x, 100);
    EXPECT_EQ(at40[2].kind, EventKind::MouseUp);
    EXPECT_EQ(at40[3].kind, EventKind::KeyDown);
    EXPECT_EQ(at40[3].vk, 13);
    EXPECT_FALSE(at40[3].repeat);
    EXPECT_EQ(at40[4].kind, EventKind::KeyUp);

    g_platform.glSwap(); // a presented frame moves the stepped clock by its step (16 ms)
    // 40 + 16 = 56, which reaches the wheel line at 50.
    EXPECT_EQ(g_platform.ticks(), 56u);
    std::vector<PlatformEvent> at56 = drain();
    ASSERT_EQ(at56.size(), 1u);
    EXPECT_EQ(at56[0].kind, EventKind::Wheel);
    // Each notch is 120 units, so -2 becomes -240.
    EXPECT_EQ(at56[0].wheel, -240);

    g_platform.sleep(100);
    std::vector<PlatformEvent> rest = drain();
    // Left: drop, text, the rclick's down and up, close and quit. The drop path loses its trailing
    // spaces but keeps the inner one.
    ASSERT_EQ(rest.size(), 6u);
    EXPECT_EQ(rest[0].kind, EventKind::Drop);
    EXPECT_EQ(rest[0].path, "/tmp/a file.png");
    EXPECT_EQ(rest[1].kind, EventKind::Text);
    EXPECT_EQ(rest[1].text, "Tsuzuri \xE7\xB6\xB4") << "the rest of the line, inner spaces kept";
    EXPECT_EQ(rest[2].kind, EventKind::MouseDown);
    EXPECT_EQ(rest[2].button, kMouseRight);
    EXPECT_EQ(rest[2].x, 100) << "rclick happens where the cursor is";
    EXPECT_EQ(rest[2].y, 50);
    EXPECT_EQ(rest[4].kind, EventKind::CloseRequest);
    EXPECT_EQ(rest[5].kind, EventKind::Quit);
    EXPECT_EQ(platformPendingInput(), 0u);
}

// Fractions of a notch are the fine steps of a smooth wheel, in 1/120 units.
TEST_F(Headless, WheelFractionsBecomeFineSteps)
{
    std::string error;
    ASSERT_TRUE(platformLoadInputText("0 wheel 0.25\n0 wheel -0.5\n0 wheel 1000\n0 wheel -1.125\n",
                                      "in", error))
        << error;
    // Values are notches × 120: 0.25 → 30, -0.5 → -60, 1000 → 120000 and -1.125 → -135.
    std::vector<PlatformEvent> got = drain();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].wheel, 30);
    EXPECT_EQ(got[1].wheel, -60);
    EXPECT_EQ(got[2].wheel, 120000);
    EXPECT_EQ(got[3].wheel, -135);
}

// Thousands of events due at once all arrive, in the order of the file.
TEST_F(Headless, ThousandsOfEventsInOneFrameArriveInOrder)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "16 keydown " + std::to_string(48 + i % 10) + "\n";
    std::string error;
    ASSERT_TRUE(platformLoadInputText(text, "in", error)) << error;
    // One swap moves the clock to 16, making every line due at once.
    g_platform.glSwap();
    std::vector<PlatformEvent> got = drain();
    ASSERT_EQ(got.size(), 5000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(got[i].vk, 48 + i % 10) << "event " << i;
}

TEST_F(Headless, ScriptedKeysDriveTheHeldStateAndSystemFlag)
{
    std::string error;
    // 16 is Shift, 18 is Alt, 13 is Enter and 121 is F10. Shift goes down twice without an up.
    ASSERT_TRUE(platformLoadInputText("0 keydown 16\n0 keydown 16\n0 keydown 18\n0 keydown 13\n"
                                      "0 keyup 18\n0 keyup 16\n0 keydown 121\n",
                                      "in", error))
        << error;
    // Events are polled one at a time so the held keys can be checked after each one.
    PlatformEvent e;
    ASSERT_TRUE(g_platform.pollEvent(e));
    EXPECT_TRUE(g_platform.keyHeld(kVkShift));
    EXPECT_TRUE(g_platform.keyHeld(kVkLShift)) << "the side codes follow the generic one";
    EXPECT_FALSE(e.repeat);
    ASSERT_TRUE(g_platform.pollEvent(e));
    EXPECT_TRUE(e.repeat) << "a second down without an up is a repeat";
    ASSERT_TRUE(g_platform.pollEvent(e)); // Alt
    EXPECT_TRUE(e.system);
    ASSERT_TRUE(g_platform.pollEvent(e)); // Enter with Alt held
    EXPECT_TRUE(e.system);
    EXPECT_EQ(e.vk, 13);
    ASSERT_TRUE(g_platform.pollEvent(e)); // Alt up
    ASSERT_TRUE(g_platform.pollEvent(e)); // Shift up
    EXPECT_FALSE(e.system);
    EXPECT_FALSE(g_platform.keyHeld(kVkShift));
    // F10 is flagged as system even though Alt is up by then.
    ASSERT_TRUE(g_platform.pollEvent(e)); // F10 alone
    EXPECT_TRUE(e.system);
    EXPECT_FALSE(g_platform.keyHeld(kVkMenu));
}

TEST_F(Headless, StageCoordinatesGoThroughTheInstalledMapping)
{
    // The mapping doubles x and maps y to 2y + 1, so the click at 200, 100 becomes 400, 201.
    platformSetStageToClient([](int &x, int &y) {
        x *= 2;
        y = y * 2 + 1;
    });
    std::string error;
    ASSERT_TRUE(platformLoadInputText("0 click 200 100\n0 mclick\n", "in", error)) << error;
    std::vector<PlatformEvent> events = drain();
    // The click gives a move, a down and an up. The mclick gives a down and an up at the cursor's
    // converted position.
    ASSERT_EQ(events.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].x, 400) << i;
        EXPECT_EQ(events[i].y, 201) << i << ": the cursor kept the converted position";
    }
    // Index 3 is the mclick's down.
    EXPECT_EQ(events[3].button, kMouseMiddle);
}

TEST(InputScript, LoadingAMissingFileFails)
{
    std::string error;
    // The error must name the path that failed.
    EXPECT_FALSE(platformLoadInput("/nonexistent/input.txt", error));
    EXPECT_NE(error.find("/nonexistent/input.txt"), std::string::npos);
}

TEST(KeyMap, SdlKeysBecomeVirtualKeyCodes)
{
    struct Case {
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_LSHIFT, 16},   {SDLK_RCTRL, 17},
        {SDLK_TAB, 9},     {SDLK_LEFT, 37},     {SDLK_UP, 38},       {SDLK_RIGHT, 39},
        {SDLK_DOWN, 40},   {SDLK_F10, 121},     {SDLK_F1, 112},      {SDLK_F24, 135},
        {SDLK_a, 65},      {SDLK_z, 90},        {SDLK_0, 48},        {SDLK_9, 57},
        {SDLK_SPACE, 32},  {SDLK_ESCAPE, 27},   {SDLK_KP_5, 101},    {SDLK_SEMICOLON, 186},
        {SDLK_LALT, 18},   {SDLK_PAGEDOWN, 34}, {SDLK_BACKSPACE, 8}, {SDLK_VOLUMEUP, 0},
    };
    // Each SDL keycode must map to its virtual-key code. Keys with no mapping, such as volume up,
    // give 0.
    for (const Case &c : cases)
        EXPECT_EQ(platform_detail::vkFromSdlKey(c.key), c.vk) << SDL_GetKeyName(c.key);
    // Side-specific codes are given only for keys that have sides; the letter a gives 0.
    EXPECT_EQ(platform_detail::vkSideFromSdlKey(SDLK_RSHIFT), kVkRShift);
    EXPECT_EQ(platform_detail::vkSideFromSdlKey(SDLK_a), 0);
    EXPECT_EQ(platformKeyName(13), "Enter");
    EXPECT_EQ(platformKeyName(121), "F10");
    EXPECT_EQ(platformKeyName('Q'), "Q");
    // A code with no name comes back as "VK" followed by the number.
    EXPECT_EQ(platformKeyName(250), "VK250");
}

} // namespace
