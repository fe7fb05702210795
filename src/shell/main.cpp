// tsuzuri: plays a game from its script.dat and archives.

#include "persist/settings.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runtime/interpreter.h"
#include "runtime/report.h"
#include "shell/image_link.h"
#include "shell/screen.h"
#include "shell/options.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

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

// The --screenshot picture: the stage as the last presented frame showed it.
void writeScreenshot()
{
    if (g_launch.screenshotFile.empty())
        return;
    std::string error = "the game never opened its screen";
    if (!renderReady() || !renderWriteStagePng(g_launch.screenshotFile, error))
        std::fprintf(stderr, "tsuzuri: no screenshot written: %s\n", error.c_str());
}

// --stats: what the renderer did, for authors and benchmarks.
void printStats()
{
    if (!g_launch.stats || !renderReady())
        return;
    const RenderStats &s = renderLastStats();
    std::fprintf(stderr, "tsuzuri: %u frames; last frame: %u draw calls, %u texture binds, %u quads\n",
                 renderFrameCount(), s.drawCalls, s.textureBinds, s.quads);
}

void atTeardown()
{
    writeScreenshot();
    printStats();
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    switch (parseLaunchOptions(argc, argv, g_launch, error)) {
    case ParseResult::Help:
        std::fputs(launchUsage(), stdout);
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
    if (!fs::is_regular_file(fs::path(gameDir) / "script.dat", ec)) {
        std::fprintf(stderr,
                     "tsuzuri: '%s' holds no script.dat; pack the game's scripts with "
                     "tsuzuri-pack first\n",
                     gameDir.c_str());
        return 1;
    }
    // Paths given on the command line are relative to where the player started us.
    for (std::string *path : {&g_launch.saveDir, &g_launch.inputFile, &g_launch.screenshotFile,
                              &g_launch.logFile})
        if (!path->empty())
            *path = fs::absolute(*path, ec).string();
    if (chdir(gameDir.c_str()) != 0) {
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
    reportSetShowBoxes(!g_launch.headless);
    if (g_launch.timeoutMs >= 0)
        interpreterSetDeadline(g_launch.timeoutMs);
    interpreterSetTeardownHook(atTeardown);
    g_settingsHooks.applyImage = imageLinkSettings;
    int result = runInterpreter();
    std::fflush(stdout);
    screenShutdown();
    platformShutdown();
    // 0 after a normal end (a quit signal is one); 1 when start-up failed.
    return result == 1 || platformQuitSignalled() ? 0 : 1;
}
