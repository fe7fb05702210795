// tsuzuri-lint GAME_OR_SOURCE_DIR: checks a game's scripts without running it.
//
// A game folder (script.dat, arcN.dat, loose files) or a game source folder (script/, arc/,
// files/, the layout tools/pack_game.py reads; scripts in UTF-8) is read, every script
// tokenised as the runtime does, and checked: unknown commands, argument counts against the
// command reference, labels jumped to but missing, defined twice or never used,
// literal file names that no archive or folder holds, malformed if lines and expressions,
// unterminated strings, bytes that are not valid Shift_JIS (or UTF-8 in a source folder).
// Findings are printed as "file:line: error|warning: ..."; the exit status is 1 when there is
// an error, 2 for a bad command line, else 0.

#include "base/codepage.h"
#include "base/command_docs.h"
#include "base/command_list.h"
#include "base/hash.h"
#include "base/report.h"
#include "base/sjis_scan.h"
#include "base/terminal.h"
#include "platform/files.h"
#include "resource/archive.h"
#include "runtime/diagnostics.h"
#include "runtime/expr.h"
#include "runtime/script.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Printed to stdout for -h or --help, and to stderr before exit status 2 for a bad command line.
const char kUsage[] =
    "usage: tsuzuri-lint GAME_OR_SOURCE_DIR\n"
    "Checks a game folder (script.dat) or a game source folder (script/, arc/, files/)\n"
    "without running it and prints file:line: error|warning: ... for each finding.\n"
    "exit status: 0 no errors (warnings allowed), 1 errors found, 2 bad command line\n";

// path is a relative path with '/' separators in a source folder, or the name
// diagnosticsScriptPath gives in a packed game; file holds the tokens in Shift_JIS, the form lint
// compares against.
struct Script {
    std::string path; // UTF-8, as the author knows it
    ScriptFile file;
};

// Collected by note while linting and printed only after main sorts them, so findings from every
// pass come out grouped by file and line.
struct Finding {
    std::string path;
    size_t line; // 1-based
    bool error;
    std::string text;
};

std::vector<Finding> s_findings;

void note(const std::string &path, size_t line, bool error, const std::string &text)
{
    s_findings.push_back({path, line, error, text});
}

// Reads the whole file as raw bytes; false only when it cannot be opened.
bool readFile(const fs::path &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Where resources are looked for.
struct Resources {
    // Chooses the lookup: a packed game looks for the name's hash in the archive index, then a
    // loose file under root. A source folder looks under arc/ and files/.
    bool packed = false;
    fs::path root;          // the game folder, or the source folder
    // When true, has answers yes for every name, since the missing files may be generated.
    bool generated = false; // a source folder whose generate.py makes more of them
    bool has(std::string_view pathSjis) const
    {
        // The hash uses the Shift_JIS bytes as written; only the folder lookup uses the UTF-8 form
        // with '\' turned into '/'.
        std::string utf8 = sjisToUtf8(pathSjis);
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
        std::error_code ec;
        if (packed)
            return archiveHas(nameHash64(pathSjis)) || fs::is_regular_file(root / utf8, ec);
        return generated || fs::is_regular_file(root / "arc" / utf8, ec) ||
               fs::is_regular_file(root / "files" / utf8, ec);
    }
};

// Lines of a packed script that are not valid Shift_JIS.
void checkSjis(const Script &s, std::string_view text)
{
    size_t line = 1;
    // Reset at each newline, so a line gets at most one finding however many bad bytes it has.
    bool reported = false;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            reported = false;
            continue;
        }
        // Single bytes 0x80, 0xA0 and 0xFD to 0xFF are bad. For a lead byte this is replaced by
        // the trail byte test, which accepts 0x40 to 0x7E and 0x80 to 0xFC. A lead byte at the end
        // of the text gets trail 0, so it is reported.
        bool bad = c == 0x80 || c == 0xA0 || c >= 0xFD;
        if (isLeadByte(c)) {
            auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            bad = !((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC));
            // Skips the trail byte so it is not read as a lead byte of its own.
            ++i;
        }
        if (bad && !reported) {
            note(s.path, line, true, "bytes that are not valid Shift_JIS");
            reported = true;
        }
    }
}

// Lines of a source script that are not UTF-8 or have no Shift_JIS form.
void checkUtf8(const std::string &path, std::string_view text)
{
    size_t line = 1;
    // The `<=` also visits the piece after the last newline. A final line without a newline is
    // checked, and an empty trailing piece has no '?' and yields nothing.
    for (size_t start = 0; start <= text.size();) {
        // find gives npos when no newline is left, and min turns that into the text's end.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view row = text.substr(start, end - start);
        auto marks = [](std::string_view t) { return std::count(t.begin(), t.end(), '?'); };
        // A line is flagged when conversion changes its count of '?'. "a?b" keeps its one '?' and
        // passes, while a character that converts to '?' raises the count.
        if (marks(utf8ToSjis(row)) != marks(row))
            note(path, line, true, "a character that is not valid UTF-8 or has no Shift_JIS form");
        ++line;
        start = end + 1;
    }
}

// The first definition's place; used becomes true when a literal argument or a defsub names the
// label.
struct Label {
    std::string path;
    size_t line;
    bool used = false;
};

// The label a literal argument names ("*name" or "*name" in quotes), "" for none.
std::string literalLabel(std::string_view arg)
{
    // One pair of matching quotes is stripped, then a '*' and at least one name byte must remain.
    // '"*menu"' gives "menu", and "*" alone gives "".
    arg = trimBlanks(arg);
    if (arg.size() >= 2 && (arg.front() == '"' || arg.front() == '\'') && arg.back() == arg.front())
        arg = arg.substr(1, arg.size() - 2);
    if (arg.size() < 2 || arg[0] != '*')
        return {};
    for (size_t i = 1; i < arg.size(); ++i) {
        auto c = static_cast<unsigned char>(arg[i]);
        // Any byte of 0x80 or above passes, which keeps Shift_JIS label names.
        if (!(isNameChar(c) || (c >= 0xA1 && c <= 0xDF) || c >= 0x80))
            return {};
    }
    return std::string(arg.substr(1));
}

// A quoted literal that names a file by its extension, "" for none.
std::string literalFile(std::string_view arg)
{
    arg = trimBlanks(arg);
    // Only quoted text counts, so a bare word or a variable is never taken for a file.
    if (arg.size() < 3 || (arg.front() != '"' && arg.front() != '\'') || arg.back() != arg.front())
        return {};
    std::string_view inner = arg.substr(1, arg.size() - 2);
    static const char *const kExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tlg",
                                              ".wav", ".ogg", ".opus", ".lua", ".nut", ".ogv"};
    // Only ASCII letters are lowered, for the extension test. The name is returned in its own
    // case, and it must be longer than the extension: '".png"' gives "".
    std::string lower(inner);
    for (char &c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char *ext : kExtensions) {
        std::string_view e(ext);
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return std::string(inner);
    }
    return {};
}

#define TSZ_LINT_NAME_Body(name) #name,
#define TSZ_LINT_NAME_Raw(name) #name,
#define TSZ_LINT_NAME_Todo(name)
#define TSZ_LINT_NAME(family, name, frontEnds, status) TSZ_LINT_NAME_##status(name)
const char *const kCommands[] = {TSZ_CORE_COMMANDS(TSZ_LINT_NAME)
                                     TSZ_ENGINE_COMMANDS(TSZ_LINT_NAME)};
// Commands whose arguments are counted against the command docs. The Raw ones parse their
// own argument text (if, for, cal, int, ...) and are checked otherwise.
#define TSZ_LINT_COUNTED_Body(name) #name,
#define TSZ_LINT_COUNTED_Raw(name)
#define TSZ_LINT_COUNTED_Todo(name)
// The same lists with Raw left out too, so only Body commands have their arguments counted.
#define TSZ_LINT_COUNTED(family, name, frontEnds, status) TSZ_LINT_COUNTED_##status(name)
const std::set<std::string> kCounted = {TSZ_CORE_COMMANDS(TSZ_LINT_COUNTED)
                                            TSZ_ENGINE_COMMANDS(TSZ_LINT_COUNTED)};

// "" when the count fits the command's argument list, else what was expected, in the
// runtime's words: "expects 3 arguments, 2 given: sp_xy number, x, y".
std::string countProblem(const std::string &name, size_t given)
{
    // Empty when the command has no doc or is not counted, so such commands are never reported for
    // their counts.
    const CommandDoc *doc = commandDoc(name);
    if (!doc || !kCounted.count(name))
        return {};
    ArgumentRange r = commandArgumentRange(doc->arguments);
    const int n = static_cast<int>(given);
    // A negative most means no upper bound. With least 1 and most 2, given 3 fails, and expected
    // reads "1 to 2 arguments".
    if (n >= r.least && (r.most < 0 || n <= r.most))
        return {};
    auto arguments = [](int k) {
        return std::to_string(k) + (k == 1 ? " argument" : " arguments");
    };
    std::string expected = r.most < 0 ? "at least " + arguments(r.least)
                           : r.most == r.least
                               ? arguments(r.least)
                               : std::to_string(r.least) + " to " + arguments(r.most);
    return "expects " + expected + ", " + std::to_string(given) + " given: " + name +
           (*doc->arguments ? " " + std::string(doc->arguments) : std::string());
}

// Only these commands report a missing label. Any other command with a "*name" literal just marks
// the label as used.
const std::set<std::string> kLabelCommands = {
    "goto", "gosub", "defsub", "preMessGosub", "sufMessGosub", "labelExist", "setBtn", "return"};

// Labels are gathered first, then the extra callable names, then every command is checked. Unused
// labels are reported last, once every use has been seen.
void lint(std::vector<Script> &scripts, const Resources &resources)
{
    std::set<std::string> known(std::begin(kCommands), std::end(kCommands));
    std::map<std::string, Label> labels;
    // Labels first, across every script: jumps may go forward and into other scripts.
    for (const Script &s : scripts)
        for (size_t i = 0; i < s.file.lineCount(); ++i) {
            std::string_view first = s.file.token(i, 0);
            if (first.empty() || first[0] != '*')
                continue;
            // The name ends at the first ':', '/', blank, tab or CR. For "*start:" that gives
            // "start". For "*loop" find_first_of gives npos, npos - 1 is still past the end, and
            // substr keeps "loop".
            std::string_view name = first.substr(1, first.find_first_of(":/ \t\r") - 1);
            // emplace keeps the first definition; each later one is reported with the first one's
            // place.
            auto [it, added] = labels.emplace(std::string(name), Label{s.path, i + 1});
            if (!added)
                note(s.path, i + 1, true,
                     "label '*" + sjisToUtf8(name) + "' is defined twice (first at " +
                         it->second.path + ":" + std::to_string(it->second.line) + ")");
        }
    // In the map's sorted order; used only for "did you mean" suggestions.
    std::vector<std::string> labelNames;
    for (const auto &entry : labels)
        labelNames.push_back(entry.first);
    // Names a script may call besides the commands: defsub subroutines, funcLua/funcSqu.
    for (const Script &s : scripts)
        for (size_t i = 0; i < s.file.lineCount(); ++i)
            for (uint32_t t = 0; t + 1 < s.file.tokenCount(i); t += 2) {
                std::string name(s.file.token(i, t));
                std::string_view args = s.file.token(i, t + 1);
                // A defsub's argument, or the first comma-separated argument of funcLua or
                // funcSqu, becomes a name later lines may call as a command.
                if (name == "defsub")
                    known.insert(std::string(trimBlanks(args)));
                else if (name == "funcLua" || name == "funcSqu")
                    known.insert(std::string(trimBlanks(args.substr(0, findArgumentComma(args)))));
            }
    for (Script &s : scripts)
        for (size_t i = 0; i < s.file.lineCount(); ++i) {
            const size_t line = i + 1;
            std::string_view first = s.file.token(i, 0);
            // Lines whose first byte is not an ASCII letter, such as labels and text, are skipped
            // whole.
            if (first.empty() || !isAsciiLetter(static_cast<unsigned char>(first[0])))
                continue;
            for (uint32_t t = 0; t + 1 < s.file.tokenCount(i); t += 2) {
                std::string name(s.file.token(i, t));
                std::string_view args = s.file.token(i, t + 1);
                if (name.empty())
                    continue;
                std::string nameUtf8 = sjisToUtf8(name);
                // After an unknown command, continue moves on to the next command on the same
                // line.
                if (!known.count(name)) {
                    std::string near = diagnosticsNearest(
                        name, std::vector<std::string>(known.begin(), known.end()));
                    note(s.path, line, true,
                         "unknown command '" + nameUtf8 + "'" +
                             (near.empty() ? std::string(" (a line that starts with an ASCII "
                                                         "letter is read as a command)")
                                           : "; did you mean '" + near + "'?"));
                    continue;
                }
                if ((name == "if" || name == "elseif") && trimBlanks(args).empty()) {
                    note(s.path, line, true,
                         name + ": the condition must be written in parentheses, as in " + name +
                             " (%0 == 1) ...");
                    // Skips the rest of the line, so the command after the if is not checked
                    // separately.
                    break; // the rest of the line is no command of its own
                }
                std::vector<std::string_view> pieces;
                splitArguments(args, pieces);
                // The count comes from splitArguments, so it matches how the arguments are split
                // below.
                std::string count = countProblem(name, pieces.size());
                if (!count.empty())
                    note(s.path, line, true, name + ": wrong number of arguments (" + count + ")");
                for (size_t k = 0; k < pieces.size(); ++k) {
                    // Each argument is checked as an expression, as a label literal and as a file
                    // literal. One argument can yield several findings.
                    std::string problem = diagnosticsExpressionProblem(pieces[k]);
                    if (!problem.empty())
                        note(s.path, line, true,
                             name + ": argument " + std::to_string(k + 1) + ": " + problem);
                    std::string label = literalLabel(pieces[k]);
                    if (!label.empty()) {
                        auto it = labels.find(label);
                        if (it != labels.end())
                            it->second.used = true;
                        else if (kLabelCommands.count(name))
                            note(
                                s.path, line, true,
                                name + ": label '*" + sjisToUtf8(label) + "' does not exist" + [&] {
                                    std::string near = diagnosticsNearest(label, labelNames);
                                    return near.empty() ? std::string()
                                                        : "; did you mean '*" + near + "'?";
                                }());
                    }
                    // Missing files are reported for every command, not only those in
                    // kLabelCommands.
                    std::string file = literalFile(pieces[k]);
                    if (!file.empty() && !resources.has(file))
                        note(s.path, line, true,
                             name + ": no archive or folder holds the file '" + sjisToUtf8(file) +
                                 "'");
                }
                if (name == "defsub") {
                    // defsub names its label bare, without '*', so the trimmed argument text is
                    // looked up as it is.
                    auto it = labels.find(std::string(trimBlanks(args)));
                    if (it != labels.end())
                        it->second.used = true;
                    else
                        note(s.path, line, true,
                             "defsub: no label '*" + sjisToUtf8(trimBlanks(args)) + "'");
                }
            }
        }
    // The engine itself calls *start at the beginning and *load_lb after a save is loaded.
    for (const auto &[name, label] : labels)
        if (!label.used && name != "start" && name != "load_lb")
            note(label.path, label.line, false,
                 "label '*" + sjisToUtf8(name) + "' is never jumped to by name");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::puts("tsuzuri-lint 0.1.0");
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    fs::path dir = argv[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "tsuzuri-lint: '%s' is not a folder\n", argv[1]);
        return 2;
    }
    reportSetEcho(false);
    reportSetShowBoxes(false);
    Resources resources;
    // Made absolute because fileSystemSetCurrentFolder moves the current folder. A relative root
    // would then point somewhere else in Resources::has.
    resources.root = fs::absolute(dir, ec);
    std::vector<Script> scripts;
    // When a folder holds both script.dat and script/, the packed game is checked.
    if (fs::is_regular_file(dir / "script.dat", ec)) {
        resources.packed = true;
        if (!fileSystemSetCurrentFolder(resources.root.string()) || !loadScriptIndex()) {
            std::fprintf(stderr, "tsuzuri-lint: cannot read %s/script.dat\n", argv[1]);
            return 1;
        }
        (void)loadArchiveIndex();
        for (ScriptKey key : scriptIndexKeys()) {
            Script s;
            s.path = diagnosticsScriptPath(key);
            if (!loadScript(key, s.file)) {
                note(s.path, 1, true, "the script cannot be read from script.dat");
                continue;
            }
            // The text is rebuilt from the tokens with one '\n' per line, so checkSjis counts
            // lines the same way the other checks do.
            std::string text;
            for (size_t i = 0; i < s.file.lineCount(); ++i) {
                for (uint32_t t = 0; t < s.file.tokenCount(i); ++t)
                    text += s.file.token(i, t);
                text += '\n';
            }
            checkSjis(s, text);
            scripts.push_back(std::move(s));
        }
    } else if (fs::is_directory(dir / "script", ec)) {
        resources.generated = fs::is_regular_file(dir / "generate.py", ec);
        std::vector<fs::path> files;
        // Errors from the iterator are taken into ec and end the walk, rather than throwing.
        for (auto it = fs::recursive_directory_iterator(dir / "script", ec); it != fs::end(it);
             it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".txt")
                files.push_back(it->path());
        // The sort fixes the order scripts are read in, which decides which definition counts as
        // first for a duplicate label.
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files) {
            Script s;
            // For example "script/0.txt", the path relative to the folder given on the command
            // line.
            s.path = fs::relative(f, dir, ec).generic_string();
            std::string text;
            if (!readFile(f, text)) {
                note(s.path, 1, true, "cannot read the file");
                continue;
            }
            // A UTF-8 byte-order mark is dropped before checking and tokenising, so it does not
            // end up in the first line's tokens.
            if (text.rfind("\xEF\xBB\xBF", 0) == 0)
                text.erase(0, 3);
            checkUtf8(s.path, text);
            // Source scripts are tokenised in Shift_JIS, like packed ones, so lint compares the
            // same bytes in both modes.
            tokeniseText(utf8ToSjis(text), s.file);
            scripts.push_back(std::move(s));
        }
    } else {
        std::fprintf(stderr, "tsuzuri-lint: %s holds neither script.dat nor a script/ folder\n",
                     argv[1]);
        return 2;
    }
    lint(scripts, resources);
    // Stable, so findings on the same line keep the order in which lint found them.
    std::stable_sort(s_findings.begin(), s_findings.end(), [](const Finding &a, const Finding &b) {
        return a.path != b.path ? a.path < b.path : a.line < b.line;
    });
    int errors = 0;
    for (const Finding &f : s_findings) {
        // Warnings print but add nothing here, so they never make the exit status 1.
        errors += f.error;
        std::printf("%s:%zu: %s: %s\n", f.path.c_str(), f.line, f.error ? "error" : "warning",
                    f.text.c_str());
    }
    return errors ? 1 : 0;
}
