/*
 * Builds a plain-text description of the machine and writes it to a file. systemReportWrite
 * creates the folder when needed, gathers the system facts and the monitor's size, depth and
 * refresh rate through the optional g_platform hooks, and formats them with systemReportText. It
 * then writes folder + "Information.txt" and keeps the free and video memory in the two globals
 * for later readers. Each line is formatted through add, a printf-style appender with a fixed
 * buffer.
 */
#include "shell/system_report.h"

#include "base/hash.h"
#include "base/numtext.h"
#include "base/report.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

uint64_t g_reportFreeMemoryMb = 0;
uint64_t g_reportVideoMemoryMb = 0;

namespace {

// The format attribute lets the compiler check arguments against the format; vsnprintf cuts any
// line longer than 1023 bytes, so a very long fact is truncated rather than overflowing.
__attribute__((format(printf, 2, 3))) void add(std::string &out, const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

} // namespace

std::string systemReportText(const SystemFacts &f, const MonitorFacts &monitor)
{
    std::string out;
    add(out, "Cwd: %s\n", f.programFolder.c_str());
    // The program time line appears only when the time is known; the six fields print as
    // year/month/day hour:minute:second.
    if (f.programTimeKnown)
        add(out, "\t%s: %04d/%02d/%02d %02d:%02d:%02d\n", f.programName.c_str(), f.programTime[0],
            f.programTime[1], f.programTime[2], f.programTime[3], f.programTime[4],
            f.programTime[5]);
    // The computer name's crc64_hash is passed through ulltos32, and the volume serial follows as
    // eight uppercase hex digits.
    add(out, "UID : %s%08X\n", ulltos32(crc64_hash(f.computerName.c_str())).c_str(),
        f.volumeSerial);
    if (!f.manufacturer.empty() || !f.model.empty())
        add(out, "Model : %s / %s\n", f.manufacturer.c_str(), f.model.c_str());
    add(out, "OS : %s %s (%s) %s\n", f.osName.c_str(), f.os64 ? "64bit" : "32bit",
        f.osVersion.c_str(), f.osBuild.c_str());
    // The processor line: the brand text, else the system's description; without either no
    // "CPU" line at all.
    const std::string &cpu = !f.cpuBrand.empty() ? f.cpuBrand : f.cpuDescription;
    if (!cpu.empty()) {
        add(out, "CPU : %s", cpu.c_str());
        // The frequency is added only for a vendor other than "GenuineIntel" and only when it is
        // positive.
        if (f.cpuVendor != "GenuineIntel" && f.cpuMhz > 0)
            add(out, " ~%dMHz", f.cpuMhz);
        out += "\n";
    }
    // This tab-indented line is always written, even when both counts are zero and there are no
    // extensions; 4 physical cores, 8 logical processors and extensions SSE2 and AVX give "\tPC4
    // LC8 SSE2 AVX".
    out += "\t";
    if (f.physicalCores)
        add(out, "PC%i", f.physicalCores);
    if (f.logicalProcessors)
        add(out, " LC%i", f.logicalProcessors);
    for (const std::string &ext : f.cpuExtensions)
        out += " " + ext;
    out += "\n";
    add(out, "Memoy : %d/%dMB\n", static_cast<int>(f.freeMemoryMb),
        static_cast<int>(f.totalMemoryMb));
    for (const SoundDeviceFacts &s : f.soundDevices)
        add(out, "Sound : %s / %s\n", s.driver.c_str(), s.description.c_str());
    // The GPU, VRAM and Driver lines appear only when a GPU name is known.
    if (!f.gpuName.empty()) {
        add(out, "GPU : %s\n", f.gpuName.c_str());
        add(out, "VRAM : %luMB\n", static_cast<unsigned long>(f.videoMemoryMb));
        add(out, "Driver : %s %s\n", f.gpuVendor.c_str(), f.gpuVersion.c_str());
    }
    // A width of 0 leaves out the mode line; a refresh rate of 0 or less leaves the number empty,
    // giving " Hz".
    if (monitor.width > 0) {
        add(out, "Mode : %d x %d %dbit", monitor.width, monitor.height, monitor.bitsPerPixel);
        add(out, " %sHz\n", monitor.refreshHz > 0 ? std::to_string(monitor.refreshHz).c_str() : "");
    }
    return out;
}

void systemReportWrite(const std::string &folder)
{
    std::error_code ec;
    // An empty folder means the current directory; when the folder is missing and cannot be
    // created, the function returns without writing or reporting anything.
    if (!folder.empty() && !std::filesystem::exists(folder, ec) &&
        !std::filesystem::create_directories(folder, ec))
        return;
    // The folder is joined without a separator, so a non-empty folder must already end in one.
    std::string path = folder + "Information.txt";
    // Mode "wb" truncates the previous report, which makes each run start the file afresh.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ReportError(std::string("PrintVideoController\nInformation.txt ") + std::strerror(errno));
        return;
    }
    SystemFacts facts;
    platformSystemFacts(facts);
    MonitorFacts monitor;
    PlatformRect rect;
    // Each monitor hook may be absent; a missing hook leaves its field at 0.
    if (g_platform.monitorRect && g_platform.monitorRect(rect)) {
        monitor.width = rect.w;
        monitor.height = rect.h;
    }
    if (g_platform.monitorBitsPerPixel)
        monitor.bitsPerPixel = g_platform.monitorBitsPerPixel();
    if (g_platform.monitorRefreshRate)
        monitor.refreshHz = g_platform.monitorRefreshRate();
    std::string text = systemReportText(facts, monitor);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    // The globals change only after a successful write; when the file cannot be opened they keep
    // their earlier values.
    g_reportFreeMemoryMb = facts.freeMemoryMb;
    g_reportVideoMemoryMb = facts.videoMemoryMb;
}
