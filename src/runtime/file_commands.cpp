// Paths, files, the file list, time and loadable libraries: the path commands, existFile,
// copyFile, moveFile, deleteFile, loadFile, saveFile, setFileList, getFileList, getLocalTime,
// getWeek, loadLibrary, freeLibrary.

#include "base/codepage.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "base/text_ops.h"
#include "platform/files.h"
#include "resource/archive.h"
#include "resource/paths.h"
#include "runtime/builtins.h"
#include "runtime/file_list.h"
#include "runtime/libraries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The four path commands: path, $out.
void pathPart(CommandArgs a, std::string (*part)(const PathParts &))
{
    if (!checkArgCount(a, 1, 2))
        return;
    PathParts parts;
    // An unsplittable path reports an error and leaves the result variable untouched.
    if (!pathSplit(g_ctx.getBytes(a, 1), parts)) {
        errorc(msg::kBadPath);
        return;
    }
    // The four path commands differ only in the PathParts field that part picks.
    setResultText(a, 2, part(parts));
}

// The folders of a destination, reported when they cannot be made.
bool makeFolders(std::string_view path)
{
    // A failure is reported here, and the callers return without setting their result variable.
    if (ensureFolders(path))
        return true;
    errorc(msg::kCannotCreateFolder);
    return false;
}

// A rename is tried first. Only a cross-device rename failure (EXDEV) falls back to copying and
// then removing the source.
bool moveFileSystemPath(const std::string &from, const std::string &to)
{
    // Like the system's move, an existing destination is never replaced.
    if (fileSystemExists(to)) {
        // Sets errno so that callers see a reason, as after a failed system call.
        errno = EEXIST;
        return false;
    }
    if (fileSystemRename(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return copyFileAtomic(from, to) && fileSystemRemove(from);
}

} // namespace

void cmd_getParentFolderName(CommandArgs a)
{
    pathPart(a, [](const PathParts &p) { return p.folder; });
}

void cmd_getBaseName(CommandArgs a)
{
    pathPart(a, [](const PathParts &p) { return p.baseName; });
}

void cmd_getExtensionName(CommandArgs a)
{
    pathPart(a, [](const PathParts &p) { return p.extension; });
}

void cmd_getFileName(CommandArgs a)
{
    pathPart(a, [](const PathParts &p) { return p.fileName(); });
}

void cmd_existFile(CommandArgs a)
{
    // Writes 1 or 0 to the second argument.
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, resourceExists(textSlashes(g_ctx.getBytes(a, 1))) ? 1 : 0);
}

void cmd_copyFile(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string_view from = g_ctx.getBytes(a, 1), to = g_ctx.getBytes(a, 2);
    // Destination folders are made before copying. If that fails, argument 3 stays unset.
    if (!makeFolders(to))
        return;
    bool ok = copyFileAtomic(toFileSystemPath(from), toFileSystemPath(to));
    g_ctx.setInt(a, 3, ok ? 1 : 0);
}

void cmd_moveFile(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string_view from = g_ctx.getBytes(a, 1), to = g_ctx.getBytes(a, 2);
    if (!makeFolders(to))
        return;
    bool ok = moveFileSystemPath(toFileSystemPath(from), toFileSystemPath(to));
    g_ctx.setInt(a, 3, ok ? 1 : 0);
}

void cmd_deleteFile(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    std::string path = toFileSystemPath(g_ctx.getBytes(a, 1));
    // An empty converted path gives 0 without touching the file system.
    g_ctx.setInt(a, 2, !path.empty() && fileSystemRemove(path) ? 1 : 0);
}

void cmd_loadFile(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    std::string bytes;
    // If loading fails, argument 2 is left unchanged.
    if (loadResourceText(g_ctx.getBytes(a, 1), bytes))
        setResultText(a, 2, bytes);
}

void cmd_saveFile(CommandArgs a)
{
    if (checkArgCount(a, 0, 2))
        saveScriptFile(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2));
}

void cmd_setFileList(CommandArgs a)
{
    if (!checkArgCount(a, 1, 4))
        return;
    // The arguments are folder, filter and flags. Argument 4 receives the list's total size after
    // the fill.
    int32_t count = fileListSet(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2), g_ctx.getInt(a, 3));
    g_ctx.setInt(a, 4, count);
}

void cmd_getFileList(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    int32_t index = g_ctx.getInt(a, inputArg(1, 1));
    // A negative or too-large index reports an error. Otherwise the path is written back into
    // argument 1.
    if (index < 0 || static_cast<size_t>(index) >= g_fileList.size()) {
        errorc(msg::kListRange);
        return;
    }
    setResultText(a, 1, g_fileList[static_cast<size_t>(index)]);
}

void cmd_getLocalTime(CommandArgs a)
{
    if (!checkArgCount(a, 6, 6))
        return;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1. The six fields go
    // to arguments 1 to 6 in order.
    int32_t fields[6] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    for (int i = 0; i < 6; ++i)
        g_ctx.setInt(a, i + 1, fields[i]);
}

void cmd_getWeek(CommandArgs a)
{
    if (checkArgCount(a, 1, 4))
        g_ctx.setInt(a, 4, weekdayOf(g_ctx.getInt(a, 1), g_ctx.getInt(a, 2), g_ctx.getInt(a, 3)));
}

void cmd_loadLibrary(CommandArgs a)
{
    if (!checkArgCount(a, 0, 1))
        return;
    std::string name(g_ctx.getBytes(a, 1));
    std::string why;
    if (libraryLoad(name, &why))
        return;
    // The hint carries the converted name and the loader's reason. The error follows it.
    reportHint("cannot load '" + sjisToUtf8(name) + "': " + why);
    errorc(name + msg::kLibraryLoadFailed);
}

void cmd_freeLibrary(CommandArgs a)
{
    if (!checkArgCount(a, 0, 1))
        return;
    std::string name(g_ctx.getBytes(a, 1));
    // Freeing a name that libraryFree rejects is reported as not loaded.
    if (!libraryFree(name))
        errorc(name + msg::kLibraryNotLoaded);
}
