/*
 * Turns argv into a LaunchOptions record. parseLaunchOptions walks the arguments once: it splits
 * each "--name=value" and checks it by its name, and it takes the single argument that is not an
 * option as the game folder. Only when the whole line has parsed does checkOptionPaths look at the
 * files that --input and --log name. A help or version request ends the walk at once, so the
 * arguments after it are neither parsed nor checked. launchUsage supplies the text for help and
 * usage errors.
 */
#include "shell/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The process-wide record that other modules read for this run's options, for example the
// screenshot file, the stats flag and the headless answer.
LaunchOptions g_launch;

namespace {

// Accepts only 1 to 12 ASCII digits, so a sign, a space or an empty text fails before strtoll
// runs. The largest text that can pass, 999999999999, fits in int64, so the conversion cannot
// overflow. The value must then be at most limit: "10001" fails against 10000.
bool parseUnsigned(const std::string &text, int64_t limit, int64_t &out)
{
    if (text.empty() || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return out <= limit;
}

// Files named by options must be usable before the game starts: a replay file that is a
// folder would replay nothing, and a log in a missing folder would silently stay unwritten.
bool checkOptionPaths(const LaunchOptions &options, std::string &error)
{
    namespace fs = std::filesystem;
    // The error_code overloads report failures through ec instead of throwing. ec is never read,
    // so a path that cannot be examined counts as neither a folder nor an existing file, and
    // --input then reports it as missing.
    std::error_code ec;
    if (!options.inputFile.empty()) {
        fs::file_status input = fs::status(options.inputFile, ec);
        // The folder test comes first because a folder would also pass the existence test below.
        if (fs::is_directory(input)) {
            error = "--input names a folder, not a file: '" + options.inputFile + "'";
            return false;
        }
        if (!fs::exists(input)) {
            error = "--input names no existing file: '" + options.inputFile + "'";
            return false;
        }
    }
    if (!options.logFile.empty()) {
        fs::path log(options.logFile);
        // The log file itself need not exist, only its folder. For "game.log" there is no parent,
        // so "." is checked; for "logs/game.log" the folder checked is "logs".
        fs::path folder = log.has_parent_path() ? log.parent_path() : fs::path(".");
        if (fs::is_directory(log, ec)) {
            error = "--log names a folder, not a file: '" + options.logFile + "'";
            return false;
        }
        if (!fs::is_directory(folder, ec)) {
            error = "--log: the folder '" + folder.string() + "' does not exist";
            return false;
        }
    }
    return true;
}

} // namespace

const char *launchUsage()
{
    return "usage: tsuzuri [options] [GAME_DIR]\n"
           "\n"
           "Plays the game in GAME_DIR (default: the executable's folder when it holds\n"
           "script.dat, else the current folder). GAME_DIR may also be a game source folder\n"
           "(script/, arc/, files/, scripts in UTF-8), which is packed as it starts.\n"
           "\n"
           "options:\n"
           "  --headless              no window and no sound device; dialogs are logged to\n"
           "                          standard error and answered with --answer\n"
           "  --answer=yes|no|cancel  the answer headless dialogs give (default yes)\n"
           "  --save-dir=DIR          base folder for every player file\n"
           "  --clock=real|step:N     step:N advances a virtual clock N ms per drawn frame\n"
           "                          and by every sleep or wait (reproducible runs)\n"
           "  --input=FILE            replays input events from FILE (TIME KIND ARGS per line)\n"
           "  --screenshot=FILE       writes the last presented frame as PNG when the run ends\n"
           "  --timeout=MS            ends the run after MS clock milliseconds\n"
           "  --log=FILE              also writes Information.txt lines to FILE (in an\n"
           "                          existing folder)\n"
           "  --audio-out=FILE        headless: writes what the mixer plays to FILE as a WAV\n"
           "                          (44.1 kHz, 16-bit stereo); without it headless audio\n"
           "                          is silent\n"
           "  --stats                 prints the frames drawn and the draw calls, texture\n"
           "                          binds and quads of the last frame when the run ends\n"
           "  --strict                the first script error (or warning) ends the run with\n"
           "                          exit status 3 (for a game's tests and CI)\n"
           "  --watch                 with a game source folder: reloads edited scripts and\n"
           "                          resources while the game runs, restarting at the\n"
           "                          label the player is in (variables are kept)\n"
           "  --crash-before-rename=NAME\n"
           "                          crash tests: the process kills itself (SIGKILL) when a\n"
           "                          file named NAME is written and about to replace the old\n"
           "                          one (a save slot: save001.dat)\n"
           "  -h, --help              prints this text\n"
           "  --version               prints the version\n"
           "\n"
           "exit status: 0 after a normal end, 1 when the game cannot start, 2 for a bad\n"
           "command line, 3 when --strict ended the run at an error\n";
}

// Each argument either returns at once (help, version, error) or updates options. The path checks
// run only after the last argument, so an error in a later option is reported before any file
// problem.
ParseResult parseLaunchOptions(int argc, char **argv, LaunchOptions &options, std::string &error)
{
    // Resetting first means a reused record keeps nothing from an earlier parse. args copies every
    // element, argv[0] included, because getArg reads the whole command line.
    options = LaunchOptions{};
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "-h" is the only short option. Any other word with a single dash, such as "-v", falls
        // through to the game-folder branch below.
        if (arg == "-h")
            return ParseResult::Help;
        // A word after "--" is taken as the folder even if it starts with dashes: "-- --odd" sets
        // gameDir to "--odd". Only that one word is taken, and later words are parsed as options
        // again.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--" && i + 1 < argc)
                arg = argv[++i];
            if (!options.gameDir.empty()) {
                error =
                    "more than one game folder given: '" + options.gameDir + "' and '" + arg + "'";
                return ParseResult::Error;
            }
            options.gameDir = arg;
            continue;
        }
        // The split is at the first '=', so "--log=a=b" gives the name "log" and the value "a=b".
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Both "--answer" (no '=') and "--answer=" (empty value) fail here with the same message.
        auto needValue = [&]() {
            if (!hasValue || value.empty()) {
                error = "option --" + name + " needs a value (--" + name + "=...)";
                return false;
            }
            return true;
        };
        if (name == "help") {
            return ParseResult::Help;
        } else if (name == "version") {
            return ParseResult::Version;
        } else if (name == "headless") {
            // Even "--headless=" with nothing after it counts as having a value and is refused.
            if (hasValue) {
                error = "option --headless takes no value";
                return ParseResult::Error;
            }
            options.headless = true;
        } else if (name == "stats" || name == "strict" || name == "watch") {
            if (hasValue) {
                error = "option --" + name + " takes no value";
                return ParseResult::Error;
            }
            (name == "stats"    ? options.stats
             : name == "strict" ? options.strict
                                : options.watch) = true;
        } else if (name == "answer") {
            if (!needValue())
                return ParseResult::Error;
            if (value != "yes" && value != "no" && value != "cancel") {
                error = "--answer must be yes, no or cancel, not '" + value + "'";
                return ParseResult::Error;
            }
            options.answer = value;
        } else if (name == "crash-before-rename") {
            if (!needValue())
                return ParseResult::Error;
            if (value.find('/') != std::string::npos) {
                error =
                    "--crash-before-rename takes a file name without a folder, not '" + value + "'";
                return ParseResult::Error;
            }
            options.crashBeforeRename = value;
        } else if (name == "save-dir" || name == "input" || name == "screenshot" || name == "log" ||
                   name == "audio-out") {
            // The chained conditional picks which string field receives the value. If an option is
            // given twice, the later value replaces the earlier one without an error.
            if (!needValue())
                return ParseResult::Error;
            (name == "save-dir"     ? options.saveDir
             : name == "input"      ? options.inputFile
             : name == "screenshot" ? options.screenshotFile
             : name == "log"        ? options.logFile
                                    : options.audioOutFile) = value;
        } else if (name == "clock") {
            if (!needValue())
                return ParseResult::Error;
            int64_t step = 0;
            // "real" stores 0, which is the same as the default. "step:0" fails the step > 0 test,
            // and "step:" fails parseUnsigned because the text is empty.
            if (value == "real") {
                options.clockStepMs = 0;
            } else if (value.rfind("step:", 0) == 0 &&
                       parseUnsigned(value.substr(5), 10000, step) && step > 0) {
                // step is at most 10000 here, so it fits in uint32_t.
                options.clockStepMs = static_cast<uint32_t>(step);
            } else {
                error =
                    "--clock must be real or step:N with N from 1 to 10000, not '" + value + "'";
                return ParseResult::Error;
            }
        } else if (name == "timeout") {
            if (!needValue())
                return ParseResult::Error;
            int64_t ms = 0;
            // The 12-digit cap makes 999999999999 the largest accepted timeout, and 0 is accepted.
            // A negative timeout, which means none, comes only from leaving the option out.
            if (!parseUnsigned(value, 1000000000000LL, ms)) {
                error = "--timeout must be a number of milliseconds, not '" + value + "'";
                return ParseResult::Error;
            }
            options.timeoutMs = ms;
        } else {
            // The message quotes the whole argument, value included: "--colour=1" is reported as
            // '--colour=1'.
            error = "unknown option '" + arg + "'";
            return ParseResult::Error;
        }
    }
    return checkOptionPaths(options, error) ? ParseResult::Run : ParseResult::Error;
}
