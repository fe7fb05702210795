#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <strings.h>
#include <vector>

namespace {

std::vector<std::string> candidates(const std::string &name)
{
    std::vector<std::string> names{name};
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0)
        names.push_back(name.substr(0, name.size() - 4) + ".so");
    std::vector<std::string> paths;
    for (const std::string &n : names) {
        if (n.find('/') != std::string::npos) {
            paths.push_back(n);
            continue;
        }
        paths.push_back("./" + n);
        paths.push_back("plugin/" + n);
        paths.push_back(n);
    }
    return paths;
}

} // namespace

void *dynamicLibraryOpen(const std::string &name, std::string *error)
{
    // The loader's reason for a file that exists but does not load (a symbol it needs is not
    // exported, it is built for another machine) says more than "no such file" for the other
    // candidates, so it wins.
    std::string reason;
    for (const std::string &path : candidates(name)) {
        if (void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        const char *text = ::dlerror();
        std::string why = text ? text : "";
        bool missing = why.find("No such file") != std::string::npos;
        if (!missing && (reason.empty() || reason.find("No such file") != std::string::npos))
            reason = why;
        else if (reason.empty())
            reason = why;
    }
    if (error) {
        if (reason.empty() || reason.find("No such file") != std::string::npos)
            *error = "not found in the game folder, its plugin folder or the library path";
        else
            *error = reason;
    }
    return nullptr;
}

void *dynamicLibrarySymbol(void *library, const char *symbol)
{
    return library ? ::dlsym(library, symbol) : nullptr;
}

void dynamicLibraryClose(void *library)
{
    if (library)
        ::dlclose(library);
}
