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

void *dynamicLibraryOpen(const std::string &name)
{
    for (const std::string &path : candidates(name))
        if (void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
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
