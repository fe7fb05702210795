/*
 * Keeps the plug-in libraries scripts load, as entries in load order. libraryLoad appends an entry
 * with the library's two optional device callbacks, and libraryFree removes and closes the first
 * entry of a name. The call functions run those callbacks over a copy of the list.
 */
#include "runtime/libraries.h"

#include "base/codepage.h"
#include "platform/dynamic_library.h"

#include <utility>

namespace {

std::vector<LoadedLibrary> s_libraries;

DeviceCallback callback(void *handle, const char *name)
{
    return reinterpret_cast<DeviceCallback>(dynamicLibrarySymbol(handle, name));
}

} // namespace

const std::vector<LoadedLibrary> &libraryList() { return s_libraries; }

bool libraryLoad(const std::string &name, std::string *error)
{
    // The name is converted with sjisToUtf8 only for opening; the entry keeps it unconverted, and
    // that is what libraryFree compares.
    void *handle = dynamicLibraryOpen(sjisToUtf8(name), error);
    if (!handle)
        return false;
    LoadedLibrary entry;
    entry.handle = handle;
    entry.name = name;
    // Either callback may come back nullptr, and the call functions skip it then.
    entry.deviceLost = callback(handle, "DeviceLost");
    entry.deviceReset = callback(handle, "DeviceReset");
    s_libraries.push_back(std::move(entry));
    return true;
}

bool libraryFree(const std::string &name)
{
    for (auto it = s_libraries.begin(); it != s_libraries.end(); ++it) {
        if (it->name != name)
            continue;
        // The handle is taken out before erase, which invalidates the iterator.
        void *handle = it->handle;
        s_libraries.erase(it);
        dynamicLibraryClose(handle);
        return true;
    }
    return false;
}

// The callbacks are copied first: a plug-in may load or free libraries from inside one.
void librariesCallDeviceLost()
{
    std::vector<LoadedLibrary> libraries = s_libraries;
    for (const LoadedLibrary &lib : libraries)
        if (lib.deviceLost)
            lib.deviceLost();
}

void librariesCallDeviceReset()
{
    std::vector<LoadedLibrary> libraries = s_libraries;
    for (const LoadedLibrary &lib : libraries)
        if (lib.deviceReset)
            lib.deviceReset();
}
