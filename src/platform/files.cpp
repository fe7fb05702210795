/*
 * Implements the file helpers with POSIX calls, chiefly the atomic writer. atomicFileOpen creates
 * a temporary beside the destination under a name no other file has, atomicFileWrite fills it, and
 * atomicFileCommit flushes, closes, renames it over the destination and flushes the folder;
 * atomicFileDiscard unlinks it instead. An opened AtomicFile is meant to end in a commit or a
 * discard. writeFileAtomic and copyFileAtomic chain these steps, and atomicFileRemoveStale finds
 * temporaries by their name pattern and deletes those of dead or long-gone writers. The other
 * functions are thin wrappers over single system calls.
 */
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Threads of one process may write at once: each takes its own number.
std::atomic<unsigned> s_tempCounter{0};

// The rename itself must reach the disk for the new file to survive a power loss.
void syncFolderOf(const std::string &fsPath)
{
    // For "saves/slot1.dat" the folder opened is "saves/" (the trailing slash is accepted by
    // open); a bare name syncs ".". A failed open or fsync is ignored, since the rename has
    // already taken place.
    size_t slash = fsPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : fsPath.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process id in a temporary file name of the writer's pattern, or 0 for any other name.
long temporaryOwner(const std::string &name)
{
    const std::string suffix = ".tmp";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // Trace for "setting.dat.4321-7.tmp": end points at ".tmp", dash at the '-' before 7, dot at
    // the '.' before 4321, so the process digits are "4321" and the counter digits "7".
    size_t end = name.size() - suffix.size();
    size_t dash = name.rfind('-', end);
    size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
    // Rejects an empty process part ("x.-7.tmp"), an empty counter part ("x.4321-.tmp") and a
    // process part longer than 10 digits.
    if (dot == std::string::npos || dash == dot + 1 || end == dash + 1 || dash - dot - 1 > 10)
        return 0;
    auto digits = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    if (!digits(dot + 1, dash) || !digits(dash + 1, end))
        return 0;
    // All-zero process digits give 0, which the caller treats like a name of another pattern.
    return std::strtol(name.c_str() + dot + 1, nullptr, 10);
}

} // namespace

void atomicFileRemoveStale(const std::string &fsFolder, std::chrono::seconds grace,
                           std::chrono::seconds maxAge)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Taken from the same clock as last_write_time, so subtracting the two gives a file's age.
    const auto now = fs::file_time_type::clock::now();
    fs::directory_iterator it(fsFolder.empty() ? "." : fsFolder, ec);
    // An error reading the folder ends the loop without a report; an error about one entry only
    // skips that entry.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        long owner = temporaryOwner(it->path().filename().string());
        std::error_code fileEc;
        if (owner <= 0 || !it->is_regular_file(fileEc))
            continue;
        auto age = now - it->last_write_time(fileEc);
        if (fileEc)
            continue;
        // kill(pid, 0) asks only whether the process exists (EPERM: it does, not ours).
        bool ownerGone =
            owner > INT_MAX || (::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH);
        // With grace 60 s and maxAge one day, a 2-minute-old temporary of a dead process is
        // removed, while one of a running process stays until it is a day old.
        if ((ownerGone && age > grace) || age > maxAge)
            fs::remove(it->path(), fileEc);
    }
}

bool atomicFileOpen(AtomicFile &file, const std::string &fsPath)
{
    file = AtomicFile{};
    file.path = fsPath;
    // Up to 100 names are tried; EEXIST moves on to the next counter value, and any other open
    // error returns false with errno from open.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        file.tempPath = fsPath + "." + std::to_string(::getpid()) + "-" +
                        std::to_string(++s_tempCounter) + ".tmp";
        // O_EXCL means an existing file, such as one left by an earlier process that had the same
        // id, is never opened and overwritten.
        file.fd = ::open(file.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST)
            return false;
    }
    if (file.fd < 0)
        return false;
    // A replaced file keeps its permissions.
    struct stat st;
    // A new destination keeps the 0666 mode less the umask; a failed fchmod is ignored.
    if (::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(file.fd, st.st_mode & 07777);
    return true;
}

bool atomicFileWrite(AtomicFile &file, const void *data, size_t size)
{
    auto p = static_cast<const char *>(data);
    // Loops over short writes; EINTR retries, and a zero-byte write counts as failure so the loop
    // cannot spin forever.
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

bool (*g_atomicFileBeforeRename)(const std::string &fsPath) = nullptr;

namespace {
std::string s_crashFileName;
} // namespace

void atomicFileCrashBeforeRename(const std::string &fileName)
{
    // Kept in a static because the hook below must be a capture-free lambda to convert to the
    // function pointer.
    s_crashFileName = fileName;
    if (fileName.empty()) {
        g_atomicFileBeforeRename = nullptr;
        return;
    }
    // Compares only the last path component; the hook returns true in every case, so it never
    // fails a commit except by ending the process.
    g_atomicFileBeforeRename = [](const std::string &fsPath) {
        size_t slash = fsPath.rfind('/');
        if (fsPath.substr(slash == std::string::npos ? 0 : slash + 1) == s_crashFileName)
            ::kill(::getpid(), SIGKILL);
        return true;
    };
}

bool atomicFileCommit(AtomicFile &file)
{
    // Flushing before close and rename puts the data on disk before the new name can point at it.
    bool ok = ::fsync(file.fd) == 0;
    int savedErrno = errno;
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    // The test hook runs only when flush and close both succeeded.
    if (ok && g_atomicFileBeforeRename && !g_atomicFileBeforeRename(file.path)) {
        ok = false;
        savedErrno = EIO;
    }
    if (ok && ::rename(file.tempPath.c_str(), file.path.c_str()) == 0) {
        syncFolderOf(file.path);
        return true;
    }
    // When ok is still true here the rename failed, so its errno is the reason; the unlink must
    // not replace it.
    savedErrno = ok ? errno : savedErrno;
    ::unlink(file.tempPath.c_str());
    errno = savedErrno;
    return false;
}

void atomicFileDiscard(AtomicFile &file)
{
    // Keeps errno so a caller reporting the failure that led to the discard still sees its reason.
    int savedErrno = errno;
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    // An empty tempPath means open never chose a name, so there is nothing to unlink.
    if (!file.tempPath.empty())
        ::unlink(file.tempPath.c_str());
    errno = savedErrno;
}

bool writeFileAtomic(const std::string &fsPath, std::string_view bytes)
{
    AtomicFile file;
    if (!atomicFileOpen(file, fsPath))
        return false;
    // Without the discard the temporary would stay on disk with its descriptor open.
    if (!atomicFileWrite(file, bytes.data(), bytes.size())) {
        atomicFileDiscard(file);
        return false;
    }
    return atomicFileCommit(file);
}

bool copyFileAtomic(const std::string &fromFsPath, const std::string &toFsPath)
{
    // A folder or missing source fails with ENOENT before any temporary is created.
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
        // A short read means end of file or an error, told apart by ferror; a source whose size is
        // a multiple of 65536 bytes ends with a zero-byte read caught here.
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

FileReadStatus fileReadSmall(const std::string &fsPath, size_t maxBytes, std::string &data)
{
    // Missing only for ENOENT or ENOTDIR; a folder, an oversized file or any other error is
    // Failed.
    data.clear();
    int fd = ::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing
                                                   : FileReadStatus::Failed;
    struct stat st;
    // The size comes from fstat on the open descriptor, so it describes the very file being read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileReadStatus::Failed;
    }
    // A file that grows after fstat is read only up to its earlier size.
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte read before the expected size stops the loop; data then keeps its full size
        // with a zero-filled tail and the result is Failed.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == data.size() ? FileReadStatus::Ok : FileReadStatus::Failed;
}

bool fileSystemIsFile(const std::string &fsPath)
{
    struct stat st;
    return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fileSystemExists(const std::string &fsPath) { return ::access(fsPath.c_str(), F_OK) == 0; }

bool fileSystemCanRead(const std::string &fsPath) { return ::access(fsPath.c_str(), R_OK) == 0; }

bool fileSystemRemove(const std::string &fsPath) { return ::unlink(fsPath.c_str()) == 0; }

bool fileSystemRename(const std::string &fromFsPath, const std::string &toFsPath)
{
    return std::rename(fromFsPath.c_str(), toFsPath.c_str()) == 0;
}

bool fileSystemListFolder(const std::string &fsFolder, std::vector<FolderEntry> &entries)
{
    // An empty folder means the current one, and the names are then used bare for stat.
    DIR *dir = ::opendir(fsFolder.empty() ? "." : fsFolder.c_str());
    if (!dir)
        return false;
    while (const dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems give DT_UNKNOWN, and DT_LNK is a link; stat follows the link, so a
        // link to a folder counts as a folder and a dangling link does not.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            std::string full = fsFolder.empty() ? name : fsFolder + "/" + name;
            folder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        // Entries are appended to what the vector already holds, not replacing it.
        entries.push_back({std::move(name), folder});
    }
    ::closedir(dir);
    return true;
}

std::string fileSystemCurrentFolder()
{
    char buffer[4096];
    // A current folder whose path needs more than 4095 bytes yields "".
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool fileSystemSetCurrentFolder(const std::string &fsFolder)
{
    return ::chdir(fsFolder.c_str()) == 0;
}
