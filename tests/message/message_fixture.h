#pragma once
// Shared set-up of the message tests: a stepped clock, created glyph layers with the start
// geometry, the native command table (for inline commands) and captured reports.

#include "base/report.h"
#include "bridge/registry.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_window.h"
#include "message/text_layout.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        char pattern[] = "/tmp/tsz_message_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
        reportSetLogFolder(folder_);
        reportSetShowBoxes(false);
        reportSetEcho(false);
        settingsInit();
        controlReset();
        g_interp = InterpreterState{};
        static bool registered = false;
        if (!registered) {
            registerNativeCommands();
            registered = true;
        }
        glyphInit();
        messageInit();
        createLayers(400, 200);
        g_messageWindow.sufGosub = 1; // stops return to the caller (no subroutine runs here)
    }
    void TearDown() override
    {
        messageShutdown();
        glyphReset();
        std::filesystem::remove_all(folder_);
        reportSetEcho(true);
    }
    static void createLayers(int text, int ruby)
    {
        ASSERT_TRUE(glyphLayersCreate(text, ruby, g_settings.fontFile.cur, messagePixelSize(),
                                      g_settings.fontStyle.cur, false));
        glyphLayersSetOrigin(g_messageWindow.x, g_messageWindow.y, 0, 0);
        g_lineCursor.row = 0;
        textLayoutReset();
    }
    // Lays out one line as the last line of a script (nothing follows it).
    static int lay(const std::string &line, int next1 = 0, int next2 = 0)
    {
        if (!textLineValid(line, g_lineCursor.cursor))
            return -1;
        return textLayout(line.data(), static_cast<int>(line.size()), next1, next2);
    }
    static std::string log() { return backlogCurrent().text; }
    static CString &text() { return glyphTextLayer(); }
    static CString &ruby() { return glyphRubyLayer(); }
    // The reports since the last call.
    std::string takeLog()
    {
        std::string path = folder_ + "Information.txt";
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        in.close();
        std::filesystem::remove(path);
        return s.str();
    }
    std::string folder_;
};

// Shift_JIS characters used by the tests.
#define SJ_A "\x82\xA0"     // あ
#define SJ_I "\x82\xA2"     // い
#define SJ_COMMA "\x81\x41" // 、
#define SJ_STOP "\x81\x42"  // 。
#define SJ_OPEN "\x81\x75"  // 「
#define SJ_EAST "\x93\x8C"  // 東
#define SJ_HI "\x82\xD0"    // ひ
#define SJ_GA "\x82\xAA"    // が
#define SJ_SHI "\x82\xB5"   // し
#define SJ_SPACE "\x81\x40" // full-width space

inline std::string repeat(const char *s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
