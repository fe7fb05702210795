// The `screen` step: window, display, renderer, and their hooks into the stage and the menu.

#include "shell/screen.h"

#include "base/report.h"
#include "persist/settings.h"
#include "render/render.h"
#include "shell/dialog_window.h"
#include "shell/display.h"
#include "shell/event_wait.h"
#include "shell/image_link.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/window_box.h"
#include "shell/window_menu.h"
#include "stage/stage_draw.h"
#include "stage/stage_env.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool drawFrame(int mode, int a, int b, int c) { return renderFrame(mode, a, b, c); }

void redraw()
{
    if (renderReady())
        renderFrame(0, 0, 0, 0);
}

void reportRenderError(const std::string &message) { ReportError(message); }

// The stage's geometry; stageInstallRenderer adds the device's texture limits and connects the
// stage's drawing to the renderer.
void fillStageEnv()
{
    g_stageEnv.logicalWidth = g_display.logicalWidth;
    g_stageEnv.logicalHeight = g_display.logicalHeight;
    g_stageEnv.stageScale = g_display.stageScale;
    g_stageEnv.altScale = g_display.altScale;
    stageInstallRenderer();
}

} // namespace

bool screenCreate(int logicalWidth, int logicalHeight, int baseWidth, int flags)
{
    if (!g_window.created && !windowCreateMain(logicalWidth, logicalHeight))
        return false;
    if (!setupDisplay(logicalWidth, logicalHeight, baseWidth, flags)) {
        windowRequestQuit();
        return false;
    }
    RenderConfig config;
    config.stageWidth = g_display.stageWidth;
    config.stageHeight = g_display.stageHeight;
    config.colorMode = g_settings.colorMode;
    config.pixelShader = g_settings.pixelShader != 0;
    config.textureMax = g_settings.textureMax;
    config.texturePow2 = g_settings.texturePow2 != 0;
    config.textureSquare = g_settings.textureSquare != 0;
    config.mipMap = g_settings.mipMap != 0;
    config.interpolation = g_settings.interpolation;
    config.vsyncWait = g_settings.vSyncWait;
    config.limitFps = g_settings.limitFps;
    renderSetReporter(reportRenderError);
    std::string error;
    if (!renderInit(config, error)) {
        ReportError("CreateDevice " + error);
        windowRequestQuit();
        return false;
    }
    dialogForgetLastPicture();
    g_settings.interpolation = renderConfig().interpolation; // after a fallback
    fillStageEnv();
    imageLinkSettings(); // the stage scale decides the high-resolution variants
    g_windowHooks.drawFrame = drawFrame;
    g_windowHooks.paint = redraw;
    g_displayHooks.redraw = redraw;
    menuInstallOverlay();
    windowBoxInstall();
    refreshMonitorGeometry();
    applyDisplayMode(true, true, false);
    if (g_settings.cursorFile[0])
        windowSetCursor(g_settings.cursorFile);
    if (g_settings.wallPaper[0])
        windowSetWallPaper(g_settings.wallPaper);
    return true;
}

void screenShutdown()
{
    eventWaitShutdown();
    windowBoxUninstall();
    renderShutdown();
    menuReset();
    windowDestroyMain();
}

void screenAtTeardown()
{
    // The --screenshot picture: the stage as the last presented frame showed it.
    if (!g_launch.screenshotFile.empty()) {
        std::string error = "the game never opened its screen";
        if (renderReady() && dialogWasLastPicture()) {
            // The run ended in a dialog before the game's screen: the window's picture.
            std::vector<uint8_t> bgra;
            int w = 0, h = 0;
            if (!renderReadWindow(bgra, w, h) ||
                !renderWritePng(g_launch.screenshotFile, bgra.data(), w, h, w * 4, false, error))
                std::fprintf(stderr, "tsuzuri: no screenshot written: %s\n", error.c_str());
        } else if (!renderReady() || !renderWriteStagePng(g_launch.screenshotFile, error))
            std::fprintf(stderr, "tsuzuri: no screenshot written: %s\n", error.c_str());
    }
    // --stats: what the renderer did, for authors and benchmarks.
    if (g_launch.stats && renderReady()) {
        const RenderStats &s = renderLastStats();
        std::fprintf(stderr,
                     "tsuzuri: %u frames; last frame: %u draw calls, %u texture binds, %u quads\n",
                     renderFrameCount(), s.drawCalls, s.textureBinds, s.quads);
    }
}
