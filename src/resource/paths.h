#pragma once
// Paths shared by the file commands and other subsystems: whether a resource exists, creating
// the folders of a path before writing, and replacing files so that a crash never leaves one
// half written. Paths are script paths (Shift_JIS bytes, '/' or '\' separators) unless named
// fsPath, which is what toFileSystemPath made of one.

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

// True when fsPath names a regular file (following links), never for a folder.
bool fileSystemIsFile(const std::string &fsPath);

// A file being written next to its destination under a temporary name. Commit makes it
// durable and moves it over the destination in one step, so readers (and a run after a crash)
// see either the old file or the whole new one. On failure errno tells why.
struct AtomicFile {
    int fd = -1;
    std::string path;
    std::string tempPath;
};
[[nodiscard]] bool atomicFileOpen(AtomicFile &file, const std::string &fsPath);
[[nodiscard]] bool atomicFileWrite(AtomicFile &file, const void *data, size_t size);
[[nodiscard]] bool atomicFileCommit(AtomicFile &file);
// Removes the temporary file; the destination stays as it was.
void atomicFileDiscard(AtomicFile &file);

// Replaces (or creates) fsPath with bytes through an AtomicFile.
[[nodiscard]] bool writeFileAtomic(const std::string &fsPath, std::string_view bytes);
// Copies the regular file from over to (replacing it) through an AtomicFile.
[[nodiscard]] bool copyFileAtomic(const std::string &fromFsPath, const std::string &toFsPath);
