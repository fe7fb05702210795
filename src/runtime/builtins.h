#pragma once
// State shared by the core built-in commands: the random engine of rand, the text and file
// lists, and the native forms of the commands whose script arguments name variables
// (variableExist, variableErase, split, regexp_split).

#include "base/command_args.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Start-up: seeds rand's engine with seed (the time in seconds), empties the lists and enters
// the native forms below into the command table over the generic wrappers.
void builtinsInit(uint32_t seed);
// Teardown: empties the text and file lists.
void builtinsReset();

void randSeed(uint32_t seed);
// rand's result: min + (next MT19937 value mod (max - min + 1)), computed in 32 bits; when
// that range wraps to 0 the raw value is added to min.
int32_t randRange(int32_t min, int32_t max);

// True when text ('$' or '%' and a reference) names an existing variable.
bool variableExists(std::string_view text);
// variableErase's work: false (nothing erased) when text does not start with '$' or '%';
// an existing named variable is removed, numbered ones are left alone.
[[nodiscard]] bool variableEraseText(std::string_view text);

// Replaces the file at a script path with bytes, creating its folders first (saveFile and
// saveText); reports an empty path, folders that cannot be made and write errors.
void saveScriptFile(std::string_view path, std::string_view bytes);

// The pieces of regexp_split (none for an empty text or expression); reports a bad expression.
void regexpSplitPieces(std::string_view text, std::string_view expression,
                       std::vector<std::string> &pieces);

// split's output argument "$name[=default]" or "%name[=default]" given piece (nullptr when the
// text had fewer pieces): stores the piece, else the default, else "" or 0, converted as split
// converts. False when the argument names no existing variable of its kind.
[[nodiscard]] bool splitStoreOutput(std::string_view output, const std::string *piece);
