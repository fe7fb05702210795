#pragma once
// What the machine is, for the system report: read from /proc, /sys, /etc/os-release, the
// processor's identification instructions and the current GL context. Every field is empty
// (or 0) when the system does not tell.

#include <cstdint>
#include <string>
#include <vector>

struct SoundDeviceFacts {
    std::string driver, description;
};

struct SystemFacts {
    std::string programFolder; // the executable's folder, with a trailing '/'
    std::string programName;   // its file name
    bool programTimeKnown = false;
    int programTime[6] = {};   // last write, local: year, month, day, hour, minute, second
    std::string computerName;  // the host name
    uint32_t volumeSerial = 0; // the root file system's id (low 32 bits)
    std::string manufacturer, model;
    std::string osName, osVersion, osBuild;
    bool os64 = false;
    uint64_t freeMemoryMb = 0, totalMemoryMb = 0;
    std::string cpuVendor, cpuBrand, cpuDescription;
    int cpuMhz = 0;
    int physicalCores = 0, logicalProcessors = 0;
    std::vector<std::string> cpuExtensions; // "MMX", "SSE", ... in that order
    std::vector<SoundDeviceFacts> soundDevices;
    std::string gpuName, gpuVendor, gpuVersion;
    uint64_t videoMemoryMb = 0;
};

// Gathers the facts. The GL fields need the main window's GL context to be current.
void platformSystemFacts(SystemFacts &facts);
