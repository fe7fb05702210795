#pragma once
// Writing script.dat and archives (tsuzuri-pack and the tests): the inverse of the readers,
// built on the same index functions and constants.

#include <string>
#include <vector>

struct PackItem {
    std::string key;  // the path as the game names it (Shift_JIS), e.g. "script/0.txt"
    std::string data; // the bytes (script text or resource)
};

// A whole script.dat: every script compressed and scrambled with the build's script key.
std::string packScriptDat(const std::vector<PackItem> &scripts, bool magic = true);

enum class PackMode { Plain, Compressed, ScrambledByName };
// A whole arcN.dat.
std::string packArchive(const std::vector<PackItem> &files, PackMode mode, bool magic = true);
