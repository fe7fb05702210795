#include "platform/documents.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd *pw = getpwuid(getuid()))
        if (pw->pw_dir)
            return pw->pw_dir;
    return "/";
}

// Expands a leading $HOME as xdg-user-dir does; other text is taken literally.
std::string expandHome(std::string value, const std::string &home)
{
    if (value.rfind("$HOME", 0) == 0)
        value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

} // namespace

std::string platformDocumentsFolder()
{
    std::string home = homeFolder();
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string file =
        (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line, found;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        found = expandHome(value, home);
    }
    if (found.empty())
        if (const char *env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env)
            found = expandHome(env, home);
    // A documents folder equal to home means "not configured" to xdg-user-dir; a game's saves
    // belong in a documents folder, so take the usual one then.
    if (found.empty() || found == home)
        found = home + "/Documents";
    return found;
}
