#pragma once
// Expressions: every command argument is an expression text evaluated into a ScriptValue.

#include "runtime/variables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScriptValue {
    std::string text;
    double number = 0;
    int kind = -1; // 0 number, 1 text, -1 nothing (empty expression or an error)
};

// Evaluates an expression text. Errors are reported (with the expression and the script
// position) and give kind -1.
ScriptValue evaluate(std::string_view text);

// The text must be exactly one variable reference of that sigil ('%' or '$'); returns an
// invalid ref otherwise. Nothing is reported.
VariableRef resolveInteger(std::string_view text);
VariableRef resolveString(std::string_view text);

// Truncation toward zero to 64 bits, then the low 32 bits (NaN gives 0, huge values saturate
// before the cut). Never undefined behaviour.
int32_t toInt32(double value);

// Reports "<slot>[<line>] <expression> ※<message>" and marks the evaluation failed.
void reportExpressionError(std::string_view message);

// Splits an argument text at commas outside quotes; pieces are trimmed of blanks. An empty
// text gives no pieces.
void splitArguments(std::string_view text, std::vector<std::string_view> &out);

// The declaration commands' and cal's work (also used by Lua/Squirrel bridge functions).
void declareVariables(std::string_view argumentText, bool strings);
void runAssignments(std::string_view argumentText);
