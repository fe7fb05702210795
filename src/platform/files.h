#pragma once
// The file system as every module reaches it. Paths here are file-system paths (UTF-8, '/'
// separators): what resource/paths.h's toFileSystemPath made of a script path.
//
// One atomic writer serves every file the engine replaces (setting.dat, save slots, the file
// commands' outputs): the bytes go to a temporary file beside the destination whose name is
// unique to the process and the write ("<name>.<pid>-<n>.tmp", so two games sharing a folder
// never write the same one), which is flushed, renamed over the destination and the folder
// flushed, so readers and a run after a crash see either the old file or the whole new one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file being written under its temporary name. On failure errno tells why.
struct AtomicFile {
    int fd = -1;
    std::string path;
    std::string tempPath;
};
[[nodiscard]] bool atomicFileOpen(AtomicFile &file, const std::string &fsPath);
[[nodiscard]] bool atomicFileWrite(AtomicFile &file, const void *data, size_t size);
[[nodiscard]] bool atomicFileCommit(AtomicFile &file);
// Tests only: called by atomicFileCommit after the temporary file is flushed and closed, just
// before the rename. Returning false makes the commit fail there (errno EIO), as a full disk
// or a crash at that moment would; a test may also end the process from it. Null: no fault.
extern bool (*g_atomicFileBeforeRename)(const std::string &fsPath);
// Crash tests (--crash-before-rename): the process kills itself (SIGKILL, nothing flushed or
// cleaned up) when a finished write of a file whose name is fileName is about to replace the
// old file. Empty: no crash.
void atomicFileCrashBeforeRename(const std::string &fileName);
// Removes the temporary file; the destination stays as it was.
void atomicFileDiscard(AtomicFile &file);

// Temporary files of the writer's pattern that a killed or crashed writer left in fsFolder are
// removed: those whose process no longer runs and older than grace, and any older than maxAge
// (a process id may have been reused). Other files and folders are left alone.
void atomicFileRemoveStale(const std::string &fsFolder, std::chrono::seconds grace,
                           std::chrono::seconds maxAge);

// Replaces (or creates) fsPath with bytes through an AtomicFile.
[[nodiscard]] bool writeFileAtomic(const std::string &fsPath, std::string_view bytes);
// Copies the regular file from over to (replacing it) through an AtomicFile.
[[nodiscard]] bool copyFileAtomic(const std::string &fromFsPath, const std::string &toFsPath);

// Reads a whole regular file of at most maxBytes.
enum class FileReadStatus { Ok, Missing, Failed };
FileReadStatus fileReadSmall(const std::string &fsPath, size_t maxBytes, std::string &data);

// True when fsPath names a regular file (following links), never for a folder.
bool fileSystemIsFile(const std::string &fsPath);
// True when anything (file, folder, link) exists at fsPath.
bool fileSystemExists(const std::string &fsPath);
// True when the process may read fsPath.
bool fileSystemCanRead(const std::string &fsPath);
// Removes the file (not a folder) at fsPath. False with errno set when it could not.
[[nodiscard]] bool fileSystemRemove(const std::string &fsPath);
// Renames within one file system, replacing a file at to. False with errno set on failure.
[[nodiscard]] bool fileSystemRename(const std::string &fromFsPath, const std::string &toFsPath);

// The entries of a folder, without "." and "..", in the order the system gives them. False
// when the folder cannot be read.
struct FolderEntry {
    std::string name;
    bool folder = false;
};
bool fileSystemListFolder(const std::string &fsFolder, std::vector<FolderEntry> &entries);

// The process's current folder ("" when unknown) and changing it.
std::string fileSystemCurrentFolder();
[[nodiscard]] bool fileSystemSetCurrentFolder(const std::string &fsFolder);
