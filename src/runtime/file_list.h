#pragma once
// The file list: paths of the files in a folder that match a wildcard filter, collected by
// setFileList and read back one by one with getFileList.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern std::vector<std::string> g_fileList;

// setFileList's flags.
constexpr int32_t kFileListSubfolders = 1; // also search subfolders (when the filter has * or ?)
constexpr int32_t kFileListDescending = 2;
constexpr int32_t kFileListFolded = 4; // sort case- and kana-insensitively
constexpr int32_t kFileListAppend = 8; // add to the list instead of replacing it

void fileListReset();

// Wildcard match of a file name: '*' any run of characters, '?' one character, ASCII letters
// in either case; as on the system games were written for, "*.*" matches every name and a
// pattern ending in ".*" also matches the name without any extension.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The sorted paths (folder text + name) of the files, not folders, matching filter in folder
// (an empty folder is "./"), leaving out names that begin with '.' or end in "Thumbs.db". A
// folder text naming a file gives that text alone; a missing folder gives nothing.
void fileListCollect(std::string_view folder, std::string_view filter, int32_t flags,
                     std::vector<std::string> &paths);

// Fills (or extends) the file list as setFileList does; returns the list's size.
int32_t fileListSet(std::string_view folder, std::string_view filter, int32_t flags);
