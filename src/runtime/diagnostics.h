#pragma once
// Notes for game authors on the terminal. Every reported error keeps its own text (the log,
// the message box and standard error get it byte for byte); on standard error it is followed
// by one English line in the compilers' form, naming the script by the path it was packed
// from and a 1-based line:
//
//   script/chapter1.txt:12: error: unknown command 'prnt'; did you mean 'print'?
//
// Follow-on reports of one fault (the same command at the same place) are left off the
// terminal. Warnings point at lenient readings a game may rely on (an unterminated string, a
// word where a number belongs, an expression ending in an operator); they reach only the
// terminal, and under strict mode they count as errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Installs the notes. strict: the first error (or warning) ends the run; the exit status is
// then 3 (see diagnosticsStrictFailed).
void diagnosticsInstall(bool strict);
bool diagnosticsStrictFailed();
// Errors and warnings noted so far (errors counted as reported, warnings once per place).
int diagnosticsErrorCount();
int diagnosticsWarningCount();

// The path a script was packed from, in UTF-8 ("script/0.txt"), or its base-32 key when the
// script.dat does not record paths.
std::string diagnosticsScriptPath(uint64_t key);

// A warning about the command running now ("sp_xy: ..."), at most once per script place.
void diagnosticsWarn(std::string_view englishUtf8);

// Lenient readings of an expression text the evaluator accepts without a word: an unclosed
// quote, an operator at the end. Returns the English description of the first one, "" when
// there is none.
std::string diagnosticsExpressionProblem(std::string_view textSjis);

// Warns about the lenient readings of argument texts: each piece of a comma-separated list
// (cal's statements), or the argument numbered index (1-based) of the command running now.
void diagnosticsCheckArguments(std::string_view argumentTextSjis);
void diagnosticsCheckArgument(int index, std::string_view pieceSjis);
// Warns that argument index, written as pieceSjis, gave a text where the command reads a
// number (a bare word is its own text: sp_xy 1,abc,150 moves the sprite to x = 0).
void diagnosticsNumberExpected(int index, std::string_view pieceSjis);

// The known name nearest to name (case-insensitive edit distance of at most a third of the
// name's length, at least 1), "" when none is that near. Candidates: every command, and every
// label (subroutines are labels) when withLabels.
std::string diagnosticsNearestCommand(std::string_view name);
std::string diagnosticsNearestLabel(std::string_view name);
// The same among the given candidates (Shift_JIS); the answer in UTF-8.
std::string diagnosticsNearest(std::string_view name, const std::vector<std::string> &candidates);
