/*
 * Fills SystemFacts from independent sources, each step writing only its own fields: the
 * executable through /proc/self/exe, the host, root file system, DMI files, os-release, uname and
 * meminfo, CPUID on x86 plus /proc/cpuinfo, the ALSA card list, and the current GL context with a
 * sysfs fallback for video memory. platformSystemFacts resets the record first, so anything a
 * source cannot supply keeps its default; no step reports failure.
 */
#include "platform/system_info.h"

#include <epoxy/gl.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define TSZ_HAVE_CPUID 1
#endif

namespace {

// A missing file leaves the stream failed and returns "".
std::string firstLine(const char *path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string trim(std::string s)
{
    // Quotes are stripped at both ends, and trailing \r\n too: `  "Foo 1"\r` becomes `Foo 1`. A
    // text of only blanks and quotes gives "".
    size_t a = s.find_first_not_of(" \t\"");
    size_t b = s.find_last_not_of(" \t\"\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "key : value" lines of /proc/cpuinfo, or "KEY=value" of /etc/os-release.
std::string valueAfter(const std::string &line, char separator)
{
    size_t at = line.find(separator);
    return at == std::string::npos ? std::string() : trim(line.substr(at + 1));
}

void program(SystemFacts &f)
{
    char path[PATH_MAX] = {};
    // readlink does not add a NUL; the string is built from the returned length n.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return;
    std::string exe(path, static_cast<size_t>(n));
    // With no '/' rfind gives npos and npos + 1 wraps to 0: an empty folder and the whole text as
    // name. "/usr/games/x" gives "/usr/games/" and "x".
    size_t slash = exe.rfind('/');
    f.programFolder = exe.substr(0, slash + 1);
    f.programName = exe.substr(slash + 1);
    struct stat st {};
    struct tm local {};
    if (stat(exe.c_str(), &st) == 0 && localtime_r(&st.st_mtime, &local)) {
        f.programTimeKnown = true;
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        int values[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
        std::memcpy(f.programTime, values, sizeof values);
    }
}

void machine(SystemFacts &f)
{
    // One byte is held back so a truncated name still ends in the zeroed last byte.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        f.computerName = host;
    struct statvfs vfs {};
    if (statvfs("/", &vfs) == 0)
        f.volumeSerial = static_cast<uint32_t>(vfs.f_fsid);
    f.manufacturer = firstLine("/sys/class/dmi/id/sys_vendor");
    f.model = firstLine("/sys/class/dmi/id/product_name");
    std::ifstream os("/etc/os-release");
    // A prefix test; when several lines match, the last one wins.
    for (std::string line; std::getline(os, line);)
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            f.osName = valueAfter(line, '=');
    struct utsname u {};
    if (uname(&u) == 0) {
        if (f.osName.empty())
            f.osName = u.sysname;
        f.osVersion = u.release;
        f.osBuild = u.version;
        f.os64 = std::strcmp(u.machine, "x86_64") == 0 || std::strcmp(u.machine, "aarch64") == 0 ||
                 std::strstr(u.machine, "64") != nullptr;
    }
    std::ifstream meminfo("/proc/meminfo");
    unsigned long long kib = 0;
    for (std::string line; std::getline(meminfo, line);) {
        // sscanf returns 1 only when the line matches the literal text: "MemTotal: 16384000 kB"
        // gives 16000 MB.
        if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kib) == 1)
            f.totalMemoryMb = kib / 1024;
        else if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1)
            f.freeMemoryMb = kib / 1024;
    }
}

void processor(SystemFacts &f)
{
#ifdef TSZ_HAVE_CPUID
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        char vendor[13] = {};
        // The vendor text lies in register order b, d, c, 4 bytes each; byte 12 stays the
        // terminator.
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        f.cpuVendor = vendor;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        const std::pair<bool, const char *> flags[] = {
            {(d >> 23) & 1, "MMX"},   {(d >> 25) & 1, "SSE"},  {(d >> 26) & 1, "SSE2"},
            {c & 1, "SSE3"},          {(c >> 9) & 1, "SSSE3"}, {(c >> 19) & 1, "SSE4.1"},
            {(c >> 20) & 1, "SSE4.2"}};
        for (const auto &[present, name] : flags)
            if (present)
                f.cpuExtensions.push_back(name);
    }
    // The brand text needs the three extended leaves that follow, so the highest extended leaf
    // reported in a must reach the last of them.
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
        char brand[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned r[4] = {};
            __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
            // 3 leaves of 16 bytes fill bytes 0-47; byte 48 stays the terminator and trim drops
            // padding spaces.
            std::memcpy(brand + leaf * 16, r, 16);
        }
        f.cpuBrand = trim(brand);
    }
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    // Keyed by (physical id, core id): logical processors sharing a core count once, while equal
    // core ids on different packages count apart. Each block's physical id line precedes its core
    // id line.
    std::set<std::pair<std::string, std::string>> cores;
    std::string physical;
    for (std::string line; std::getline(cpuinfo, line);) {
        // Only the first model name and the first nonzero MHz are kept.
        if (line.rfind("model name", 0) == 0 && f.cpuDescription.empty())
            f.cpuDescription = valueAfter(line, ':');
        else if (line.rfind("cpu MHz", 0) == 0 && !f.cpuMhz)
            f.cpuMhz = static_cast<int>(std::strtod(valueAfter(line, ':').c_str(), nullptr));
        else if (line.rfind("physical id", 0) == 0)
            physical = valueAfter(line, ':');
        else if (line.rfind("core id", 0) == 0)
            cores.insert({physical, valueAfter(line, ':')});
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    f.logicalProcessors = online > 0 ? static_cast<int>(online) : 0;
    // No core id lines at all give 1.
    f.physicalCores = cores.empty() ? 1 : static_cast<int>(cores.size());
}

void sound(SystemFacts &f)
{
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
    std::ifstream cards("/proc/asound/cards");
    for (std::string line; std::getline(cards, line);) {
        // Lines without "]: " (the second line of each card) are skipped.
        size_t colon = line.find("]: ");
        if (colon == std::string::npos)
            continue;
        std::string rest = line.substr(colon + 3);
        size_t dash = rest.find(" - ");
        SoundDeviceFacts device;
        // Without " - " dash is npos: the driver takes the whole rest and the description stays
        // empty.
        device.driver = trim(rest.substr(0, dash));
        device.description =
            dash == std::string::npos ? std::string() : trim(rest.substr(dash + 3));
        f.soundDevices.push_back(device);
    }
}

std::string glText(GLenum name)
{
    const GLubyte *text = glGetString(name);
    return text ? reinterpret_cast<const char *>(text) : "";
}

void graphics(SystemFacts &f)
{
    // epoxy_gl_version gives 0 when no context is current.
    if (!epoxy_gl_version()) // no current context
        return;
    f.gpuName = glText(GL_RENDERER);
    f.gpuVendor = glText(GL_VENDOR);
    f.gpuVersion = glText(GL_VERSION);
    GLint kib[4] = {};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(0x9047, kib); // dedicated video memory, KiB
        f.videoMemoryMb = static_cast<uint64_t>(kib[0]) / 1024;
    } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(0x87FC, kib); // texture pool: free KiB first
        f.videoMemoryMb = static_cast<uint64_t>(kib[0]) / 1024;
    }
    // Clears any errors these queries raised so later GL code does not pick them up.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Only card0 is consulted, and only when neither extension gave a value.
    if (!f.videoMemoryMb) {
        // amdgpu tells it through sysfs.
        unsigned long long bytes = 0;
        std::ifstream vram("/sys/class/drm/card0/device/mem_info_vram_total");
        if (vram >> bytes)
            f.videoMemoryMb = bytes >> 20;
    }
}

} // namespace

void platformSystemFacts(SystemFacts &facts)
{
    facts = SystemFacts{};
    program(facts);
    machine(facts);
    processor(facts);
    sound(facts);
    graphics(facts);
}
