/*
 * Holds the state and helpers behind the core built-ins: the MT19937 engine for rand, resets of
 * the text and file lists, and native command handlers registered in place of the generic
 * wrappers. The native forms split their argument text raw and resolve variable references
 * themselves. The split outputs go through splitStoreOutput, which converts a piece or a default
 * through textOfPiece or numberOfPiece. saveScriptFile creates the folders before replacing the
 * file.
 */
#include "runtime/builtins.h"

#include "resource/archive.h"
#include "resource/paths.h"

#include "base/messages.h"
#include "base/numtext.h"
#include "base/regex.h"
#include "base/report.h"
#include "base/text_ops.h"
#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/file_list.h"
#include "runtime/script.h"
#include "runtime/text_list.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace {

// This engine starts default-seeded until builtinsInit or randSeed reseeds it, and every rand
// draws from it in sequence.
std::mt19937 s_random;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view unquoted(std::string_view s)
{
    // Quotes are removed only when both ends hold the same quote character, so "'a\"" is kept
    // whole.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// A split piece or default for a '$' output: the text of the variable it names, else itself.
std::string textOfPiece(std::string_view piece)
{
    // A '$' piece that names no existing variable is stored as its own literal text.
    if (!piece.empty() && piece[0] == '$')
        if (const std::string *s = stringVariable(resolveString(piece)))
            return *s;
    return std::string(piece);
}

// A split piece or default for a '%' output.
int32_t numberOfPiece(std::string_view piece)
{
    if (!piece.empty() && piece[0] == '%') {
        // A '%' piece naming no existing variable yields 0.
        const int32_t *v = integerVariable(resolveInteger(piece));
        return v ? *v : 0;
    }
    std::string text(piece);
    // A second character of 'x', as in "0x1F", selects atoi16 on the whole text. Any other text,
    // such as "31", goes to atoi10.
    if (text.size() >= 2 && text[1] == 'x')
        return static_cast<int32_t>(atoi16(text.c_str()));
    return atoi10(text.c_str());
}

// The native forms: their arguments name variables that need not exist, so they are read as
// written instead of being evaluated first (which would report an undeclared variable).
void nativeVariableExist(const char *args, int length)
{
    setCommandName("variableExist");
    std::vector<std::string_view> raw;
    // raw[0] is the integer output and raw[1] the variable text being tested. A missing output
    // variable is skipped without a report.
    splitArguments({args, static_cast<size_t>(length)}, raw);
    if (raw.size() != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    if (int32_t *out = integerVariable(resolveInteger(raw[0])))
        *out = variableExists(raw[1]) ? 1 : 0;
}

void nativeVariableErase(const char *args, int length)
{
    setCommandName("variableErase");
    std::vector<std::string_view> raw;
    splitArguments({args, static_cast<size_t>(length)}, raw);
    if (raw.size() != 1) {
        errorc(msg::kBadArgCount);
        return;
    }
    // This reports only text that is not a '$' or '%' reference. Erasing a variable that does not
    // exist passes silently.
    if (!variableEraseText(raw[0]))
        errorc(msg::kBadVariable);
}

// split and regexp_split: text, separator or expression, then the outputs.
void nativeSplitForm(const char *name, const char *args, int length, bool regexp)
{
    setCommandName(name);
    std::vector<std::string_view> raw;
    splitArguments({args, static_cast<size_t>(length)}, raw);
    if (raw.size() < 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    // Only the text and the separator are evaluated. The outputs from raw[2] on stay unevaluated
    // references.
    ScriptValue text = evaluate(raw[0]);
    ScriptValue separator = evaluate(raw[1]);
    std::vector<std::string> pieces;
    if (regexp) {
        regexpSplitPieces(text.text, separator.text, pieces);
    } else if (sjisIsOneCharacter(separator.text)) {
        textSplit(text.text, separator.text, pieces);
    } else {
        // A separator longer than one Shift_JIS character is reported and stops the command before
        // any output is written.
        errorc(msg::kNotOneCharacter);
        return;
    }
    // Outputs are paired with pieces by position, and outputs beyond the last piece get nullptr
    // and so their default. For example, splitting "a,b" on "," into $x,$y,$z=none sets $z to
    // "none".
    for (size_t j = 2; j < raw.size(); ++j) {
        size_t k = j - 2;
        if (!splitStoreOutput(raw[j], k < pieces.size() ? &pieces[k] : nullptr))
            errorc(msg::kBadVariable);
    }
}

void nativeSplit(const char *args, int length) { nativeSplitForm("split", args, length, false); }

void nativeRegexpSplit(const char *args, int length)
{
    nativeSplitForm("regexp_split", args, length, true);
}

} // namespace

void builtinsInit(uint32_t seed)
{
    randSeed(seed);
    builtinsReset();
    // registerCommand overwrites any handler already stored under the same hash, so these must be
    // registered after the generic wrappers to take their place.
    registerCommand("variableExist", nativeVariableExist);
    registerCommand("variableErase", nativeVariableErase);
    registerCommand("split", nativeSplit);
    registerCommand("regexp_split", nativeRegexpSplit);
}

void builtinsReset()
{
    textListReset();
    fileListReset();
}

void saveScriptFile(std::string_view path, std::string_view bytes)
{
    if (path.empty()) {
        errorc(msg::kBadPath);
        return;
    }
    if (!ensureFolders(path)) {
        errorc(msg::kCannotCreateFolder);
        return;
    }
    if (!writeFileAtomic(toFileSystemPath(path), bytes))
        errorc(std::string(path) + " " + std::strerror(errno));
}

void randSeed(uint32_t seed) { s_random.seed(seed); }

// The arithmetic is unsigned so that range and sum wrap instead of overflowing. For min 1 and max
// 6, range is 6 and the result is 1 + raw % 6. For the full int32 span, range wraps to 0 and the
// raw value is used.
int32_t randRange(int32_t min, int32_t max)
{
    uint32_t raw = static_cast<uint32_t>(s_random());
    uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    uint32_t offset = range == 0 ? raw : raw % range;
    return static_cast<int32_t>(static_cast<uint32_t>(min) + offset);
}

bool variableExists(std::string_view text)
{
    // Surrounding spaces and tabs are ignored, and text not starting with '$' or '%' is never a
    // variable.
    text = trimmed(text);
    if (text.empty())
        return false;
    if (text[0] == '$')
        return stringVariable(resolveString(text)) != nullptr;
    if (text[0] == '%')
        return integerVariable(resolveInteger(text)) != nullptr;
    return false;
}

bool variableEraseText(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || (text[0] != '$' && text[0] != '%'))
        return false;
    if (text[0] == '$') {
        VariableRef ref = resolveString(text);
        // Only references that resolve to a name (index < 0) are erased from the named maps, and
        // numbered variables stay. The function returns true whether or not anything was erased.
        if (ref.valid && ref.index < 0)
            g_vars.namedStrings.erase(ref.name);
    } else {
        VariableRef ref = resolveInteger(text);
        if (ref.valid && ref.index < 0)
            g_vars.namedIntegers.erase(ref.name);
    }
    return true;
}

void regexpSplitPieces(std::string_view text, std::string_view expression,
                       std::vector<std::string> &pieces)
{
    pieces.clear();
    if (text.empty() || expression.empty())
        return;
    std::string error;
    if (!regexSplit(expression, text, pieces, error)) {
        // On a bad expression no partial pieces are kept, so every output falls back to its
        // default.
        pieces.clear();
        errorc(error);
    }
}

bool splitStoreOutput(std::string_view output, const std::string *piece)
{
    size_t eq = std::string_view::npos;
    // The scan steps by whole Shift_JIS characters, so an '=' byte inside a two-byte character is
    // not taken as the default's start.
    for (size_t i = 0; i < output.size(); i += sjisCharLength(output, i)) {
        if (output[i] == '=') {
            eq = i;
            break;
        }
    }
    std::string_view ref = trimmed(output.substr(0, eq));
    bool hasDefault = eq != std::string_view::npos;
    std::string_view fallback = hasDefault ? unquoted(trimmed(output.substr(eq + 1))) : "";
    // An empty piece counts as missing, so the default is used for it as well.
    bool usePiece = piece && !piece->empty();
    if (!ref.empty() && ref[0] == '$') {
        std::string *target = stringVariable(resolveString(ref));
        if (!target)
            return false;
        *target = usePiece ? textOfPiece(*piece) : textOfPiece(fallback);
        return true;
    }
    if (!ref.empty() && ref[0] == '%') {
        int32_t *target = integerVariable(resolveInteger(ref));
        if (!target)
            return false;
        *target = usePiece ? numberOfPiece(*piece) : numberOfPiece(fallback);
        return true;
    }
    return false;
}
