#pragma once
// Where the player's files live: the game folder (base "") or the documents path
// documents/name1/name2/, recorded by the marker file "save.dat" in the game folder.

#include <string>
#include <string_view>
#include <vector>

// documents folder + "/" + name1 + "/" + name2 + "/" (names converted from Shift_JIS).
std::string saveLocationDocumentsPath(std::string_view name1Sjis, std::string_view name2Sjis);

// Chooses the base folder: the --save-dir override when given, else from the marker
// ("save.dat", else "save/save.dat": empty = game folder, non-empty = documents path), else by
// asking the player, which writes the marker. Returns false when the player cancels (the run
// ends; nothing was written). fromOverride tells that base came from --save-dir.
// The folder every player file goes to instead of the one the game names (the --save-dir
// option); "" for none.
void saveLocationSetOverride(std::string folder);
const std::string &saveLocationOverride();

[[nodiscard]] bool saveLocationChoose(std::string_view name1Sjis, std::string_view name2Sjis,
                                      std::string &base, bool &fromOverride);

// The settings-inheritance step for a new documents save folder: the folder name (below
// parentFolder) of the game whose settings the player chose to take over, or "" for none.
// endRun is set when the player ended the run instead. Without candidates (or without a
// window to ask in) the step ends at once with "" and shows nothing.
std::string saveLocationInheritChoice(const std::string &parentFolder, bool &endRun);
// The games below parentFolder whose settings can be taken over: the relative folder of every
// ".../save/setting.dat" below it ('/' separated, file-system names), sorted. Names beginning
// with '.' are neither listed nor entered.
std::vector<std::string> saveLocationInheritCandidates(const std::string &parentFolder);
// The window in which the player picks one of the candidates (installed by the shell).
using InheritWindowFn = std::string (*)(const std::vector<std::string> &candidates, bool &endRun);
void saveLocationSetInheritWindow(InheritWindowFn window);
