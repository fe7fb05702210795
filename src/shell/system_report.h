#pragma once
// The system report: at every start the display set-up re-creates Information.txt in the save
// folder with a description of the machine, so that a player's support request can include
// it; the run's further report lines and errors are appended after it.

#include "platform/system_info.h"

#include <cstdint>
#include <string>

struct MonitorFacts {
    int width = 0, height = 0, bitsPerPixel = 0, refreshHz = 0;
};

// The report's text for these facts.
std::string systemReportText(const SystemFacts &facts, const MonitorFacts &monitor);

// Gathers the facts (the GL context of the main window current when it exists), re-creates
// folder + "Information.txt" with the report and keeps the free and the video memory for the
// start-up dialog. Reports "PrintVideoController\nInformation.txt ..." when the file cannot be
// created.
void systemReportWrite(const std::string &folder);

// Free physical memory and video memory in MB, as the last report found them (0 = unknown).
extern uint64_t g_reportFreeMemoryMb;
extern uint64_t g_reportVideoMemoryMb;
