#pragma once
// The libraries scripts load with loadLibrary, in load order. Each keeps the plug-in's optional
// "DeviceLost" and "DeviceReset" functions, which the renderer calls (through
// librariesCallDeviceLost/Reset) around releasing and re-creating its device resources.

#include <string>
#include <vector>

using DeviceCallback = void (*)();

struct LoadedLibrary {
    void *handle = nullptr;
    std::string name; // as the script gave it
    DeviceCallback deviceLost = nullptr;
    DeviceCallback deviceReset = nullptr;
};

const std::vector<LoadedLibrary> &libraryList();

// Loads the library into a new entry (loading one name twice makes two entries). False when
// it cannot be loaded, with the reason in English in *error when given.
[[nodiscard]] bool libraryLoad(const std::string &name, std::string *error = nullptr);
// Frees the first entry of that name. False when there is none.
[[nodiscard]] bool libraryFree(const std::string &name);

// Call every library's callback that exists, in load order. The caller switches the command
// context as the embedded-language hosts require.
void librariesCallDeviceLost();
void librariesCallDeviceReset();
