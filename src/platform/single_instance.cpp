// The single-instance channel over a unix socket (see single_instance.h).

#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one byte a second copy writes and readRequest accepts; any other byte is not a raise
// request.
constexpr char kRaiseRequest = 'R';

// FNV-1a over the identity: only a file name, not a secret.
uint64_t identityHash(const std::string &text)
{
    // The hash becomes the 16 hex digits of the file names, so copies of the same game open the
    // same lock and socket paths.
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// The folder exists (made 0700 when missing), is a real folder of this user and closed to
// everyone else.
bool privateFolder(const std::string &path)
{
    // EEXIST is accepted so an existing folder goes through the same ownership and mode checks as
    // a new one.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow links, so a symbolic link standing in for the folder fails S_ISDIR and
    // is refused.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // Any group or other permission bit refuses the folder; mode 0755 gives 055, not 0.
    return (st.st_mode & 077) == 0;
}

std::string defaultFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset.
    if (runtime && *runtime)
        return runtime;
    return "/tmp/tsuzuri-" + std::to_string(getuid());
}

bool fillAddress(sockaddr_un &addr, const std::string &path)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is rejected.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void sendRaise(const std::string &path)
{
    sockaddr_un addr;
    if (!fillAddress(addr, path))
        return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Fails when the first copy has no listening socket (its path was too long or bind failed);
    // then nothing is sent and this copy still ends.
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        char request = kRaiseRequest;
        (void)!write(fd, &request, 1);
    }
    close(fd);
}

// Reads the request byte of an accepted connection. 1: a raise request; 0: not (closed);
// -1: nothing yet (keep the connection).
int readRequest(int fd)
{
    ucred peer;
    socklen_t length = sizeof peer;
    // The peer's credentials come from the kernel; a peer of another user, or credentials that
    // cannot be read, closes the connection unread.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid())
        return 0;
    char byte = 0;
    // Accepted sockets are blocking (accept4 gets no SOCK_NONBLOCK), so MSG_DONTWAIT keeps this
    // check from waiting for a slow sender.
    ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -1;
    // A closed peer (n == 0), an error or a wrong byte all give 0.
    return n == 1 && byte == kRaiseRequest ? 1 : 0;
}

} // namespace

InstanceClaim platformInstanceClaim(InstanceChannel &channel, const std::string &identity,
                                    const std::string &folder)
{
    // A repeated claim first drops the descriptors and socket file of the earlier one.
    platformInstanceRelease(channel);
    std::string dir = folder.empty() ? defaultFolder() : folder;
    if (!privateFolder(dir))
        return InstanceClaim::Unavailable;
    char name[40];
    std::snprintf(name, sizeof name, "/tsuzuri-%016llx",
                  static_cast<unsigned long long>(identityHash(identity)));
    std::string base = dir + name;
    // O_NOFOLLOW refuses a symbolic link placed where the lock file goes.
    int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return InstanceClaim::Unavailable;
    // The lock is held by an open descriptor of a running copy and ends with that descriptor, so a
    // crashed copy does not keep later copies out.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        sendRaise(base + ".sock");
        return InstanceClaim::Other;
    }
    channel.lockFd = lock;
    channel.socketPath = base + ".sock";
    sockaddr_un addr;
    if (!fillAddress(addr, channel.socketPath))
        return InstanceClaim::First;    // the lock alone still keeps second copies out
    // Holding the lock means no running copy listens on this path, so a leftover file can go
    // before bind.
    unlink(channel.socketPath.c_str()); // left by a copy that ended without cleaning up
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // On any failure listenFd stays -1: this copy still runs as the first but receives no raise
    // requests.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        listen(fd, 4) == 0) {
        channel.listenFd = fd;
    } else if (fd >= 0) {
        close(fd);
    }
    return InstanceClaim::First;
}

bool platformInstanceRaiseRequested(InstanceChannel &channel)
{
    bool raise = false;
    // A pending connection is settled first; while it still waits, no new connection is accepted,
    // so at most one is pending.
    if (channel.pendingFd >= 0) {
        int r = readRequest(channel.pendingFd);
        if (r >= 0) {
            raise = r == 1;
            close(channel.pendingFd);
            channel.pendingFd = -1;
        }
    }
    // The listening socket is non-blocking, so accept4 fails once the queue is empty and the loop
    // ends.
    while (channel.listenFd >= 0 && channel.pendingFd < 0) {
        int fd = accept4(channel.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        int r = readRequest(fd);
        if (r < 0) {
            channel.pendingFd = fd; // its byte comes later
            break;
        }
        // Several requests in one call fold into a single true.
        raise = raise || r == 1;
        close(fd);
    }
    return raise;
}

void platformInstanceRelease(InstanceChannel &channel)
{
    if (channel.pendingFd >= 0)
        close(channel.pendingFd);
    if (channel.listenFd >= 0) {
        close(channel.listenFd);
        // Only a channel that listened removes the socket file.
        unlink(channel.socketPath.c_str());
    }
    if (channel.lockFd >= 0)
        close(channel.lockFd);
    // Resetting to -1 makes a second release or a later claim close nothing twice.
    channel = InstanceChannel{};
}
