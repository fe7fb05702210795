#pragma once
// The settings-inheritance window "設定引継": a list of the other games whose settings can be
// taken over, "決定" and "終了". Drawn in the game window (made for it when the game has not
// opened its screen yet) with the dialogs of dialog_window.h; the questions are the usual
// confirmation boxes.
//
// Headless runs replay --input into it; once nothing is left to replay the configured answer
// decides: yes takes over the first game's settings, no takes over nothing, cancel ends the
// run like "終了".

#include <string>
#include <vector>

// Returns the chosen folder name (one of candidates) or "" for none; endRun when the player
// pressed "終了" or closed the window.
std::string inheritWindowRun(const std::vector<std::string> &candidates, bool &endRun);
