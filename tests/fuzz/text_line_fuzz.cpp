// Lays arbitrary Shift_JIS lines into the message window: layout, wait marks, ruby and inline
// commands. The first four bytes choose the window's width, indentation and wait rules, the
// rest is split into lines at LF.
#include "base/report.h"
#include "bridge/registry.h"
#include "fuzz_scratch_dir.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_window.h"
#include "message/text_layout.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        fuzzEnterScratchDir("tsz-text-line-fuzz");
        reportSetShowBoxes(false);
        reportSetEcho(false);
        reportSetLogFolder("./");
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        settingsInit();
        registerNativeCommands();
        glyphInit();
        // Small capacities so that full layers and the page check are reached often.
        return glyphLayersCreate(64, 32, g_settings.fontFile.cur, 16, 30, false);
    }();
    if (!ready || size < 4)
        return 0;
    settingsInit();
    controlReset();
    g_interp = InterpreterState{};
    messageInit();
    glyphLayersClear();
    MessageWindow &w = g_messageWindow;
    w.layout.widthChars = data[0] % 30 - 2; // narrow, empty and negative widths too
    w.layout.charSpacing = data[1] % 8 - 2;
    w.bracketIndent = data[2] & 1;
    w.alwaysIndent = (data[2] >> 1) & 1;
    w.sufGosub = (data[2] >> 2) & 1;
    w.lineEndWait = data[3] & 3;
    w.paragraphEndWait = (data[3] >> 2) & 7;
    g_control.fastForwardMode = (data[3] >> 5) & 1;
    std::string_view rest(reinterpret_cast<const char *>(data + 4), size - 4);
    int lines = 0;
    while (!rest.empty() && lines++ < 64 && !g_interp.endRequested) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A stop inside the line resumes it, as the interpreter does after the subroutine.
        for (int pass = 0; pass < 64; ++pass) {
            if (!textLineValid(line, g_lineCursor.cursor)) {
                g_lineCursor.cursor = 0;
                break;
            }
            if (!textLayout(line.data(), static_cast<int>(line.size()), 1, 0))
                break;
            if (w.lastWait == 2) {
                backlogClose(false);
                glyphLayersClear();
                g_lineCursor.row = 0;
            }
            messageRevealStart(0);
            (void)messageRevealStep(100);
            messageRevealEnd();
            if (g_lineCursor.cursor == 0)
                break;
        }
    }
    return 0;
}
