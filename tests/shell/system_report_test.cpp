// The system report: its lines from known facts, and Information.txt re-created each run.

#include "base/report.h"
#include "platform/platform.h"
#include "shell/system_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Fills every field with fixed values, so the report text is the same on any machine and can be
// compared whole.
SystemFacts sampleFacts()
{
    SystemFacts f;
    f.programFolder = "/games/demo/";
    f.programName = "tsuzuri";
    f.programTimeKnown = true;
    // Year, month, day, hour, minute, second, in that order; the expected text shows them as
    // 2026/01/02 03:04:05, each part after the year padded to two digits.
    int time[6] = {2026, 1, 2, 3, 4, 5};
    std::copy(time, time + 6, f.programTime);
    f.computerName = "host";
    f.volumeSerial = 0x1A2B3C;
    f.manufacturer = "Maker";
    f.model = "Box";
    f.osName = "Debian GNU/Linux 12";
    f.os64 = true;
    f.osVersion = "6.1.0";
    f.osBuild = "#1 SMP";
    f.freeMemoryMb = 3000;
    f.totalMemoryMb = 8000;
    f.cpuVendor = "GenuineIntel";
    f.cpuBrand = "Intel(R) Core(TM) i5";
    f.cpuDescription = "model name text";
    f.cpuMhz = 2400;
    f.physicalCores = 4;
    f.logicalProcessors = 8;
    f.cpuExtensions = {"MMX", "SSE", "SSE2"};
    f.soundDevices = {{"HDA-Intel", "HDA Intel PCH"}};
    f.gpuName = "llvmpipe";
    f.gpuVendor = "Mesa";
    f.gpuVersion = "4.5 (Core Profile) Mesa 22.3.6";
    f.videoMemoryMb = 512;
    return f;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, since the
// iterator then starts at its end.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SystemReport, LinesFromTheFacts)
{
    MonitorFacts monitor{1920, 1080, 32, 60};
    std::string text = systemReportText(sampleFacts(), monitor);
    // "PC4 LC8" comes from the 4 physical cores and 8 logical processors, followed by the
    // extensions in their order; the Driver line joins gpuVendor and gpuVersion, and the Mode line
    // comes from the monitor facts, not from SystemFacts.
    EXPECT_EQ(text, "Cwd: /games/demo/\n"
                    "\ttsuzuri: 2026/01/02 03:04:05\n"
                    "UID : 30P75JCJOOJ67001A2B3C\n"
                    "Model : Maker / Box\n"
                    "OS : Debian GNU/Linux 12 64bit (6.1.0) #1 SMP\n"
                    "CPU : Intel(R) Core(TM) i5\n"
                    "\tPC4 LC8 MMX SSE SSE2\n"
                    "Memoy : 3000/8000MB\n"
                    "Sound : HDA-Intel / HDA Intel PCH\n"
                    "GPU : llvmpipe\n"
                    "VRAM : 512MB\n"
                    "Driver : Mesa 4.5 (Core Profile) Mesa 22.3.6\n"
                    "Mode : 1920 x 1080 32bit 60Hz\n");
}

TEST(SystemReport, ProcessorLineFallsBack)
{
    struct Case {
        const char *vendor, *brand, *description;
        const char *line; // "" = no CPU line
    } cases[] = {
        {"GenuineIntel", "Brand", "Description", "CPU : Brand\n"},
        {"GenuineIntel", "", "Description", "CPU : Description\n"},
        {"AuthenticAMD", "Ryzen", "", "CPU : Ryzen ~2400MHz\n"},
        {"AuthenticAMD", "", "", ""},
    };
    // Each case changes only the three processor strings: a brand wins, a description stands in
    // when the brand is empty, a brand with an empty description gets "~2400MHz" from cpuMhz, and
    // with neither the CPU line is left out.
    for (const Case &c : cases) {
        SystemFacts f = sampleFacts();
        f.cpuVendor = c.vendor;
        f.cpuBrand = c.brand;
        f.cpuDescription = c.description;
        std::string text = systemReportText(f, MonitorFacts{});
        // The search is framed by the newline before and "\tPC4" after, so the CPU line must
        // directly precede the core-count line.
        if (*c.line)
            EXPECT_NE(text.find(std::string("\n") + c.line + "\tPC4"), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("CPU :"), std::string::npos) << text;
    }
}

TEST(SystemReport, EachRunReplacesTheLastReport)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "tsz_report_test/save/";
    // folder ends in a slash, so its first parent_path only drops the empty last part and the
    // second reaches tsz_report_test; removing that tree makes the run start with no folder at
    // all.
    fs::remove_all(folder.parent_path().parent_path());
    PlatformConfig config;
    config.headless = true;
    platformInit(config);
    // With no message boxes and no echo, ReportError only writes to the log in the given folder.
    reportSetShowBoxes(false);
    reportSetEcho(false);
    reportSetLogFolder(folder.string());

    systemReportWrite(folder.string()); // creates the missing folder
    ReportError("first run's error");
    // The second write starts the file anew: the first error must be gone, while the error
    // reported after it is appended below the report.
    systemReportWrite(folder.string());
    ReportError("second run's error");
    std::string text = readFile((folder / "Information.txt").string());
    EXPECT_EQ(text.rfind("Cwd: ", 0), 0u) << text;
    EXPECT_EQ(text.find("first run's error"), std::string::npos);
    EXPECT_NE(text.find("\nsecond run's error\n"), std::string::npos);
    EXPECT_NE(text.find("\nMemoy : "), std::string::npos);
    EXPECT_GT(g_reportFreeMemoryMb, 0u) << "the free memory is kept for the start-up dialog";

    // Puts the report settings back so later tests get boxes and echo again.
    reportSetLogFolder("");
    reportSetEcho(true);
    reportSetShowBoxes(true);
    platformShutdown();
    fs::remove_all(folder.parent_path().parent_path());
}

} // namespace
