#include "resource/paths.h"

#include "resource/archive.h"
#include "runtime/hash.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned s_tempCounter = 0;

void syncFolderOf(const std::string &fsPath)
{
    size_t slash = fsPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : fsPath.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string highResolutionPath(std::string_view path)
{
    return std::string(path);
}

bool fileSystemIsFile(const std::string &fsPath)
{
    struct stat st;
    return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool resourceExists(std::string_view path)
{
    std::string disk = highResolutionPath(path);
    if (archiveHas(nameHash64(path)))
        return true;
    std::string fsPath = toFileSystemPath(disk);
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
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string folder = fsPath.substr(0, slash);
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

bool atomicFileOpen(AtomicFile &file, const std::string &fsPath)
{
    file = AtomicFile{};
    file.path = fsPath;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        file.tempPath = fsPath + "." + std::to_string(::getpid()) + "-" +
                        std::to_string(++s_tempCounter) + ".tmp";
        file.fd = ::open(file.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST)
            return false;
    }
    if (file.fd < 0)
        return false;
    // A replaced file keeps its permissions.
    struct stat st;
    if (::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(file.fd, st.st_mode & 07777);
    return true;
}

bool atomicFileWrite(AtomicFile &file, const void *data, size_t size)
{
    auto p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(file.fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool atomicFileCommit(AtomicFile &file)
{
    bool ok = ::fsync(file.fd) == 0;
    int savedErrno = errno;
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    if (ok && ::rename(file.tempPath.c_str(), file.path.c_str()) == 0) {
        syncFolderOf(file.path);
        return true;
    }
    savedErrno = ok ? errno : savedErrno;
    ::unlink(file.tempPath.c_str());
    errno = savedErrno;
    return false;
}

void atomicFileDiscard(AtomicFile &file)
{
    int savedErrno = errno;
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    if (!file.tempPath.empty())
        ::unlink(file.tempPath.c_str());
    errno = savedErrno;
}

bool writeFileAtomic(const std::string &fsPath, std::string_view bytes)
{
    AtomicFile file;
    if (!atomicFileOpen(file, fsPath))
        return false;
    if (!atomicFileWrite(file, bytes.data(), bytes.size())) {
        atomicFileDiscard(file);
        return false;
    }
    return atomicFileCommit(file);
}

bool copyFileAtomic(const std::string &fromFsPath, const std::string &toFsPath)
{
    if (!fileSystemIsFile(fromFsPath)) {
        errno = ENOENT;
        return false;
    }
    std::FILE *in = std::fopen(fromFsPath.c_str(), "rb");
    if (!in)
        return false;
    AtomicFile file;
    if (!atomicFileOpen(file, toFsPath)) {
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && !atomicFileWrite(file, buffer, n)) {
            ok = false;
            break;
        }
        if (n < sizeof buffer) {
            ok = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    if (!ok) {
        atomicFileDiscard(file);
        return false;
    }
    return atomicFileCommit(file);
}
