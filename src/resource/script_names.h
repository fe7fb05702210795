#pragma once
// The paths of the scripts in a script.dat, for messages to authors. The index stores only
// each script's key (the hash of its path); tsuzuri-pack appends the paths after the last data
// block, where readers of the index never look:
//
//   path "\n" path "\n" ...   the paths as the game names them (Shift_JIS)
//   u32 little-endian         the byte length of the paths
//   "TSZN"
//
// A script.dat without the trailer (or with a damaged one) simply has no names.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// The trailer for these paths.
std::string scriptNamesTrailer(const std::vector<std::string> &pathsSjis);

// The paths found at the end of a whole file's bytes, by their NameHash64; empty when there
// are none.
std::unordered_map<uint64_t, std::string> scriptNamesParse(const std::string &fileBytes);

// The same, reading only the end of an open file (its position is left anywhere).
std::unordered_map<uint64_t, std::string> scriptNamesRead(std::FILE *fp);
