/*
 * Turns the interpreter's reports into one-line English diagnostics on the terminal, counts errors
 * and warnings, and in strict mode ends the run at the first report or warning. diagnosticsInstall
 * resets all state and registers authorNote and onReport with the report module. authorNote is
 * then asked about each report: before a script runs it handles only label-scan reports, and
 * afterwards it hides repeats by place and routes to commandError or plainError. Nearest and
 * editDistance supply the "did you mean" suggestions from the command names and the label table,
 * and diagnosticsWarn gives argument warnings once per place.
 */
#include "runtime/diagnostics.h"

#include "base/codepage.h"
#include "base/command_list.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/terminal.h"
#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

namespace {

// Set by diagnosticsInstall; when true, any report while running (onReport) or any warning sets
// s_strictFailed and requests the end of the run.
bool s_strict = false;
bool s_strictFailed = false;
// Raised for every report authorNote gets while running, repeats it hides included; before
// running, only for the label-scan reports it recognises.
int s_errors = 0;
int s_warnings = 0;
// A Lua or Squirrel file failed to load: calls of the functions it would have defined then
// fail too, and those reports are left off the terminal.
bool s_chunkLoadFailed = false;

// Where the interpreter is: the slot, line and pair of the command running now.
struct Place {
    // All -1 is the place returned when nothing runs, and the starting value of s_lastShown.
    int slot = -1;
    int line = -1;
    int token = -1;
    // Needed for std::set ordering: compares slot, then line, then token.
    bool operator<(const Place &o) const
    {
        return std::tie(slot, line, token) < std::tie(o.slot, o.line, o.token);
    }
    bool operator==(const Place &o) const
    {
        return slot == o.slot && line == o.line && token == o.token;
    }
};

// A report at this same place is hidden whatever its message, so a loop that keeps failing shows
// one line.
Place s_lastShown;          // the place of the last report shown on the terminal
std::set<Place> s_warnedAt; // warnings are given once per place
// The string is the command's message, or the whole reported text when the command gave none.
std::set<std::pair<Place, std::string>> s_shown; // (place, message) already on the terminal

// Every command a script can call: the ones still to come are left out, as a suggestion of
// one would only lead to another error.
#define TSZ_NAME_Body(name) #name,
#define TSZ_NAME_Raw(name) #name,
#define TSZ_NAME_Todo(name)
#define TSZ_NAME(family, name, frontEnds, status) TSZ_NAME_##status(name)
const char *const kCommandNames[] = {TSZ_CORE_COMMANDS(TSZ_NAME) TSZ_ENGINE_COMMANDS(TSZ_NAME)};
#undef TSZ_NAME
#undef TSZ_NAME_Todo
#undef TSZ_NAME_Raw
#undef TSZ_NAME_Body

// Slot 0 without a key means no script has started, as during the label scan at start-up.
bool running() { return g_slots[0].key != 0; }

// Returns the all -1 place when nothing runs.
Place currentPlace()
{
    if (!running())
        return {};
    return {g_interp.currentSlot, g_interp.currentLine, g_interp.currentToken};
}

// Only called while running. The line is held zero-based and shown one-based: currentLine 4 prints
// ":5".
std::string placeText()
{
    const ScriptSlot &slot = g_slots[g_interp.currentSlot];
    return diagnosticsScriptPath(slot.key) + ":" + std::to_string(g_interp.currentLine + 1);
}

// A command called from Lua or Squirrel is placed at the innermost level of that language's
// stack ("\n\tlua/cmd.lua:3: main" in the report), else at the script line that called in.
std::string embeddedPlace(std::string_view reported)
{
    if (g_reportLanguage == ContextLanguage::Lua || g_reportLanguage == ContextLanguage::Squirrel) {
        // Example: a report ending "\n\tlua/cmd.lua:3: main" gives level "lua/cmd.lua:3: main",
        // colons at 11 and 13, and the place "lua/cmd.lua:3"; without a second colon it falls back
        // to the script line.
        size_t at = reported.find("\n\t");
        if (at != std::string_view::npos) {
            std::string_view level = reported.substr(at + 2);
            size_t colon = level.find(':');
            size_t second = colon == std::string_view::npos ? colon : level.find(':', colon + 1);
            if (second != std::string_view::npos)
                return terminalText(level.substr(0, second));
        }
    }
    return placeText();
}

// The first line of a report, in UTF-8 (the author's note stays on one line).
std::string firstLine(std::string_view textSjis)
{
    // With no line break, find_first_of gives npos and the whole text is kept.
    std::string_view line = textSjis.substr(0, textSjis.find_first_of("\r\n"));
    return terminalText(line);
}

bool endsWith(std::string_view s, std::string_view tail)
{
    // A tail longer than s gives false instead of an out-of-range substring.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    // Only ASCII letters are changed, so Shift-JIS bytes pass through unaltered.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
size_t editDistance(std::string_view a, std::string_view b)
{
    // d is a flat table of (a.size()+1) rows by width columns; cell (i, j) holds the distance
    // between the first i bytes of a and the first j of b, the first row and column being pure
    // inserts or deletes. The last cell is the answer: "scren" to "screen" is 1.
    const size_t width = b.size() + 1;
    std::vector<size_t> d((a.size() + 1) * width);
    for (size_t i = 0; i <= a.size(); ++i)
        d[i * width] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t &cell = d[i * width + j];
            cell = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                             d[(i - 1) * width + j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of two neighbouring bytes costs one edit, so "ab" to "ba" is 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cell = std::min(cell, d[(i - 2) * width + j - 2] + 1);
        }
    return d.back();
}

// The nearest of the candidates fed to consider(), when near enough to be a misspelling.
struct Nearest {
    // Both sides are lowered, so case never counts. The limit is a third of the name's length, at
    // least 1: a nine-letter name accepts three edits, a two-letter name one.
    explicit Nearest(std::string_view name)
        : wanted(lower(name)), limit(std::max<size_t>(1, name.size() / 3))
    {
    }
    void consider(std::string_view candidate)
    {
        if (candidate.empty())
            return;
        size_t d = editDistance(wanted, lower(candidate));
        // The strict < keeps the first candidate among equal distances; best stays empty when none
        // is within the limit.
        if (d <= limit && d < bestDistance) {
            bestDistance = d;
            best.assign(candidate);
        }
    }
    std::string wanted;
    size_t limit;
    size_t bestDistance = SIZE_MAX;
    std::string best;
};

void considerLabels(Nearest &n)
{
    for (const auto &entry : g_labelTable.entries())
        n.consider(entry.second.name);
}

// The label text of a "<label>ラベルが存在しません" report, in UTF-8.
std::string labelOf(std::string_view commandMessage)
{
    // Cuts the trailing kNoSuchLabel bytes by length, so the message must end with it, as
    // commandError checks first.
    return terminalText(
        commandMessage.substr(0, commandMessage.size() - std::strlen(msg::kNoSuchLabel)));
}

// The English for errorc's message, for the command running now.
std::string commandError(std::string_view message, const std::string &command)
{
    // The hint is taken at the start, whichever branch answers, though only some branches use it.
    std::string hint = reportTakeHint();
    auto withHint = [&](std::string text) {
        return hint.empty() ? text : text + " (" + hint + ")";
    };
    if (message == msg::kUnknownCommand) {
        std::string out = "unknown command '" + command + "'";
        // Without a near command or defsub label, the answer explains why the line was read as a
        // command.
        std::string near = diagnosticsNearestCommand(command);
        if (!near.empty())
            return out + "; did you mean '" + near + "'?";
        return out + " (a line that starts with an ASCII letter is read as a command; to show it "
                     "as text, start it with a full-width character)";
    }
    if (endsWith(message, msg::kNoSuchLabel)) {
        std::string label = labelOf(message);
        std::string out = command + ": label '" + label + "' does not exist";
        // A leading asterisk is dropped before comparing, and added back in the suggestion; a bare
        // "*" is compared as it is.
        Nearest n(label.size() > 1 && label[0] == '*' ? std::string_view(label).substr(1)
                                                      : std::string_view(label));
        considerLabels(n);
        if (!n.best.empty())
            out += "; did you mean '*" + terminalText(n.best) + "'?";
        return out;
    }
    if (message == msg::kBadExpression && (command == "if" || command == "elseif"))
        return command + ": the condition must be written in parentheses, as in " + command +
               " (%0 == 1) print \"yes\"";
    if (message == msg::kBadArgCount)
        return withHint(command + ": wrong number of arguments");
    if (message == msg::kReturnWithoutGosub)
        return "return: no gosub is running (a 'return' reached without a call)";
    if (message == msg::kNoOpenFor)
        return command + ": no 'for' loop is open";
    if (message == msg::kScriptFunctionNotDeclared)
        return command + ": the script function is not defined: its funcLua or funcSqu line has "
                         "not run, or its Lua or Squirrel code failed to load";
    if (message.find("D3DERR_INVALIDDEVICE") != std::string_view::npos)
        return command + ": there is no screen yet: `screen` must run before sprites are drawn";
    if (message == msg::kBadIntegerVariable)
        return command + ": an integer variable (%name or %number) is expected where the result "
                         "goes";
    if (message == msg::kBadStringVariable)
        return command + ": a string variable ($name or $number) is expected where the result "
                         "goes";
    if (message == msg::kBadArgType)
        return command + ": an argument has the wrong type (a number where a text belongs, or "
                         "the other way round)";
    if (!hint.empty())
        return command + ": " + hint;
    return command + ": " + firstLine(message);
}

// The English for a plain report made while a command runs: expression errors
// ("<script>[<line>] <expression> ※<message>") and the stage's own messages.
std::string plainError(std::string_view reported, const std::string &command)
{
    std::string hint = reportTakeHint();
    const std::string_view kMark = " \x81\xA6"; // " ※"
    size_t mark = reported.find(kMark);
    size_t bracket = reported.find("] ");
    // Expression reports are recognised only when "] " comes before the mark; the expression is
    // the text between them, and the text after the mark picks the English.
    if (mark != std::string_view::npos && bracket != std::string_view::npos && bracket < mark) {
        std::string expression = terminalText(reported.substr(bracket + 2, mark - bracket - 2));
        std::string_view what = reported.substr(mark + kMark.size());
        std::string english;
        if (what == msg::kUndeclaredVariable)
            english = "undeclared variable (declare it with int or string first)";
        else if (what == msg::kDivisionByZero)
            english = "division by zero";
        else if (what == msg::kUnclosedParenthesis)
            english = "a parenthesis is not closed";
        else if (what == msg::kVariableIndexRange)
            english = "variable number out of range (0 to 255)";
        else if (what == msg::kExpressionTooLong)
            english = "expression longer than 255 bytes";
        else if (what == msg::kNotAssignable)
            english = "nothing to assign to (write %name or $name before the operator)";
        else if (what == msg::kBadAssignOperator)
            english = "not an assignment operator (=, +=, -=, ...)";
        else
            english = terminalText(what);
        // Example: reported "0[3] %x/0" followed by the mark and the division message gives
        // "<command>: division by zero in '%x/0'".
        return command + ": " + english + " in '" + expression + "'";
    }
    if (reported.find("D3DERR_INVALIDDEVICE") != std::string_view::npos)
        return command + ": there is no screen yet: `screen` must run before sprites are drawn";
    // "<n> 画像が読み込まれていません": the stage's report of a sprite without a picture.
    const std::string_view kNoImage = " \x89\xE6\x91\x9C\x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDC"
                                      "\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
    // The sprite report is a run of leading digits followed by kNoImage: at least one digit is
    // needed, and text made only of digits gives npos and is not matched. "12" then kNoImage reads
    // "sprite 12 has no picture".
    size_t digits = reported.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string_view::npos &&
        reported.substr(digits, kNoImage.size()) == kNoImage)
        return command + ": sprite " + std::string(reported.substr(0, digits)) +
               " has no picture (its sp failed, or it was never loaded)";
    if (!hint.empty())
        return command + ": " + hint;
    return command + ": " + firstLine(reported);
}

// The label scan's reports at start-up: "<key>[<line>] <line text> ※<problem>".
std::string labelScanError(std::string_view reported)
{
    // Only duplicate-label and bad-name reports become lines; anything else returns empty, which
    // authorNote then leaves uncounted.
    const bool duplicate = endsWith(reported, msg::kDuplicateLabel);
    if (!duplicate && !endsWith(reported, msg::kBadLabelName))
        return {};
    size_t open = reported.find('[');
    size_t close = reported.find("] ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    std::string_view keyText = reported.substr(0, open);
    std::string path(keyText);
    // The key text is matched against each known script's key name; without a match it stays as
    // written, and with several the last wins.
    for (const auto &[key, name] : g_scriptPathTable)
        if (scriptKeyName(key) == keyText)
            path = terminalText(name);
    // The line number is copied as the report wrote it.
    std::string_view line = reported.substr(open + 1, close - open - 1);
    size_t textEnd =
        reported.size() - std::strlen(duplicate ? msg::kDuplicateLabel : msg::kBadLabelName);
    std::string text = terminalText(reported.substr(close + 2, textEnd - close - 2));
    std::string out = path + ":" + std::string(line) + ": error: ";
    if (!duplicate)
        return out + "invalid label name in '" + text +
               "' (a label is * followed by letters, digits, '_', '.' or '@')";
    std::string where;
    // The text starts with the asterisk; the name is cut at the first colon, space, slash, tab or
    // carriage return, so "*start:..." gives "start".
    std::string_view name = std::string_view(text).substr(1);
    name = name.substr(0, name.find_first_of(": /\t\r"));
    // Without a matching entry, where stays empty; with several, the last one is named.
    for (const auto &entry : g_labelTable.entries())
        if (terminalText(entry.second.name) == name)
            where = " (first defined at " + diagnosticsScriptPath(entry.second.script) + ":" +
                    std::to_string(entry.second.line + 1) + ")";
    return out + "label '*" + std::string(name) + "' is defined twice" + where;
}

AuthorNote authorNote(std::string_view reported, std::string_view commandMessage)
{
    AuthorNote note;
    // Before any script runs, the hint is taken and dropped, and only label-scan reports produce a
    // line.
    if (!running()) {
        reportTakeHint();
        note.lineUtf8 = labelScanError(reported);
        if (!note.lineUtf8.empty())
            ++s_errors;
        return note;
    }
    // Counted before the repeat checks, so hidden repeats still add to the error count.
    ++s_errors;
    Place place = currentPlace();
    std::string command = terminalText(commandName());
    std::string key(commandMessage.empty() ? reported : commandMessage);
    // The same fault again at the same place (a loop), or a second report of the command
    // that already reported here: the first one stands for them on the terminal.
    if (place == s_lastShown || !s_shown.emplace(place, key).second) {
        reportTakeHint();
        note.echo = false;
        return note;
    }
    // After a loadLua or loadSqu failure, undefined-function reports are hidden, and s_lastShown
    // does not move to them.
    if (commandMessage == msg::kScriptFunctionNotDeclared && s_chunkLoadFailed) {
        reportTakeHint();
        note.echo = false;
        return note;
    }
    // Moved only for reports that reach the terminal.
    s_lastShown = place;
    std::string english = commandMessage.empty() ? plainError(reported, command)
                                                 : commandError(commandMessage, command);
    note.lineUtf8 = embeddedPlace(reported) + ": error: " + english;
    // Stays set until the next diagnosticsInstall, hiding later undefined-function reports.
    if (command == "loadLua" || command == "loadSqu") {
        s_chunkLoadFailed = true;
        note.lineUtf8 += " (the functions it defines are missing: calls of them are not reported "
                         "again here)";
    }
    return note;
}

// Registered as the report callback: acts only in strict mode and while a script runs.
void onReport()
{
    if (!s_strict || !running())
        return;
    s_strictFailed = true;
    g_interp.endRequested = true;
}

} // namespace

// Clears every counter, flag and set before registering both callbacks, so a second install starts
// fresh.
void diagnosticsInstall(bool strict)
{
    s_strict = strict;
    s_strictFailed = false;
    s_errors = s_warnings = 0;
    s_chunkLoadFailed = false;
    s_lastShown = {};
    s_warnedAt.clear();
    s_shown.clear();
    reportSetAuthorNote(authorNote);
    reportSetOnReport(onReport);
}

bool diagnosticsStrictFailed() { return s_strictFailed; }
int diagnosticsErrorCount() { return s_errors; }
int diagnosticsWarningCount() { return s_warnings; }

// Order: the known path of the key, then the two start scripts, then the key's own name.
std::string diagnosticsScriptPath(uint64_t key)
{
    auto path = g_scriptPathTable.find(key);
    if (path != g_scriptPathTable.end())
        return terminalText(path->second);
    if (key == g_script0Key)
        return "script/0.txt";
    if (key == g_script1Key)
        return "script/1.txt";
    return scriptKeyName(key);
}

void diagnosticsWarn(std::string_view englishUtf8)
{
    // Nothing happens when no script runs, and each place warns at most once even with a different
    // text.
    if (!running() || !s_warnedAt.insert(currentPlace()).second)
        return;
    ++s_warnings;
    // stdout is flushed first so printed output and the warning appear on the terminal in the
    // order they were made.
    std::fflush(stdout);
    // In strict mode the same warning is labelled an error and ends the run.
    std::fprintf(stderr, "%s: %s: %s: %.*s\n", placeText().c_str(), s_strict ? "error" : "warning",
                 terminalText(commandName()).c_str(), static_cast<int>(englishUtf8.size()),
                 englishUtf8.data());
    std::fflush(stderr);
    if (s_strict) {
        s_strictFailed = true;
        g_interp.endRequested = true;
    }
}

std::string diagnosticsExpressionProblem(std::string_view text)
{
    // One pass that skips quoted texts and two-byte characters; a text or two-byte character sets
    // last to a letter, so an expression ending in one is never read as ending in an operator.
    char quote = 0;
    unsigned char last = 0; // the last byte outside blanks and quotes
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (quote) {
            // Inside quotes a lead byte skips its trail byte, so a trail byte equal to the quote
            // does not close the string.
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
            continue;
        }
        if (isLeadByte(c)) {
            ++i;
            last = 'a';
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
            last = 'a';
        } else if (c != ' ' && c != '\t') {
            last = c;
        }
    }
    // An unclosed quote is reported before any trailing operator is looked at.
    if (quote)
        return std::string("the string has no closing ") + quote +
               " (strings have no escapes and end at the same quote)";
    // Example: "%a +" leaves last at '+', so the warning names '+'; the backslash is one of the
    // operators checked.
    if (last &&
        std::string_view("+-*/\\&|^<>=!").find(static_cast<char>(last)) != std::string_view::npos)
        return std::string("the expression ends with the operator '") + static_cast<char>(last) +
               "'";
    return {};
}

std::string diagnosticsNearestCommand(std::string_view name)
{
    Nearest n(name);
    // Command names come first, so on a tie a command wins over a defsub label.
    for (const char *command : kCommandNames)
        n.consider(command);
    // Subroutines declared with defsub are called by their label's name.
    for (const auto &entry : g_labelTable.entries())
        if (isSubroutine(entry.first))
            n.consider(entry.second.name);
    return terminalText(n.best);
}

std::string diagnosticsNearestLabel(std::string_view name)
{
    Nearest n(name);
    considerLabels(n);
    return terminalText(n.best);
}

// The index is shown as given; diagnosticsCheckArguments numbers the pieces from 1.
void diagnosticsCheckArgument(int index, std::string_view piece)
{
    std::string problem = diagnosticsExpressionProblem(piece);
    if (!problem.empty())
        diagnosticsWarn("argument " + std::to_string(index) + " '" + terminalText(piece) +
                        "': " + problem);
}

void diagnosticsCheckArguments(std::string_view argumentText)
{
    // Each piece splitArguments yields is checked on its own, so one command can warn about
    // several arguments, but a place warns only once.
    std::vector<std::string_view> pieces;
    splitArguments(argumentText, pieces);
    for (size_t i = 0; i < pieces.size(); ++i)
        diagnosticsCheckArgument(static_cast<int>(i + 1), pieces[i]);
}

void diagnosticsNumberExpected(int index, std::string_view piece)
{
    diagnosticsWarn("argument " + std::to_string(index) + " '" + terminalText(piece) +
                    "' is a text where a number is expected (a variable is written %name, a "
                    "text in quotes)");
}

// For callers with their own candidate list; returns empty when none is near enough.
std::string diagnosticsNearest(std::string_view name, const std::vector<std::string> &candidates)
{
    Nearest n(name);
    for (const std::string &candidate : candidates)
        n.consider(candidate);
    return terminalText(n.best);
}
