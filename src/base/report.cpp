/*
 * Sends error and notice messages to Information.txt in the log folder, to an optional extra log,
 * to standard error and to a platform message box. The reporter's settings, command name and
 * installed callbacks live in file-local statics. errorc builds the context text with
 * reportContextMessage, parks the bare message in s_commandMessage, and hands the context text to
 * errord. errord either reports through ReportError or writes to standard output. ReportError
 * takes the parked message, asks the author-note hook, clears the hint, echoes, shows a box and
 * finally calls the on-report hook.
 */
#include "base/report.h"

#include "base/terminal.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <utility>

// Script by default, so reportContextMessage uses the installed script formatter, or "message
// name", until a caller switches the language.
ContextLanguage g_reportLanguage = ContextLanguage::Script;

namespace {

// A fixed buffer because getErrorCmd hands its address to C callers; setCommandName keeps at most
// 127 bytes plus the terminating zero.
char s_commandName[128] = {};
std::string s_logFolder;
std::string s_extraLog;
bool s_showBoxes = true;
bool s_echo = true;
// Indexed by the ContextLanguage value (0 to 3); reportContextMessage reads only the Lua and
// Squirrel slots.
StackContextFn s_stackContext[4] = {};
ScriptContextFn s_scriptContext = nullptr;
AuthorNoteFn s_authorNote = nullptr;
ReportedFn s_onReport = nullptr;
std::string s_commandMessage; // errorc's message while it reports
std::string s_hint;

void appendLog(const std::string &path, std::string_view message)
{
    // Binary append mode writes the Shift_JIS bytes unchanged, with no newline translation.
    std::FILE *fp = std::fopen(path.c_str(), "ab");
    if (!fp)
        return; // the message is still shown
    std::fwrite(message.data(), 1, message.size(), fp);
    std::fputc('\n', fp);
    std::fclose(fp);
}

// Every text goes through terminalText before reaching the platform; an empty label stays empty.
BoxAnswer showBox(BoxKind kind, const char *title, std::string_view messageSjis,
                  std::string_view yesSjis = {}, std::string_view noSjis = {})
{
    return g_platform.messageBox(kind, title, terminalText(messageSjis), terminalText(yesSjis),
                                 terminalText(noSjis));
}

} // namespace

void setCommandName(std::string_view name)
{
    // A 200-byte name keeps its first 127 bytes.
    size_t n = std::min(name.size(), sizeof s_commandName - 1);
    std::memcpy(s_commandName, name.data(), n);
    s_commandName[n] = '\0';
}

const char *commandName() { return s_commandName; }

// The buffer is static, so the pointer stays usable, and callers see every later setCommandName.
extern "C" void getErrorCmd(char **out)
{
    if (out)
        *out = s_commandName;
}

void reportSetLogFolder(const std::string &folder) { s_logFolder = folder; }
const std::string &reportLogFolder() { return s_logFolder; }
void reportSetExtraLog(const std::string &path) { s_extraLog = path; }
void reportSetShowBoxes(bool show) { s_showBoxes = show; }
void reportSetEcho(bool echo) { s_echo = echo; }

void reportSetStackContext(ContextLanguage language, StackContextFn fn)
{
    s_stackContext[static_cast<int>(language)] = fn;
}

void reportSetScriptContext(ScriptContextFn fn) { s_scriptContext = fn; }

void reportSetAuthorNote(AuthorNoteFn fn) { s_authorNote = fn; }
void reportHint(std::string_view hintUtf8) { s_hint.assign(hintUtf8); }
// The hint is handed out once and left empty, so a second take returns "".
std::string reportTakeHint() { return std::exchange(s_hint, std::string()); }
void reportSetOnReport(ReportedFn fn) { s_onReport = fn; }

void reportLog(std::string_view message)
{
    // The folder is joined by plain concatenation, so it has to end in a separator; an empty
    // folder names the file relative to the working directory.
    appendLog(s_logFolder + "Information.txt", message);
    if (!s_extraLog.empty())
        appendLog(s_extraLog, message);
    if (s_echo) {
        // Pending standard output is flushed first so the report appears after it, not
        // interleaved.
        std::fflush(stdout);
        terminalWrite(stderr, message);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void ReportError(std::string_view message)
{
    // Taken before anything else so the parked text belongs only to this report; a plain errord
    // finds it empty.
    const std::string commandMessage = std::exchange(s_commandMessage, std::string());
    appendLog(s_logFolder + "Information.txt", message);
    if (!s_extraLog.empty())
        appendLog(s_extraLog, message);
    AuthorNote note;
    // Without a note function the defaults hold: echoed, and no extra line.
    if (s_authorNote)
        note = s_authorNote(message, commandMessage);
    // Cleared after the note function had its chance to take it, so an unused hint does not reach
    // the next report.
    s_hint.clear();
    if (s_echo && note.echo) {
        std::fflush(stdout);
        terminalWrite(stderr, message);
        std::fputc('\n', stderr);
        if (!note.lineUtf8.empty()) {
            std::fputs(note.lineUtf8.c_str(), stderr);
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }
    if (s_showBoxes && g_platform.messageBox)
        showBox(BoxKind::Error, "Error", message);
    // Called last, after log, echo and box, so a hook that ends the run leaves every output
    // written.
    if (s_onReport)
        s_onReport();
}

void errord(const std::string &message, int show)
{
    // With show == 0, nothing reaches the log files, the note hook or the on-report hook; only
    // standard output.
    if (show) {
        ReportError(message);
    } else {
        consoleWrite(message);
    }
}

extern "C" void errord(const char *message, int show) { errord(std::string(message), show); }

std::string reportContextMessage(std::string_view message)
{
    std::string out;
    // With command name "foo" and message "bad": Plain gives "bad", Lua and Squirrel give "foo
    // bad" plus the installed stack text, and Script gives the formatter's result or "bad foo".
    switch (g_reportLanguage) {
    case ContextLanguage::Plain:
        return std::string(message);
    case ContextLanguage::Lua:
    case ContextLanguage::Squirrel:
        out = std::string(s_commandName) + " " + std::string(message);
        if (StackContextFn fn = s_stackContext[static_cast<int>(g_reportLanguage)])
            out += fn();
        return out;
    case ContextLanguage::Script:
        break;
    }
    if (s_scriptContext)
        return s_scriptContext(message, s_commandName);
    return std::string(message) + " " + s_commandName;
}

void errorc(const std::string &message, int show)
{
    std::string context = reportContextMessage(message);
    // Parked only when reporting; ReportError takes it, and the clear below covers the console
    // path.
    if (show)
        s_commandMessage = message;
    errord(context, show);
    s_commandMessage.clear();
}

extern "C" void errorc(const char *message, int show) { errorc(std::string(message), show); }

void consoleWrite(std::string_view textSjis)
{
    terminalWrite(stdout, textSjis);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool confirmBox(std::string_view messageSjis)
{
    // Any answer but Yes, including Ok, counts as false.
    return showBox(BoxKind::Confirm, "Confirm", messageSjis) == BoxAnswer::Yes;
}

ConfirmCancelAnswer confirmCancelBox(std::string_view messageSjis, std::string_view yesLabelSjis,
                                     std::string_view noLabelSjis)
{
    // Ok is treated as Yes; Cancel and any answer not listed fall through to Cancel.
    switch (showBox(BoxKind::ConfirmCancel, "Confirm", messageSjis, yesLabelSjis, noLabelSjis)) {
    case BoxAnswer::Yes:
    case BoxAnswer::Ok:
        return ConfirmCancelAnswer::Yes;
    case BoxAnswer::No:
        return ConfirmCancelAnswer::No;
    case BoxAnswer::Cancel:
        break;
    }
    return ConfirmCancelAnswer::Cancel;
}

void informationBox(std::string_view messageSjis)
{
    showBox(BoxKind::Information, "Information", messageSjis);
}
