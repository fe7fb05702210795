#pragma once
// The start-up settings dialog "起動設定": before the first frame the player chooses window or
// full screen, the aspect, the stage resolution and whether the window follows it. Shown by
// the display set-up when StartingSetUp is on and `screen` did not pass flag 2. On the very
// first start (no settings file yet) it proposes a resolution from the screen size and the
// machine's memory. "詳細設定" starts the external settings tool and ends the program.
//
// Headless runs show it in the off-screen window and replay --input into it; once the replay
// has nothing left it is answered like the message boxes: yes starts the game, no ends the
// program ("終了"), cancel asks for the settings tool ("詳細設定").

#include <string>

// The largest picture the screen holds at the aspect of preset 1 (integer arithmetic).
struct ScreenFit {
    int maxWidth = 0, maxHeight = 0;
};
ScreenFit startupScreenFit(int screenWidth, int screenHeight, int preset1Width, int preset1Height);

// First-start proposal: sets Resolution and WindowWidth (settings) from the presets' widths.
// enough: free memory >= 2000 MB and video memory >= 256 MB.
void startupFirstDefaults(int logicalWidth, int baseWidth, bool enoughMemory, const ScreenFit &fit,
                          const int presetWidths[10]);
// Resolution carried over after an aspect change (maxWidth of the new screen fit).
int startupCarryResolution(int resolution, bool fourThree, int maxWidth);
// A preset's label in the dialog: "%4dx%4d", with ":DBD" when the width is dotByDotWidth.
std::string startupPresetLabel(int width, int height, int dotByDotWidth);

// Shows the dialog (the game window must exist). Returns false when the program must end (the
// player chose "終了", closed the dialog, or asked for the settings tool); the settings chosen
// are in g_settings either way.
bool startupDialogRun(int logicalWidth, int logicalHeight, int baseWidth, bool baseFlag);

// Starts the settings tool "Setting.exe" of the game folder (or a "Setting" program there)
// with the program's own file name; reports when there is none or it does not start.
void startupStartSettingsTool();
