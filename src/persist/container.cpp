#include "persist/container.h"

#include "persist/persist.h"
#include "runtime/codepage.h"
#include "runtime/report.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Reads a whole file of at most maxBytes. Returns Missing when it does not exist, Failed when
// it cannot be read or is larger than maxBytes.
ContainerStatus readSmallFile(const std::string &path, size_t maxBytes, std::string &data)
{
    data.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ContainerStatus::Missing
                                                   : ContainerStatus::Failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return ContainerStatus::Failed;
    }
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != data.size())
        return ContainerStatus::Failed;
    return ContainerStatus::Ok;
}

std::string reportPath(const std::string &path)
{
    return utf8ToSjis(path);
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool containerEncode(std::string_view text, std::string &file)
{
    file.clear();
    if (text.size() > kContainerMaxTextBytes)
        return false;
    uLongf bound = compressBound(static_cast<uLong>(text.size()));
    file.resize(4 + bound);
    auto length = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    if (compress2(reinterpret_cast<Bytef *>(file.data() + 4), &bound,
                  reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                  9) != Z_OK) {
        file.clear();
        return false;
    }
    file.resize(4 + bound);
    return true;
}

namespace {

enum class Decoded { Ok, Damaged, NoMemory };

Decoded decode(std::string_view file, std::string &text)
{
    text.clear();
    if (file.size() <= 4 || file.size() > kContainerMaxFileBytes)
        return Decoded::Damaged;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<unsigned char>(file[static_cast<size_t>(i)]))
                  << (8 * i);
    if (length > kContainerMaxTextBytes)
        return Decoded::Damaged;
    // One byte of room beyond the stored length tells a longer stream from an exact one.
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char *>(std::malloc(length + 1u)));
    if (!buffer)
        return Decoded::NoMemory;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return Decoded::NoMemory;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.data() + 4));
    z.avail_in = static_cast<uInt>(file.size() - 4);
    z.next_out = reinterpret_cast<Bytef *>(buffer.get());
    z.avail_out = length + 1u;
    int rc = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != length)
        return Decoded::Damaged;
    text.assign(buffer.get(), length);
    return Decoded::Ok;
}

} // namespace

bool containerDecode(std::string_view file, std::string &text)
{
    return decode(file, text) == Decoded::Ok;
}

ContainerStatus containerLoad(const std::string &path, std::string &text)
{
    text.clear();
    std::string file;
    ContainerStatus status = readSmallFile(path, kContainerMaxFileBytes, file);
    if (status == ContainerStatus::Missing)
        return status;
    Decoded decoded = status == ContainerStatus::Ok ? decode(file, text) : Decoded::Damaged;
    if (decoded == Decoded::Ok)
        return ContainerStatus::Ok;
    persistReport(reportPath(path) + (decoded == Decoded::NoMemory ? persist_msg::kNoMemory
                                                                   : persist_msg::kLoadFailed));
    return ContainerStatus::Failed;
}

bool containerSave(const std::string &path, std::string_view text)
{
    std::string file;
    if (!containerEncode(text, file) || file.size() > kContainerMaxFileBytes) {
        // A file that could not be read back is not written: the old one stays.
        persistReport(reportPath(path) + persist_msg::kSaveFailed);
        return false;
    }
    std::string error;
    if (!persistWriteFileAtomic(path, file, error)) {
        persistReport(std::string(persist_msg::kOpenForWrite) + reportPath(path) + " " + error);
        return false;
    }
    return true;
}

namespace {

std::atomic<unsigned> s_temporaryCounter{0};

// Opens a new temporary file beside path, named <path>.<pid>-<counter>.tmp: unique to this
// process and this write, so games sharing a save folder never write into each other's.
int createTemporary(const std::string &path, std::string &temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + "." + std::to_string(getpid()) + "-" +
                    std::to_string(++s_temporaryCounter) + ".tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The process id in a temporary file name of our pattern, or 0 for any other name.
long temporaryOwner(const std::string &name)
{
    const std::string suffix = ".tmp";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    size_t end = name.size() - suffix.size();
    size_t dash = name.rfind('-', end);
    size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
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
    return std::strtol(name.c_str() + dot + 1, nullptr, 10);
}

} // namespace

void persistRemoveStaleTemporaries(const std::string &folder)
{
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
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
            owner > INT_MAX || (kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH);
        if ((ownerGone && age > kStaleTemporaryGrace) || age > kStaleTemporaryAge)
            fs::remove(it->path(), fileEc);
    }
}

bool persistWriteFileAtomic(const std::string &path, std::string_view data, std::string &error)
{
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    std::string temporary;
    int fd = createTemporary(path, temporary);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, data) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = std::strerror(savedErrno);
        return false;
    }
    // The rename itself must reach the disk for the new file to survive a power loss.
    std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void persistReport(std::string_view messageSjis)
{
    ReportError(messageSjis);
}
