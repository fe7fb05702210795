#pragma once
// A headless platform with the stepped clock, start-up settings, and a clean window and
// display state; Information.txt goes to a temporary folder.

#include "base/report.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runtime/interpreter.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/screen.h"
#include "shell/window_menu.h"

#include <gtest/gtest.h>

#include <filesystem>

class ShellTest : public ::testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        PlatformConfig pc;
        pc.headless = true;
        pc.clockStepMs = 16;
        platformInit(pc);
        platformClearInput();
        settingsReset();
        displayReset();
        windowReset();
        g_interp = InterpreterState{};
        folder = std::filesystem::temp_directory_path() /
                 ("tsz_shell_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        reportSetLogFolder(folder.string() + "/");
        reportSetShowBoxes(false);
        reportSetEcho(false);
    }
    void TearDown() override
    {
        screenShutdown();
        platformClearInput();
        platformShutdown();
        reportSetEcho(true);
        std::filesystem::remove_all(folder);
    }

    // screen with the given logical size; the settings decide the rest.
    void screen(int lw, int lh, int flags = 2)
    {
        ASSERT_TRUE(screenCreate(lw, lh, lw, flags));
        PlatformEvent e;
        while (windowTakeMessage(e) != MessageResult::None) {
        }
    }

    // Takes every message that is due, as the event waits would.
    std::vector<PlatformEvent> pump()
    {
        std::vector<PlatformEvent> out;
        PlatformEvent e;
        MessageResult r;
        while ((r = windowTakeMessage(e)) != MessageResult::None)
            if (r == MessageResult::Event)
                out.push_back(e);
        return out;
    }

    void input(const std::string &text)
    {
        std::string error;
        ASSERT_TRUE(platformLoadInputText(text, "input", error)) << error;
    }
};
