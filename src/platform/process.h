#pragma once
// Starting other programs without a shell: every argument reaches the program as one argv entry
// exactly as given, so spaces, quotes, semicolons and "$(...)" are data, never interpreted.
// Children that end are reaped so none lingers as a zombie.

#include <cstdint>
#include <string>
#include <vector>

// A started program (0 = none).
using ProcessId = int;

// Starts argv[0] (looked up on PATH when it holds no '/') with argv. False with `error` set
// (the system's reason) when it could not be started; errnoOut holds the errno then.
[[nodiscard]] bool processStart(const std::vector<std::string> &argv, ProcessId &pid,
                                std::string &error, int *errnoOut = nullptr);
// True while the process runs; waits up to waitMs for it to end first. An ended process is
// reaped and its exit code kept for processExitCode.
bool processRunning(ProcessId pid, uint32_t waitMs);
// Waits up to timeoutMs for the process to end (polling every 10 ms); when it has not ended by
// then it is killed. Returns its exit code (128 + signal when a signal ended it, 0 when we had
// to kill it).
int processEnd(ProcessId pid, uint32_t timeoutMs);
// Reaps every started child that has ended (never blocks).
void processReapEnded();

// The path of an executable named name on PATH ("" when there is none).
std::string processFindOnPath(const std::string &name);
// True when path names a regular file the process may execute.
bool processIsExecutable(const std::string &path);

// Splits a parameter text into arguments the way a command line is split on the desktop the
// games come from: blanks separate, double quotes group (a quote inside is written \"), and
// nothing else is special. No shell is involved.
std::vector<std::string> processSplitParameters(const std::string &text);
