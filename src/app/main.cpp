// tsuzuri: plays a game from its script.dat and archives.

#include "app/live_reload.h"
#include "app/modules.h"
#include "app/source_folder.h"
#include "audio/sound.h"
#include "base/report.h"
#include "persist/save_location.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runtime/diagnostics.h"
#include "runtime/interpreter.h"
#include "shell/options.h"
#include "shell/screen.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The game folder: the one named on the command line, else the executable's folder when it
// holds script.dat, else the current folder.
std::string resolveGameDir(const std::string &given)
{
    std::error_code ec;
    if (!given.empty())
        return fs::absolute(given, ec).lexically_normal().string();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(exe.parent_path() / "script.dat", ec))
        return exe.parent_path().string();
    return fs::current_path(ec).string();
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    switch (parseLaunchOptions(argc, argv, g_launch, error)) {
    case ParseResult::Help:
        std::fputs(launchUsage(), stdout);
        return 0;
    case ParseResult::Version:
        std::printf("tsuzuri %s\n", kTsuzuriVersion);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "tsuzuri: %s\n%s", error.c_str(), launchUsage());
        return 2;
    case ParseResult::Run:
        break;
    }

    std::string gameDir = resolveGameDir(g_launch.gameDir);
    std::error_code ec;
    if (!fs::is_directory(gameDir, ec)) {
        std::fprintf(stderr, "tsuzuri: game folder '%s' does not exist\n", gameDir.c_str());
        return 1;
    }
    // A game source folder runs from a private folder it is packed into.
    std::string sourceDir;
    struct RemoveWhenDone {
        std::string folder;
        ~RemoveWhenDone() { sourceFolderRemove(folder); }
    } packed;
    if (sourceFolderDetect(gameDir)) {
        sourceDir = gameDir;
        if (!sourceFolderPack(sourceDir, gameDir, error)) {
            std::fprintf(stderr, "tsuzuri: %s\n", error.c_str());
            return 1;
        }
        packed.folder = gameDir;
        if (fs::exists(fs::path(sourceDir) / "generate.py", ec))
            std::fprintf(stderr,
                         "tsuzuri: warning: %s/generate.py is not run when a source "
                         "folder runs directly; pack the game with tools/pack_game.py "
                         "for the resources it makes\n",
                         sourceDir.c_str());
    } else if (g_launch.watch) {
        std::fprintf(stderr,
                     "tsuzuri: --watch needs a game source folder (one with script/ "
                     "and no script.dat); '%s' is a packed game\n",
                     gameDir.c_str());
        return 2;
    }
    if (!fs::is_regular_file(fs::path(gameDir) / "script.dat", ec)) {
        std::fprintf(stderr,
                     "tsuzuri: '%s' holds no script.dat; pack the game's scripts with "
                     "tsuzuri-pack first\n",
                     gameDir.c_str());
        return 1;
    }
    // Paths given on the command line are relative to where the player started us.
    for (std::string *path : {&g_launch.saveDir, &g_launch.inputFile, &g_launch.screenshotFile,
                              &g_launch.logFile, &g_launch.audioOutFile})
        if (!path->empty())
            *path = fs::absolute(*path, ec).string();
    if (!fileSystemSetCurrentFolder(gameDir)) {
        std::perror("tsuzuri: chdir");
        return 1;
    }

    PlatformConfig config;
    config.headless = g_launch.headless;
    config.clockStepMs = g_launch.clockStepMs;
    config.headlessAnswer = g_launch.answer == "no"       ? BoxAnswer::No
                            : g_launch.answer == "cancel" ? BoxAnswer::Cancel
                                                          : BoxAnswer::Yes;
    platformInit(config);
    platformCatchQuitSignals();
    if (!g_launch.inputFile.empty() && !platformLoadInput(g_launch.inputFile, error)) {
        std::fprintf(stderr, "tsuzuri: %s\n", error.c_str());
        platformShutdown();
        return 1;
    }
    reportSetLogFolder(std::string(fs::current_path(ec).string()) + "/");
    reportSetExtraLog(g_launch.logFile);
    audioSetOutputFile(g_launch.audioOutFile);
    reportSetShowBoxes(!g_launch.headless);
    saveLocationSetOverride(g_launch.saveDir);
    atomicFileCrashBeforeRename(g_launch.crashBeforeRename);
    if (g_launch.timeoutMs >= 0)
        interpreterSetDeadline(g_launch.timeoutMs);
    diagnosticsInstall(g_launch.strict);
    // Renderer errors before `screen` has made the device (a sprite loaded too early) are
    // reported like every other error, not only printed.
    renderSetReporter([](const std::string &message) { ReportError(message); });
    if (g_launch.watch)
        liveReloadStart(sourceDir, gameDir);
    int result = runInterpreter();
    liveReloadStop();
    std::fflush(stdout);
    screenShutdown();
    platformShutdown();
    if (diagnosticsStrictFailed())
        return 3; // --strict: a script error ended the run
    // 0 after a normal end (a quit signal is one); 1 when start-up failed.
    return result == 1 || platformQuitSignalled() ? 0 : 1;
}
