// Commands that reach outside the engine: shellExecute, fileDownload, isNetworkAlive,
// setClipboard, getArg, getWin64 and the embedded 3-D player (executeUnity, liveUnity,
// releaseUnity).

#include "base/codepage.h"
#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "base/report.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "resource/archive.h"
#include "resource/paths.h"
#include "shell/display.h"
#include "shell/external_programs.h"
#include "shell/options.h"
#include "shell/shell_messages.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

HttpFetchOptions g_downloadOptions;

namespace {

constexpr int kShellStarted = 42; // above 32: the shell's "started"
constexpr int kShellFileNotFound = 2;
constexpr int kShellAccessDenied = 5;
constexpr int kShellNoAssociation = 31;

// The process id of the last player cmd_executeUnity started, or 0 when there is none.
// cmd_releaseUnity reports 1 for 0 without ending anything, and externalProgramsReset sets it back
// to 0 without ending the process.
ProcessId s_player = 0;

// True only when argument i holds a string; a number passed where text is expected fails this test
// and is not converted.
bool isText(CommandArgs a, int i) { return g_ctx.argType(a, i) == g_ctx.stringType; }

// "scheme:" with a scheme of two or more letters (a single letter would be a drive).
bool looksLikeUrl(const std::string &text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        // The first character must be a letter; digits, '+', '-' and '.' count only after it. So
        // "1ab:x" fails while "svn+ssh:x" passes.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

// Starts argv[0] with the rest of argv as its arguments. Success gives 42; on failure the reason
// goes to stderr, and errno EACCES becomes 5 while any other failure becomes 31.
int startResult(const std::vector<std::string> &argv)
{
    ProcessId pid = 0;
    std::string error;
    int err = 0;
    if (processStart(argv, pid, error, &err))
        return kShellStarted;
    // argv[0] is read without a check, so callers must pass at least one element, as both callers
    // here do.
    std::fprintf(stderr, "tsuzuri: %s could not be started: %s\n", argv[0].c_str(), error.c_str());
    return err == EACCES ? kShellAccessDenied : kShellNoAssociation;
}

// Prints the text only while the caller's static flag is still false. A command repeated by the
// script therefore writes its explanation to stderr once per run.
void tellOnce(bool &told, const char *text)
{
    if (!told)
        std::fprintf(stderr, "tsuzuri: %s\n", text);
    told = true;
}

} // namespace

int externalOpen(const std::string &fileUtf8, const std::string &parametersUtf8)
{
    std::string target = fileUtf8;
    // An address skips the existence check and goes straight to the opener. Anything else is
    // converted through Shift_JIS to a file system path first.
    if (!looksLikeUrl(target)) {
        target = toFileSystemPath(utf8ToSjis(fileUtf8));
        std::error_code ec;
        // An empty converted path, or one that does not exist or cannot be checked, returns 2
        // before any process is started.
        if (target.empty() || !fs::exists(target, ec))
            return kShellFileNotFound;
        if (processIsExecutable(target)) {
            // A bare name such as "tool" becomes "./tool", so it is taken as a path relative to
            // the current folder and not as a plain program name.
            std::vector<std::string> argv{target.find('/') == std::string::npos ? "./" + target
                                                                                : target};
            for (std::string &p : processSplitParameters(parametersUtf8))
                argv.push_back(std::move(p));
            return startResult(argv);
        }
    }
    // Documents and addresses go to the desktop's opener, which takes the one target; the
    // parameters belong to programs only.
    std::string opener = processFindOnPath("xdg-open");
    if (opener.empty()) {
        static bool told = false;
        tellOnce(told, "shellExecute: no xdg-open on PATH, so nothing can open documents or "
                       "addresses (install xdg-utils)");
        return kShellNoAssociation;
    }
    // The opener receives exactly one argument, the target; parametersUtf8 is dropped on this
    // path.
    return startResult({opener, target});
}

const char *externalDownloadFailureName(HttpFailure failure)
{
    // Status and TooLarge share one name. None, and any value outside the listed cases, yield the
    // empty string.
    switch (failure) {
    case HttpFailure::None:
        return "";
    case HttpFailure::BadUrl:
        return "InternetCrackUrl Error";
    case HttpFailure::Open:
        return "InternetOpen Error";
    case HttpFailure::Connect:
        return "InternetConnect Error";
    case HttpFailure::Send:
        return "HttpSendRequest Error";
    case HttpFailure::Status:
    case HttpFailure::TooLarge:
        return "HttpQueryInfo Error";
    case HttpFailure::NoLength:
        return "File Size 0";
    }
    return "";
}

bool externalPathAllowed(const std::string &fsPath, const std::string &saveFolder)
{
    if (fsPath.empty())
        return false;
    std::error_code ec;
    // absolute followed by weakly_canonical resolves '.', '..' and links for the part of the path
    // that exists. So "saves/../../x" is judged by where it really points; any error refuses the
    // path.
    fs::path target = fs::weakly_canonical(fs::absolute(fsPath, ec), ec);
    if (ec)
        return false;
    auto inside = [&](const std::string &folder) {
        std::error_code e;
        fs::path root = fs::weakly_canonical(fs::absolute(folder, e), e);
        if (e)
            return false;
        fs::path rel = target.lexically_relative(root);
        // Relative to the root, a file below it gives something like "a/b.txt", the root itself
        // gives ".", and a path outside gives a path starting with "..". Paths that cannot be
        // related give an empty path; only the first case is accepted.
        return !rel.empty() && rel != "." && *rel.begin() != "..";
    };
    // The current folder stands for the game folder; with an empty saveFolder it is the only
    // folder allowed.
    return inside(fs::current_path(ec).string()) || (!saveFolder.empty() && inside(saveFolder));
}

void externalProgramsReset()
{
    s_player = 0;
    g_downloadOptions = HttpFetchOptions{};
}

void cmd_isNetworkAlive(CommandArgs a)
{
    if (!checkArgCount(a, 1, 1))
        return;
    // The result is written back into the single argument as 1 or 0, so that argument must be an
    // integer variable.
    if (!g_ctx.isIntegerVariable(a, 1)) {
        errorc(shell_msg::kFirstIntVar);
        return;
    }
    g_ctx.setInt(a, 1, platformNetworkAlive() ? 1 : 0);
}

// fileDownload url, $body[, path]: with a path the body is also saved there (below the game
// folder or the save folder), whole or not at all.
void cmd_fileDownload(CommandArgs a)
{
    int count = g_ctx.argCount(a, 1);
    // The call takes the url, the result variable and an optional save path.
    if (count != 2 && count != 3) {
        errorc(msg::kBadArgCount);
        return;
    }
    if (!isText(a, 1)) {
        errorc(shell_msg::kFirstNotText);
        return;
    }
    if (!g_ctx.isStringVariable(a, 2)) {
        errorc(shell_msg::kSecondStrVar);
        return;
    }
    std::string url = sjisToUtf8(g_ctx.getText(a, 1));
    std::string pathSjis, fsPath;
    if (count == 3) {
        // The argument index of the save path depends on the context language: 3 for Script, 2
        // otherwise.
        pathSjis = g_ctx.getText(a, g_ctx.language == ContextLanguage::Script ? 3 : 2);
        fsPath = toFileSystemPath(pathSjis);
        std::error_code ec;
        // The path is checked before anything is fetched. A refused path or an existing folder
        // costs no network traffic, and in both cases the result variable is emptied.
        if (!externalPathAllowed(fsPath, settingsSaveFolder()) || fs::is_directory(fsPath, ec)) {
            errorc(pathSjis + " : " + shell_msg::kOutsideFolders);
            g_ctx.setText(a, 2, "");
            return;
        }
    }
    HttpFetchResult result;
    // A failed fetch is only logged to stderr with its failure name and detail; the script gets an
    // empty result and no error.
    if (!httpFetch(url, g_downloadOptions, result)) {
        std::fprintf(stderr, "tsuzuri: fileDownload %s: %s (%s)\n", url.c_str(),
                     externalDownloadFailureName(result.failure), result.detail.c_str());
        g_ctx.setText(a, 2, "");
        return;
    }
    // Folders are made only after a successful fetch. If creating them or writing the file fails,
    // the script gets the create-folder message and an empty result, even though the body arrived.
    if (!fsPath.empty() && (!ensureFolders(pathSjis) || !writeFileAtomic(fsPath, result.body))) {
        errorc(pathSjis + msg::kCannotCreateFolder);
        g_ctx.setText(a, 2, "");
        return;
    }
    g_ctx.setText(a, 2, result.body.c_str()); // up to its first NUL, as text
}

void cmd_shellExecute(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    if (!isText(a, 1)) {
        errorc(shell_msg::kFirstNotText);
        return;
    }
    if (!isText(a, 2)) {
        errorc(shell_msg::kSecondNotText);
        return;
    }
    if (!g_ctx.isIntegerVariable(a, 3)) {
        errorc(shell_msg::kThirdIntVar);
        return;
    }
    // The third argument receives externalOpen's code: 42 when started, otherwise 2, 5 or 31.
    int result = externalOpen(sjisToUtf8(g_ctx.getText(a, 1)), sjisToUtf8(g_ctx.getText(a, 2)));
    g_ctx.setInt(a, 3, result);
}

void cmd_setClipboard(CommandArgs a)
{
    if (!argsCounted(a, 1))
        return;
    // On a platform without a clipboard function the command does nothing; whether setting the
    // text worked is ignored.
    if (g_platform.clipboardSetText)
        (void)g_platform.clipboardSetText(sjisToUtf8(g_ctx.getText(a, 1)));
}

void cmd_getArg(CommandArgs a)
{
    if (!checkArgCount(a, 1, 2))
        return;
    int32_t index = g_ctx.getInt(a, 1);
    const std::vector<std::string> &args = g_launch.args;
    // Index 0 is the first entry of the launch arguments. A negative or too-large index yields
    // empty text and no error.
    if (index < 0 || static_cast<size_t>(index) >= args.size()) {
        g_ctx.setText(a, 2, "");
        return;
    }
    setResultText(a, 2, utf8ToSjis(args[static_cast<size_t>(index)]));
}

void cmd_getWin64(CommandArgs a)
{
    // Writes 0 whenever exactly one argument is given.
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, 0);
}

// The player is started with the stage size and our window's id as its parent; embedding its
// window needs the player to adopt that parent, which the desktop's window system leaves to the
// player, so we can only report that no embedded window was found.
void cmd_executeUnity(CommandArgs a)
{
    if (!checkArgCount(a, 1, 3))
        return;
    std::string path = toFileSystemPath(g_ctx.getText(a, 1));
    // The player receives the stage size and the native window id, 0 when the platform offers no
    // id function. These come before the script's own parameters, which are split into separate
    // arguments.
    std::vector<std::string> argv{
        path,
        "-screen-width",
        std::to_string(g_display.stageWidth),
        "-screen-height",
        std::to_string(g_display.stageHeight),
        "-parentHWND",
        std::to_string(g_platform.windowNativeId ? g_platform.windowNativeId() : 0)};
    for (std::string &p : processSplitParameters(sjisToUtf8(g_ctx.getText(a, 2))))
        argv.push_back(std::move(p));
    // A bare name is made relative to the current folder, as in externalOpen; path keeps the
    // unprefixed form for the failure message.
    if (argv[0].find('/') == std::string::npos)
        argv[0] = "./" + argv[0];
    ProcessId pid = 0;
    std::string error;
    if (!processStart(argv, pid, error)) {
        std::fprintf(stderr, "tsuzuri: executeUnity: %s could not be started: %s\n", path.c_str(),
                     error.c_str());
        g_ctx.setInt(a, 3, 0);
        return;
    }
    // The pid is kept even though no window is embedded, so cmd_liveUnity and cmd_releaseUnity can
    // still watch and end the process.
    s_player = pid;
    static bool told = false;
    tellOnce(told, "executeUnity: the player runs in a window of its own; this platform cannot "
                   "embed another program's window in the game window");
    ReportError(shell_msg::kUnityHandle);
    // The handle result is 0 whether or not the start succeeded, and the handle error is reported
    // after every successful start.
    g_ctx.setInt(a, 3, 0);
}

void cmd_liveUnity(CommandArgs a)
{
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, processRunning(s_player, 10) ? 1 : 0);
}

void cmd_releaseUnity(CommandArgs a)
{
    if (!checkArgCount(a, 1, 1))
        return;
    if (!s_player) {
        g_ctx.setInt(a, 1, 1);
        return;
    }
    int code = processEnd(s_player, 1000);
    // The player is forgotten after one end attempt, whatever processEnd returns, so a second
    // cmd_releaseUnity reports 1.
    s_player = 0;
    g_ctx.setInt(a, 1, code);
}
