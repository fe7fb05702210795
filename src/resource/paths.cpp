/*
 * Answers whether a script path names a resource, first in the archive index and then on disk, and
 * creates the folders of a path before it is written.
 */
#include "resource/paths.h"

#include "base/hash.h"
#include "resource/archive.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string highResolutionPath(std::string_view path) { return std::string(path); }

bool resourceExists(std::string_view path)
{
    std::string disk = highResolutionPath(path);
    // The archive is looked up by the hash of the path as passed, not by its high-resolution
    // variant.
    if (archiveHas(nameHash64(path)))
        return true;
    std::string fsPath = toFileSystemPath(disk);
    // A trailing '/' is dropped so that "dir/" is tested as "dir", which must still be a file to
    // count.
    if (!fsPath.empty() && fsPath.back() == '/')
        fsPath.pop_back();
    return !fsPath.empty() && fileSystemIsFile(fsPath);
}

bool ensureFolders(std::string_view path)
{
    std::string fsPath = toFileSystemPath(path);
    std::error_code ec;
    if (fsPath.empty() || fs::exists(fsPath, ec))
        return true;
    size_t slash = fsPath.rfind('/');
    // A path with no '/', or only a leading one such as "/a.dat", has no folder to create. For
    // "save/a/b.dat", the folder "save/a" is created.
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string folder = fsPath.substr(0, slash);
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}
