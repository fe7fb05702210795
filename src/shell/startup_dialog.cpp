// The start-up settings dialog: screen fit, the first-start proposal, the aspect carry-over,
// the controls and their actions, and the settings tool.

#include "shell/startup_dialog.h"

#include "base/codepage.h"
#include "base/report.h"
#include "persist/settings.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/dialog_window.h"
#include "shell/display.h"
#include "shell/options.h"
#include "shell/shell_messages.h"
#include "shell/system_report.h"

#include <algorithm>
#include <cstdio>

namespace {

// The numbers a control hands to onAction. kClose, kQuit and any unknown number all take
// onAction's quitting branch.
enum Action { kClose = 0, kAspect = 1, kDetail = 2, kStart = 3, kQuit = 4 };

// Reset at the start of each startupDialogRun. The action and answer callbacks receive only the
// dialog, so they reach the run's sizes and results through this.
struct StartupState {
    int logicalWidth = 0, logicalHeight = 0, dotByDotWidth = 0;
    bool aspectSwitching = true;
    bool quit = false, runTool = false;
    int firstPreset = 0; // index of the first preset radio in the controls
};

StartupState s_state;

// Uses a 1920x1080 screen when no monitor function exists or it fails. The fit is always measured
// against presets[0].
ScreenFit currentFit()
{
    PlatformRect screen;
    if (!g_platform.monitorRect || !g_platform.monitorRect(screen)) {
        screen.w = 1920;
        screen.h = 1080;
    }
    return startupScreenFit(screen.w, screen.h, g_display.presets[0].width,
                            g_display.presets[0].height);
}

// Labels, check marks and enabled states of the ten preset radios from the presets.
void relabelPresets(DialogWindow &d, const ScreenFit &fit)
{
    // Relies on buildControls having placed the ten preset radios one after another from
    // firstPreset. Each radio's value is its preset width, so choosing it writes that width into
    // g_settings.resolution through the binding. A preset larger than the screen fit is disabled.
    for (int i = 0; i < 10; ++i) {
        DialogControl &c = d.controls[s_state.firstPreset + i];
        const DisplayPreset &p = g_display.presets[i];
        c.textSjis = startupPresetLabel(p.width, p.height, s_state.dotByDotWidth);
        c.value = p.width;
        c.enabled = p.width <= fit.maxWidth && p.height <= fit.maxHeight;
    }
}

void recompute(DialogWindow &d)
{
    // The order matters: the presets are rebuilt for the aspect just chosen, then the current
    // resolution is carried over to them, and only then are the radios relabelled.
    displayBuildPresets(s_state.logicalWidth, s_state.logicalHeight, false);
    ScreenFit fit = currentFit();
    // Without aspect switching the presets are always treated as 4:3.
    bool fourThree = !s_state.aspectSwitching || g_settings.screenAspect == 1;
    g_settings.resolution = startupCarryResolution(g_settings.resolution, fourThree, fit.maxWidth);
    relabelPresets(d, fit);
}

void onAction(DialogWindow &d, int action)
{
    switch (action) {
    case kAspect:
        // Choosing an aspect keeps the dialog open; only the presets change.
        recompute(d);
        return;
    case kDetail:
        // The dialog only closes here. startupDialogRun starts the tool once dialogRun has
        // returned.
        s_state.runTool = true;
        d.done = true;
        return;
    case kStart:
        d.done = true;
        return;
    default: // "終了" and the close box
        s_state.quit = true;
        d.done = true;
        return;
    }
}

// Headless and nothing left to replay: the configured answer picks the button.
void answer(DialogWindow &d)
{
    const std::string &a = g_launch.answer;
    // "no" picks the quit button, "cancel" the settings-tool button, and anything else the start
    // button.
    int action = a == "no" ? kQuit : a == "cancel" ? kDetail : kStart;
    const char *button = action == kQuit     ? shell_msg::kQuitButton
                         : action == kDetail ? shell_msg::kDetailButton
                                             : shell_msg::kStartButton;
    // Logs one line to standard error: the dialog title and the chosen button's label, converted
    // to UTF-8, then the answer word.
    std::fprintf(stderr, "[%s] %s -> %s\n", sjisToUtf8(shell_msg::kStartupTitle).c_str(),
                 sjisToUtf8(button).c_str(), a.c_str());
    onAction(d, action);
}

// By default a control has no binding, value 0 and action 0.
DialogControl control(ControlKind kind, const char *textSjis, int x, int y, int w, int h,
                      int32_t *binding = nullptr, int32_t value = 0, int action = 0)
{
    DialogControl c;
    c.kind = kind;
    c.textSjis = textSjis;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.binding = binding;
    c.value = value;
    c.action = action;
    return c;
}

void buildControls(DialogWindow &d)
{
    using K = ControlKind;
    auto &s = g_settings;
    d.titleSjis = shell_msg::kStartupTitle;
    d.width = 530;
    d.height = 200;
    d.controls.push_back(control(K::Group, shell_msg::kScreenModeGroup, 10, 10, 510, 40));
    d.controls.push_back(control(K::Radio, shell_msg::kWindowed, 20, 30, 90, 16, &s.fullScreen, 0));
    d.controls.push_back(
        control(K::Radio, shell_msg::kFullScreenRadio, 120, 30, 150, 16, &s.fullScreen, 1));
    if (s_state.aspectSwitching) {
        d.controls.push_back(
            control(K::Radio, shell_msg::kRatio169, 320, 30, 90, 16, &s.screenAspect, 0, kAspect));
        d.controls.push_back(
            control(K::Radio, shell_msg::kRatio43, 420, 30, 90, 16, &s.screenAspect, 1, kAspect));
    }
    d.controls.push_back(control(K::Group, shell_msg::kResolutionGroup, 10, 60, 510, 110));
    // The index is taken from the count so far because the two aspect radios exist only with
    // aspect switching.
    s_state.firstPreset = static_cast<int>(d.controls.size());
    // Two rows of five: radio 7 sits at x = 20 + 2 * 100 = 220 and y = 80 + 20 = 100. Its label
    // and value 0 are replaced by relabelPresets.
    for (int i = 0; i < 10; ++i)
        d.controls.push_back(
            control(K::Radio, "", 20 + (i % 5) * 100, 80 + (i / 5) * 20, 98, 16, &s.resolution, 0));
    d.controls.push_back(
        control(K::Check, shell_msg::kFitWindow, 20, 120, 400, 16, &s.resolutionWindow));
    std::string note = std::string(shell_msg::kNoteLine1) + "\n" + shell_msg::kNoteLine2;
    // The text is set after construction because the note is a string built from two lines, not a
    // literal.
    DialogControl text = control(K::Static, "", 20, 140, 490, 24);
    text.textSjis = note;
    d.controls.push_back(text);
    d.controls.push_back(
        control(K::Check, shell_msg::kShowNextTime, 10, 180, 225, 16, &s.startingSetUp));
    d.controls.push_back(
        control(K::Button, shell_msg::kDetailButton, 240, 175, 80, 20, nullptr, 0, kDetail));
    d.controls.push_back(
        control(K::Button, shell_msg::kStartButton, 350, 175, 80, 20, nullptr, 0, kStart));
    d.controls.push_back(
        control(K::Button, shell_msg::kQuitButton, 440, 175, 80, 20, nullptr, 0, kQuit));
}

bool settingsFileMissing()
{
    // An empty settings path counts as a missing file, which triggers the first-start defaults.
    const std::string &path = settingsPath();
    return path.empty() || !fileSystemExists(path);
}

} // namespace

ScreenFit startupScreenFit(int screenWidth, int screenHeight, int p1w, int p1h)
{
    ScreenFit fit;
    if (p1w <= 0 || p1h <= 0)
        return fit;
    // Relatively taller than preset 1: screenH / p1h > screenW / p1w, compared without division.
    bool taller =
        static_cast<int64_t>(screenHeight) * p1w > static_cast<int64_t>(screenWidth) * p1h;
    // Example: a 1280x1024 screen with preset 1 at 800x450 is relatively taller, so maxHeight =
    // 1280 * 450 / 800 = 720 and maxWidth = 800 * 720 / 450 = 1280.
    fit.maxHeight = taller ? screenWidth * p1h / p1w : screenHeight;
    fit.maxWidth = p1w * fit.maxHeight / p1h;
    return fit;
}

void startupFirstDefaults(int lw, int baseWidth, bool enoughMemory, const ScreenFit &fit,
                          const int presetWidths[10])
{
    // On these paths the resolution setting is left alone, and only the window width takes the
    // logical width.
    if (lw == baseWidth || !enoughMemory) {
        g_settings.windowWidth = lw;
        return;
    }
    int limit = std::min(fit.maxWidth, 1366);
    int chosen = 0;
    // Keeps the last preset in array order that is strictly narrower than the limit. With maxWidth
    // 1440 the limit is 1366, so a 1366 preset is skipped and 1280 can be chosen.
    for (int i = 0; i < 10; ++i)
        if (presetWidths[i] < limit)
            chosen = presetWidths[i];
    // The proposal is refused only when it is wider than the current resolution yet below 1280.
    // With a current 800, a chosen 1024 keeps 800, while a chosen 1280 always applies.
    if (chosen > 0 && !(chosen > g_settings.resolution && chosen < 1280))
        g_settings.resolution = chosen;
    g_settings.windowWidth = g_settings.resolution;
}

int startupCarryResolution(int r, bool fourThree, int maxWidth)
{
    // Moving to 4:3, a 1280 resolution on a screen whose fit is 1200 wide becomes 960. Moving back
    // to 16:9, 960 stays 960 because only 400, 1200 and 1400 change.
    if (fourThree) {
        switch (r) {
        case 480:
            return 400;
        case 1024:
            return maxWidth < 1024 ? 640 : 1024;
        case 1280:
            return maxWidth < 1280 ? 960 : 1280;
        case 1366:
            return maxWidth < 1280 ? 1024 : 1280;
        case 1600:
            return maxWidth < 1440 ? 1200 : 1440;
        case 1920:
            return maxWidth < 1600 ? 1440 : 1600;
        default:
            return r;
        }
    }
    switch (r) {
    case 400:
        return 480;
    case 1200:
        return 1280;
    case 1400:
        return 1440;
    default:
        return r;
    }
}

std::string startupPresetLabel(int width, int height, int dotByDotWidth)
{
    char label[32];
    // Widths and heights are padded to four places, so 800x600 gives " 800x 600". The dot-by-dot
    // mark is appended when the width matches.
    std::snprintf(label, sizeof label, "%4dx%4d%s", width, height,
                  width == dotByDotWidth ? shell_msg::kDotByDot : "");
    return label;
}

bool startupDialogRun(int lw, int lh, int baseWidth, bool baseFlag)
{
    s_state = StartupState{};
    s_state.logicalWidth = lw;
    s_state.logicalHeight = lh;
    // The preset whose width equals baseWidth (or the logical width without the flag) gets the
    // dot-by-dot mark.
    s_state.dotByDotWidth = baseFlag ? baseWidth : lw;
    s_state.aspectSwitching = g_display.aspectSwitching;
    ScreenFit fit = currentFit();
    if (settingsFileMissing()) {
        int widths[10];
        for (int i = 0; i < 10; ++i)
            widths[i] = g_display.presets[i].width;
        // The first-start proposal needs at least 2000 MB of free memory and 256 MB of video
        // memory.
        bool enough = g_reportFreeMemoryMb >= 2000 && g_reportVideoMemoryMb >= 256;
        startupFirstDefaults(lw, baseWidth, enough, fit, widths);
    }
    bool known = false;
    for (const DisplayPreset &p : g_display.presets)
        known = known || p.width == g_settings.resolution;
    if (!known)
        g_settings.resolution = lw;
    DialogWindow d;
    buildControls(d);
    // Must follow buildControls, which sets firstPreset, so that the preset radios get their
    // labels, values and enabled states.
    relabelPresets(d, fit);
    bool ran = dialogRun(d, onAction, answer);
    if (s_state.runTool)
        startupStartSettingsTool();
    // True only when the dialog ran and ended with the start button. Quitting, closing and the
    // settings tool all return false.
    return ran && !s_state.quit && !s_state.runTool;
}

void startupStartSettingsTool()
{
    // Passes its own file name, without the folder, to the tool. With no arguments recorded it
    // passes "tsuzuri".
    std::string self = g_launch.args.empty() ? "tsuzuri" : g_launch.args[0];
    size_t slash = self.find_last_of('/');
    if (slash != std::string::npos)
        self = self.substr(slash + 1);
    // Looks in the current folder, trying "Setting.exe" and then "Setting". The first one that
    // exists decides: if it cannot be started, the failure is reported and the other name is not
    // tried.
    for (const char *name : {"Setting.exe", "Setting"}) {
        std::string path = std::string("./") + name;
        if (!fileSystemExists(path))
            continue;
        ProcessId pid = 0;
        std::string error;
        if (!processIsExecutable(path) || !processStart({path, self}, pid, error)) {
            ReportError(std::string(name) + ": the settings tool could not be started" +
                        (error.empty() ? "" : " (" + error + ")"));
        }
        return;
    }
    ReportError("Setting.exe: the settings tool is not in the game folder");
}
