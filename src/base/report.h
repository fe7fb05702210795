#pragma once
// Error reporting. Every error ends in ReportError: one line appended to Information.txt, the
// message on standard error, and (with a window system) a modal message box. Commands report
// through errorc, which first adds where the error happened: the subroutine being entered, the
// gosub chain, the script and line and the command's name, or the Lua/Squirrel call stack.
// All texts are Shift_JIS bytes.

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
// Plain report: no context added. show != 0 reports, show == 0 writes to standard output.
void errord(const char *message, int show = 1);
// Command report: context, then as errord.
void errorc(const char *message, int show = 1);
// Stores the address of the 128-byte current command name buffer into *out.
void getErrorCmd(char **out);
}

void ReportError(std::string_view message);
// As ReportError without the message box: for notices that must not stop the game (a machine
// without a sound device plays on silently).
void reportLog(std::string_view message);
void errorc(const std::string &message, int show = 1);
void errord(const std::string &message, int show = 1);

// The name every report names. Commands set it first, before anything can fail.
void setCommandName(std::string_view name);
const char *commandName();

// Which language the current command was called from; selects the context format.
enum class ContextLanguage { Plain = 0, Script = 1, Lua = 2, Squirrel = 3 };
extern ContextLanguage g_reportLanguage;

// Hosts install the formatter of their call stack (appended after "name message").
using StackContextFn = std::string (*)();
void reportSetStackContext(ContextLanguage language, StackContextFn fn);
// The script language's context around message: the subroutine being entered, the gosub
// chain, the script and line, then commandName. The script runtime provides it.
using ScriptContextFn = std::string (*)(std::string_view message, std::string_view commandName);
void reportSetScriptContext(ScriptContextFn fn);

// Where Information.txt lives: the game folder until a save folder is chosen. extraLogPath is
// an additional copy (the --log option), "" for none.
void reportSetLogFolder(const std::string &folder);
const std::string &reportLogFolder();
void reportSetExtraLog(const std::string &path);

// Whether reports show message boxes (false when headless).
void reportSetShowBoxes(bool show);
// Whether reports are echoed to standard error (fuzz targets turn it off).
void reportSetEcho(bool echo);

// Informational dialogs that share the reporter's box handling. Labels replace Yes/No.
bool confirmBox(std::string_view messageSjis);
enum class ConfirmCancelAnswer { Yes, No, Cancel };
ConfirmCancelAnswer confirmCancelBox(std::string_view messageSjis, std::string_view yesLabelSjis,
                                     std::string_view noLabelSjis);
void informationBox(std::string_view messageSjis);

// Writes a console line (a command that asked not to show its message).
void consoleWrite(std::string_view textSjis);

// The full context message errorc would report for message, without reporting it.
std::string reportContextMessage(std::string_view message);

// Notes for game authors on the terminal. After a report's own text is echoed to standard
// error, the installed function may add one English line in the compilers' form
// ("script/0.txt:12: error: ..."). It also decides whether the report is echoed at all: a
// follow-on of an error already shown is left out of the terminal (Information.txt and the
// message box keep every report). commandMessage is errorc's message without its context, ""
// for a plain report.
struct AuthorNote {
    bool echo = true;
    std::string lineUtf8; // "" for none
};
using AuthorNoteFn = AuthorNote (*)(std::string_view reportedSjis,
                                    std::string_view commandMessageSjis);
void reportSetAuthorNote(AuthorNoteFn fn);
// Detail for the next author note, in English (the file a load could not find, the argument
// count a command expects); the next report consumes it.
void reportHint(std::string_view hintUtf8);
std::string reportTakeHint();
// Called after every report (strict mode ends the run from here).
using ReportedFn = void (*)();
void reportSetOnReport(ReportedFn fn);
