#pragma once
// The command line of tsuzuri: options that make runs testable and useful to game authors.

#include <cstdint>
#include <string>
#include <vector>

struct LaunchOptions {
    bool headless = false;
    std::string answer = "yes";    // yes | no | cancel: what headless dialogs answer
    std::string saveDir;           // base folder for player files ("" = the normal choice)
    uint32_t clockStepMs = 0;      // 0 = real clock
    std::string inputFile;         // replayed input events
    std::string screenshotFile;    // PNG of the last presented frame, written at the end
    int64_t timeoutMs = -1;        // < 0: none
    std::string logFile;           // extra copy of Information.txt lines
    std::string audioOutFile;      // headless: WAV file of what the mixer produces
    bool stats = false;            // print frame counters to standard error at the end
    bool strict = false;           // the first script error ends the run (exit status 3)
    bool watch = false;            // a source folder's edits are reloaded while the game runs
    std::string crashBeforeRename; // crash tests: the file name whose replacement kills us
    std::string gameDir;           // as given ("" = not given)
    std::vector<std::string> args; // the whole command line, for getArg
};

enum class ParseResult { Run, Help, Version, Error };

// The version --version prints.
constexpr char kTsuzuriVersion[] = "0.1.0";

// Parses argv. On Error, error holds a one-line reason (without the program name).
ParseResult parseLaunchOptions(int argc, char **argv, LaunchOptions &options, std::string &error);

// The usage text printed by --help and after a usage error.
const char *launchUsage();

extern LaunchOptions g_launch;
