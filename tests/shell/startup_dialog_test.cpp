// The start-up settings dialog and the settings-inheritance window: the screen fit, the
// first-start proposal, the aspect carry-over and the labels as tables; the dialogs run in the
// headless window and operated by replayed mouse and keyboard input.

#include "shell/dialog_window.h"
#include "shell/inherit_window.h"
#include "shell/options.h"
#include "shell/startup_dialog.h"
#include "shell_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Each case gives the screen and preset one's size; the maximum is the largest rectangle of preset
// one's aspect that fits the screen. For example, 400 × 300 on 1920 × 1080 is limited by the
// height: 1080 × 4 / 3 = 1440. And 480 × 270 on 1280 × 1024 is limited by the width: 1280 × 9 / 16
// = 720.
TEST(StartupDialog, ScreenFitKeepsTheAspectOfPresetOne)
{
    struct Case {
        int screenW, screenH, p1w, p1h, maxW, maxH;
    } cases[] = {
        {1920, 1080, 480, 270, 1920, 1080}, // 16:9 on 16:9
        {1920, 1080, 400, 300, 1440, 1080}, // 4:3 on 16:9: the height limits
        {1280, 1024, 480, 270, 1280, 720},  // 16:9 on 5:4: relatively taller, the width limits
        {1024, 768, 400, 300, 1024, 768},
    };
    for (const Case &c : cases) {
        ScreenFit fit = startupScreenFit(c.screenW, c.screenH, c.p1w, c.p1h);
        EXPECT_EQ(fit.maxWidth, c.maxW) << c.screenW << "x" << c.screenH << " " << c.p1w;
        EXPECT_EQ(fit.maxHeight, c.maxH) << c.screenW << "x" << c.screenH << " " << c.p1w;
    }
}

// Each case starts from reset settings with only the previous resolution set. It checks the
// resolution and window width that startupFirstDefaults writes into g_settings, given the ten 16:9
// preset widths in k169.
TEST(StartupDialog, FirstStartProposesAResolutionFromScreenAndMemory)
{
    const int k169[10] = {480, 640, 800, 960, 1024, 1280, 1366, 1440, 1600, 1920};
    struct Case {
        const char *what;
        int lw, base, previous;
        bool enough;
        int maxWidth;
        int resolution, windowWidth;
    } cases[] = {
        {"largest 16:9 width below 1366", 1280, 1000, 1280, true, 1920, 1280, 1280},
        {"logical width equals the base width", 1280, 1280, 1280, true, 1920, 1280, 1280},
        {"too little memory", 1280, 1000, 1280, false, 1920, 1280, 1280},
        {"a small screen keeps a smaller previous choice", 800, 1000, 800, true, 1024, 800, 800},
        {"a larger previous choice is replaced", 1920, 1000, 1920, true, 1920, 1280, 1280},
        {"logical width stays the window width", 640, 640, 800, true, 1920, 800, 640},
    };
    for (const Case &c : cases) {
        settingsReset();
        g_settings.resolution = c.previous;
        ScreenFit fit;
        fit.maxWidth = c.maxWidth;
        // The fit is a 16:9 rectangle built from the width, e.g. 1920 gives 1080 and 1024 gives
        // 576.
        fit.maxHeight = c.maxWidth * 9 / 16;
        startupFirstDefaults(c.lw, c.base, c.enough, fit, k169);
        EXPECT_EQ(g_settings.resolution, c.resolution) << c.what;
        EXPECT_EQ(g_settings.windowWidth, c.windowWidth) << c.what;
    }
}

// Switching the aspect maps the resolution to a width of the other aspect. In the 4:3 cases it
// stays within maxWidth, e.g. 1600 with a maximum of 1400 becomes 1200. Back to 16:9, 400 becomes
// 480.
TEST(StartupDialog, AspectChangeCarriesTheResolutionOver)
{
    struct Case {
        int resolution;
        bool fourThree;
        int maxWidth, carried;
    } cases[] = {
        {1920, true, 1440, 1440},  {1920, true, 1600, 1600},  {1600, true, 1400, 1200},
        {1600, true, 1440, 1440},  {1366, true, 1200, 1024},  {1366, true, 1440, 1280},
        {1280, true, 1200, 960},   {1024, true, 800, 640},    {480, true, 1920, 400},
        {800, true, 1920, 800},    {400, false, 1920, 480},   {1200, false, 1920, 1280},
        {1400, false, 1920, 1440}, {1024, false, 1920, 1024},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startupCarryResolution(c.resolution, c.fourThree, c.maxWidth), c.carried)
            << c.resolution << (c.fourThree ? " to 4:3" : " to 16:9") << " max " << c.maxWidth;
}

// Both numbers are padded to four characters. The 1280 preset with base width 1280 gets ":DBD",
// and 480 does not.
TEST(StartupDialog, PresetLabelsMarkDotByDot)
{
    EXPECT_EQ(startupPresetLabel(1280, 720, 1280), "1280x 720:DBD");
    EXPECT_EQ(startupPresetLabel(480, 270, 1280), " 480x 270");
}

// Control i's centre in window pixels (the dialog fills the window from its top-left corner).
void centre(const DialogControl &c, int &x, int &y)
{
    // The position and the size are converted separately, so the centre is the converted origin
    // plus half the converted size.
    x = dialogPixels(c.x) + dialogPixels(c.w) / 2;
    y = dialogPixels(c.y) + dialogPixels(c.h) / 2;
}

// Built by hand: indexes 0 to 2 are radios bound to mode with values 0, 1 and 2, and index 2 is
// disabled; index 3 is a check bound to flag; index 4 is a button with action 7.
TEST(DialogWindow, MouseAndKeysOperateTheControls)
{
    int32_t mode = 0, flag = 0;
    DialogWindow d;
    d.width = 200;
    d.height = 100;
    DialogControl a, b, check, off, button;
    a.kind = b.kind = off.kind = ControlKind::Radio;
    a.binding = b.binding = off.binding = &mode;
    a.value = 0;
    b.value = 1;
    off.value = 2;
    off.enabled = false;
    a.x = 0, b.x = 60, off.x = 120;
    a.w = b.w = off.w = 50;
    a.h = b.h = off.h = 16;
    check.kind = ControlKind::Check;
    check.binding = &flag;
    check.y = 30, check.w = 100, check.h = 16;
    button.kind = ControlKind::Button;
    button.action = 7;
    button.y = 60, button.w = 80, button.h = 20;
    d.controls = {a, b, off, check, button};

    // Press and release land on the same centre, and the result of the release is returned, so an
    // action is seen on the release.
    auto click = [&](int i) {
        int x = 0, y = 0;
        centre(d.controls[i], x, y);
        PlatformEvent down, up;
        down.kind = EventKind::MouseDown;
        up.kind = EventKind::MouseUp;
        down.button = up.button = kMouseLeft;
        down.x = up.x = x;
        down.y = up.y = y;
        dialogHandleEvent(d, down, 0, 0);
        return dialogHandleEvent(d, up, 0, 0);
    };
    auto key = [&](int vk) {
        PlatformEvent e;
        e.kind = EventKind::KeyDown;
        e.vk = vk;
        return dialogHandleEvent(d, e, 0, 0);
    };
    // Clicking a radio writes its value into the shared binding.
    click(1);
    EXPECT_EQ(mode, 1);
    click(2); // disabled: nothing changes
    EXPECT_EQ(mode, 1);
    // The check toggles its binding on each click: 0 to 1, then back to 0.
    click(3);
    EXPECT_EQ(flag, 1);
    click(3);
    EXPECT_EQ(flag, 0);
    // The button reports Action and leaves its action number in lastAction.
    EXPECT_EQ(click(4), DialogEvent::Action);
    EXPECT_EQ(d.lastAction, 7);

    // The focus skips the disabled radio; Space operates the focused control.
    d.focus = 1;
    // From radio 1, Right passes the disabled radio 2 and lands on the check at 3.
    key(kVkRight);
    EXPECT_EQ(d.focus, 3);
    key(kVkSpace);
    EXPECT_EQ(flag, 1);
    // Left twice from 3 goes to 1 and then 0, again skipping 2.
    key(kVkLeft);
    key(kVkLeft);
    EXPECT_EQ(d.focus, 0);
    // Return on radio 0 selects it and sets mode back to 0.
    key(kVkReturn);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(key(kVkEscape), DialogEvent::Close);
    EXPECT_TRUE(d.closed);
}

// The headless dialogs follow g_launch.answer when no input decides. Several tests set it to "no"
// or "cancel", so it is set to "yes" on both entry and exit.
class StartupDialogRun : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        g_launch.answer = "yes";
    }
    void TearDown() override
    {
        g_launch.answer = "yes";
        ShellTest::TearDown();
    }

    // Where the dialog shows preset i (the dialog fills the window from its top-left corner).
    static std::string presetClick(int i)
    {
        // Presets sit five to a row, 100 units apart from x = 20, with rows 20 units apart from y
        // = 80. For example, i = 9 gives column 4, row 1: dialogPixels(420) + 20 and
        // dialogPixels(100) + 8.
        int x = dialogPixels(20 + (i % 5) * 100) + 20, y = dialogPixels(80 + (i / 5) * 20) + 8;
        return std::to_string(x) + " " + std::to_string(y);
    }

    std::string information()
    {
        // The fixture sends the report log to folder, so Information.txt is read from there.
        std::ifstream f(folder / "Information.txt", std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(StartupDialogRun, PlayerChoosesFullScreenAResolutionAnd43)
{
    // 1920 on a 1920 x 1080 screen, then 4:3: the resolution moves to 1440.
    input("0 click 160 42\n" // フルスクリーン
          "50 click " +
          presetClick(9) +
          "\n"                    // 1920x1080
          "100 click 535 42\n"    // ４：３比率
          "150 click 480 230\n"); // 起動
    // Flags 0 show the dialog, and the replayed clicks arrive at 0, 50, 100 and 150 ms. 4:3
    // carries 1920 with a 1440 maximum over to 1440, as in the carry-over table.
    ASSERT_TRUE(screenCreate(1280, 720, 1000, 0));
    EXPECT_EQ(g_settings.fullScreen, 1);
    EXPECT_EQ(g_settings.screenAspect, 1);
    EXPECT_EQ(g_settings.resolution, 1440);
    EXPECT_EQ(g_display.stageWidth, 1440);
    EXPECT_EQ(g_display.stageHeight, 1080);
}

TEST_F(StartupDialogRun, PresetsLargerThanTheScreenCannotBeChosen)
{
    // 4:3 presets on a 1920 x 1080 screen: 1600 x 1200 does not fit.
    input("0 click " + presetClick(9) +
          "\n"
          "50 click 480 230\n");
    // The click on the preset that does not fit is ignored, so the resolution stays 1024.
    ASSERT_TRUE(screenCreate(1024, 768, 1024, 0));
    EXPECT_EQ(g_settings.resolution, 1024);
}

TEST_F(StartupDialogRun, KeyboardAndEscapeEndTheProgram)
{
    // Right moves from ウィンドウ to フルスクリーン, Space chooses it, Esc closes the dialog.
    input("0 key 39\n50 key 32\n100 key 27\n");
    // Esc closes the dialog, so creation fails. The full-screen choice made before Esc is still in
    // g_settings, and the settings are written to Information.txt.
    EXPECT_FALSE(screenCreate(1280, 720, 1280, 0));
    EXPECT_EQ(g_settings.fullScreen, 1);
    std::string info = information();
    EXPECT_NE(info.find("FullScreen1 FullMode"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution1280 ScreenAspect0 CacheMaxSize"), std::string::npos) << info;
    EXPECT_NE(info.find("Interpolation"), std::string::npos) << info;
}

TEST_F(StartupDialogRun, WithoutInputTheAnswerDecides)
{
    g_launch.answer = "no";
    // With no input, "no" ends creation and "yes" lets it succeed.
    EXPECT_FALSE(screenCreate(1280, 720, 1280, 0));
    // Shutdown and window reset between the attempts make the second one start from a fresh
    // window.
    screenShutdown();
    windowReset();
    g_launch.answer = "yes";
    EXPECT_TRUE(screenCreate(1280, 720, 1280, 0));
}

TEST_F(StartupDialogRun, Flag2AndTheSettingSkipTheDialog)
{
    g_launch.answer = "no"; // would end the program if the dialog were shown
    // Flag 2 skips the dialog, so the "no" answer never takes effect.
    EXPECT_TRUE(screenCreate(1280, 720, 1280, 2));
    screenShutdown();
    // A startingSetUp of 0 skips the dialog even without flag 2.
    g_settings.startingSetUp = 0;
    EXPECT_TRUE(screenCreate(1280, 720, 1280, 0));
}

TEST_F(StartupDialogRun, TheSettingsToolIsReportedWhenMissing)
{
    input("0 click 380 230\n"); // 詳細設定
    // With no Setting.exe present, creation fails and the log names the missing tool.
    EXPECT_FALSE(screenCreate(1280, 720, 1280, 0));
    EXPECT_NE(information().find("Setting.exe"), std::string::npos);
}

TEST_F(StartupDialogRun, InheritanceWindowAsksAboutTheChosenGame)
{
    // Row 2, "決定", the question answered yes.
    input("0 click 100 50\n50 click 90 385\n");
    bool endRun = true;
    EXPECT_EQ(inheritWindowRun({"Alpha", "Beta"}, endRun), "Beta");
    EXPECT_FALSE(endRun);
}

TEST_F(StartupDialogRun, InheritanceWindowStaysOpenUntilTheQuestionIsAnsweredYes)
{
    // The questions answer No: "決定" without a row and with a row both return to the list,
    // and the row is no longer selected; "終了" ends the run.
    g_platformConfig.headlessAnswer = BoxAnswer::No;
    // First "決定" with nothing selected, then row 1 and "決定", which is refused and deselects the
    // row; then "終了".
    input("0 click 90 385\n50 click 100 30\n100 click 90 385\n150 click 200 385\n");
    bool endRun = false;
    EXPECT_EQ(inheritWindowRun({"Alpha", "Beta"}, endRun), "");
    EXPECT_TRUE(endRun);
}

TEST_F(StartupDialogRun, InheritanceWindowWithoutInputFollowsTheAnswer)
{
    bool endRun = true;
    // Without input, "yes" takes the first game and "no" takes none. Only "cancel" sets endRun.
    EXPECT_EQ(inheritWindowRun({"Alpha", "Beta"}, endRun), "Alpha");
    EXPECT_FALSE(endRun);
    screenShutdown();
    windowReset();
    g_launch.answer = "no";
    EXPECT_EQ(inheritWindowRun({"Alpha", "Beta"}, endRun), "");
    EXPECT_FALSE(endRun);
    screenShutdown();
    windowReset();
    g_launch.answer = "cancel";
    EXPECT_EQ(inheritWindowRun({"Alpha", "Beta"}, endRun), "");
    EXPECT_TRUE(endRun);
}

} // namespace

namespace {

// "詳細設定" with a settings tool in the game folder: it is started with the program's own
// file name, each argument as data.
TEST_F(StartupDialogRun, TheSettingsToolIsStartedWhenPresent)
{
    // The tool is looked up in the game folder, so the current directory becomes the temporary
    // folder; it is restored at the end.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        std::ofstream tool(folder / "Setting.exe");
        // The script writes each argument followed by "|" to a part file and renames it, so the
        // reader never sees half-written output.
        tool << "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt.part && mv args.txt.part args.txt\n";
    }
    // owner_all makes the script executable.
    std::filesystem::permissions(folder / "Setting.exe", std::filesystem::perms::owner_all);
    // The first argument is the program path. Only its file name "my game" should reach the tool,
    // with the space kept and "--headless" not passed.
    g_launch.args = {"/opt/games/my game", "--headless"};
    input("0 click 380 230\n"); // 詳細設定
    EXPECT_FALSE(screenCreate(1280, 720, 1280, 0));
    std::string args;
    // The tool runs on its own, so the file is polled up to 500 times at 10 ms, about five
    // seconds.
    for (int i = 0; i < 500 && args.empty(); ++i) {
        std::ifstream f(folder / "args.txt");
        std::getline(f, args);
        if (args.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(args, "my game|");
    // A successful start leaves no "Setting.exe:" entry in the log.
    EXPECT_EQ(information().find("Setting.exe:"), std::string::npos) << information();
    // The arguments and the directory are restored so later tests see the defaults.
    g_launch.args.clear();
    std::filesystem::current_path(previous);
}

} // namespace
