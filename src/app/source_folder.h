#pragma once
// Running a game source folder directly: the folder tools/pack_game.py reads (script/ in
// UTF-8, arc/ packed into arc0.dat, files/ copied as they are) is packed into a private
// folder, which then serves as the game folder. The scripts keep the paths they are written
// at, so the author's notes name the source files.

#include <string>

// Whether folder is a game source folder rather than a game: it has script/ and no script.dat.
bool sourceFolderDetect(const std::string &folder);

// Packs source into a new private folder; out receives its path. False with a one-line reason
// in error (a script with a character Shift_JIS cannot hold names the file and its line).
[[nodiscard]] bool sourceFolderPack(const std::string &source, std::string &out,
                                    std::string &error);

// Packs source again into out (replacing script.dat, arc0.dat and the loose files).
[[nodiscard]] bool sourceFolderRepack(const std::string &source, const std::string &out,
                                      std::string &error);

// A fingerprint of everything in source (paths, sizes, modification times): it changes when a
// script or resource is edited, added or removed.
std::string sourceFolderFingerprint(const std::string &source);

// Removes the private folder.
void sourceFolderRemove(const std::string &out);
