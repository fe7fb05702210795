// Script face of the main window and the display: screen, setWindowText, the screen size
// queries, wallpaper, cursor, full screen, aspect, multisampling, window alpha, setCursorPos,
// setScreenShot and saveScreenShot.

#include "base/command_decls.h"
#include "image/image.h"
#include "persist/settings.h"
#include "render/render.h"
#include "runtime/builtins.h"
#include "shell/display.h"
#include "shell/find_dialog.h"
#include "shell/main_window.h"
#include "shell/plugin_exports.h"
#include "shell/screen.h"
#include "stage/stage_env.h"

#include <cstring>

namespace {

constexpr char kGameName[] = "Tsuzuri";

// Reads script argument i as an integer. Index 1 is the first argument in every command below; a
// getter writes its result back into that same argument.
int I(CommandArgs a, int i) { return g_ctx.getInt(a, i); }

} // namespace

void cmd_screen(CommandArgs a)
{
    if (!checkArgCount(a, 0, 4))
        return;
    // If the screen cannot be created from the four integer arguments, the window is asked to quit
    // rather than go on without a display.
    if (!screenCreate(I(a, 1), I(a, 2), I(a, 3), I(a, 4)))
        windowRequestQuit();
}

void cmd_getGameName(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        setResultText(a, 1, kGameName);
}

void cmd_setWindowText(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        windowSetText(std::string(g_ctx.getBytes(a, 1)));
}

void cmd_getScreenRate(CommandArgs a)
{
    // stageScale is a factor, and multiplying by 100 reports it as a whole percentage, truncated:
    // a scale of 1.5 gives 150 and 0.666 gives 66.
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, static_cast<int32_t>(g_display.stageScale * 100));
}

void cmd_getScreenWidth(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, getScreenWidth());
}

void cmd_getScreenHeight(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, getScreenHeight());
}

void cmd_setWallPaper(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        windowSetWallPaper(std::string(g_ctx.getBytes(a, 1)));
}

void cmd_getWallPaper(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        setResultText(a, 1, g_settings.wallPaper);
}

void cmd_setCursor(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        windowSetCursor(std::string(g_ctx.getBytes(a, 1)));
}

void cmd_getCursor(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        setResultText(a, 1, g_settings.cursorFile);
}

void cmd_setFullScreen(CommandArgs a)
{
    // Any nonzero argument selects full screen. The script path passes false as the second
    // argument, whereas the menu's command 1/2 passes true.
    if (checkArgCount(a, 0, 1))
        displaySetFullScreen(I(a, 1) != 0, false);
}

void cmd_getFullScreen(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, g_settings.fullScreen ? 1 : 0);
}

void cmd_setScreenAspect(CommandArgs a)
{
    // Any nonzero value becomes aspect 1 and zero becomes 0, so a script cannot store any other
    // value.
    if (checkArgCount(a, 0, 1))
        displaySetAspect(I(a, 1) != 0 ? 1 : 0);
}

void cmd_getScreenAspect(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, g_settings.screenAspect);
}

void cmd_getScreenAspect2(CommandArgs a)
{
    // Reports whether aspect switching is available at all, not which aspect is chosen (that is
    // getScreenAspect).
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, g_display.aspectSwitching ? 1 : 0);
}

void cmd_setMultiSample(CommandArgs a)
{
    if (checkArgCount(a, 0, 1))
        (void)renderSetMultiSample(I(a, 1)); // an unsupported level changes nothing
}

void cmd_getMultiSample(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, renderGetMultiSample());
}

void cmd_setWindowAlpha(CommandArgs a)
{
    // The value is stored in the settings as given, and nothing here applies it to the window.
    if (checkArgCount(a, 0, 1))
        g_settings.windowAlpha = I(a, 1);
}

void cmd_getWindowAlpha(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, g_settings.windowAlpha);
}

void cmd_setCursorPos(CommandArgs a)
{
    // The cursor moves only when the settings allow cursor movement; otherwise the command is
    // accepted and ignored.
    if (checkArgCount(a, 0, 3) && g_settings.cursorMove)
        windowSetCursorPos(I(a, 1), I(a, 2), I(a, 3));
}

void cmd_findText(CommandArgs a)
{
    // The find dialog opens only once the main window exists.
    if (checkArgCount(a, 0, 0) && g_window.created)
        findDialogOpen();
}

void cmd_setScreenShot(CommandArgs a)
{
    if (!checkArgCount(a, 0, 2))
        return;
    // The capture is cropped only when aspect switching is on and aspect 1 (the menu's 4:3 entry)
    // is chosen.
    bool crop = g_display.aspectSwitching && g_settings.screenAspect == 1;
    renderCaptureScreenShot(I(a, 1), I(a, 2), crop, stageFastForwarding(), g_display.logicalWidth,
                            g_display.logicalHeight);
}

void cmd_saveScreenShot(CommandArgs a)
{
    if (!checkArgCount(a, 0, 5))
        return;
    std::string path(g_ctx.getBytes(a, 1));
    // Arguments 2 to 5 fill the request in order. After the check below they reach saveImage as
    // format, depth, quality and option.
    ImageSaveRequest request{I(a, 2), I(a, 3), I(a, 4), I(a, 5)};
    imageValidateSaveRequest(request);
    const ScreenShotImage &shot = renderScreenShot();
    // Without a captured picture saveImage gets nothing and reports that itself.
    Image *image = shot.width > 0 ? createImage(shot.width, shot.height, 24) : nullptr;
    if (image)
        std::memcpy(image->pixels, shot.bgra.data(), shot.bgra.size());
    saveImage(path.c_str(), image, request.format, request.depth, request.quality, request.option);
    // freeImage gets the pointer's address and runs after the save whether or not the save worked,
    // so the image lives only for this call.
    freeImage(&image);
}
