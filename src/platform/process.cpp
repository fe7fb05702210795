/*
 * Starts child programs with posix_spawnp and keeps track of them until their exit codes are
 * collected. Started ids are listed in s_children; reap moves an ended child's exit code into
 * s_ended, where processRunning sees that it ended and processEnd hands the code over once and
 * then forgets it. processStart first reaps the children that have ended, so children nobody waits
 * for do not linger. The PATH search and the parameter splitting use none of this state.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Exit codes of children reaped before anyone asked for them.
std::map<ProcessId, int> s_ended;
// Children started and not yet reaped; processReapEnded polls each.
std::vector<ProcessId> s_children;

// A normal exit gives its own code and death by a signal gives 128 plus the signal number:
// SIGKILL, 9, gives 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

// True when pid has ended (and was reaped now or earlier).
bool reap(ProcessId pid)
{
    if (s_ended.count(pid))
        return true;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child to wait for; it is recorded as ended with code 0.
    if (r == pid || (r < 0 && errno == ECHILD)) {
        s_ended[pid] = r == pid ? exitCodeOf(status) : 0;
        std::erase(s_children, pid);
        return true;
    }
    return false;
}

} // namespace

bool processStart(const std::vector<std::string> &argv, ProcessId &pid, std::string &error,
                  int *errnoOut)
{
    processReapEnded();
    pid = 0;
    if (argv.empty() || argv[0].empty()) {
        error = "no program";
        if (errnoOut)
            *errnoOut = ENOENT;
        return false;
    }
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    int r = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (r != 0) {
        error = std::strerror(r);
        if (errnoOut)
            *errnoOut = r;
        return false;
    }
    pid = child;
    s_children.push_back(child);
    return true;
}

// Checks once per millisecond until waitMs have passed; with waitMs 0 it checks once without
// sleeping. An ended child stays in s_ended for processEnd.
bool processRunning(ProcessId pid, uint32_t waitMs)
{
    if (pid <= 0)
        return false;
    for (uint32_t waited = 0;; waited += 1) {
        if (reap(pid))
            return false;
        if (waited >= waitMs)
            return true;
        usleep(1000);
    }
}

// Waits up to about timeoutMs for the child to end and returns its recorded code, removing it.
// Past the timeout the child is killed with SIGKILL, reaped with a blocking wait, and 0 is
// returned.
int processEnd(ProcessId pid, uint32_t timeoutMs)
{
    if (pid <= 0)
        return 0;
    for (uint32_t waited = 0; waited < timeoutMs; waited += 11) {
        if (processRunning(pid, 10)) {
            usleep(1000);
            continue;
        }
        int code = s_ended[pid];
        s_ended.erase(pid);
        return code;
    }
    if (!reap(pid)) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::erase(s_children, pid);
        return 0;
    }
    int code = s_ended[pid];
    s_ended.erase(pid);
    return code;
}

void processReapEnded()
{
    std::vector<ProcessId> children = s_children;
    for (ProcessId pid : children)
        reap(pid);
}

bool processIsExecutable(const std::string &path)
{
    struct stat st {};
    // True only for a regular file the caller may execute.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string processFindOnPath(const std::string &name)
{
    if (name.empty())
        return {};
    // A name with a slash is checked as given, never searched for.
    if (name.find('/') != std::string::npos)
        return processIsExecutable(name) ? name : std::string();
    const char *path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        // An empty entry means the current directory: in "/bin::/usr/bin" the second entry becomes
        // ".".
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (processIsExecutable(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

// Splits at spaces and tabs outside double quotes; quotes toggle and are removed, and \" gives a
// literal quote. Example: a "b c" \"d gives a, b c and "d; a lone pair of quotes gives an empty
// argument.
std::vector<std::string> processSplitParameters(const std::string &text)
{
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            current += '"';
            have = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            have = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (have)
                out.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have)
        out.push_back(current);
    return out;
}
