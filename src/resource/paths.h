#pragma once
// Paths shared by the file commands and other subsystems: whether a resource exists and
// creating the folders of a path before writing; replacing files is platform/files.h's. Paths
// are script paths (Shift_JIS bytes, '/' or '\' separators) unless named fsPath, which is what
// toFileSystemPath made of one.

#include "platform/files.h"

#include <cstddef>
#include <string>
#include <string_view>

// The path a resource is looked for on disk: its high-resolution variant when the stage is
// scaled above 1 and that variant exists, otherwise path itself. The image cache owns the
// variants; until it provides them this returns path unchanged.
std::string highResolutionPath(std::string_view path);

// True when the archive index holds path (as passed) or the disk holds a file, not a folder,
// at its high-resolution variant or at path (a trailing separator is ignored).
bool resourceExists(std::string_view path);

// Creates every missing folder of the folder part of path. True when they exist afterwards,
// and for a path without folder part; a path that already exists is left untouched.
[[nodiscard]] bool ensureFolders(std::string_view path);
