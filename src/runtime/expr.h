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

// An expression text parsed once, for evaluating it again without re-reading the text. Running
// it gives exactly what evaluating the text gives at that moment: the same value, the same
// reports in the same order (the static ones, like an unclosed parenthesis, at the point of the
// evaluation where the text would meet them), and variables looked up at each run.
// clang-format off
enum class ExprOp : uint8_t {
    Number, Text, IntSlot, IntVar, StrVar, Prefix, Group, NotGroup, ToText, ToNumber, ByteRead,
    Mul, Div, IntDiv, Mod, Add, Concat, DropLeft, DropRight, Sub,
    Lt, Le, Gt, Ge, Eq, Ne, Shl, Shr, LogAnd, LogOr, BitAnd, BitOr, BitXor,
    // variable references
    RefIndex, RefName, RefIndexRange, RefInteger, RefString, RefBad,
};
// clang-format on
struct ExprNode {
    ExprOp op;
    uint8_t kind = 0;      // the value's kind, fixed by the syntax: 0 number, 1 text
    bool unclosed = false; // parenthesised forms: the ')' is missing (reported after the operand)
    int8_t width = 0;      // ToText: zero-padding digits; ByteRead: bytes read
    int a = -1, b = -1;    // operands (node indexes)
    int text = -1;         // Text, RefName, Prefix: index into CompiledExpr::texts
    int index = 0;         // RefIndex, IntSlot
    double number = 0;     // Number
};
struct CompiledExpr {
    std::string source; // the text, for messages
    std::vector<ExprNode> nodes;
    std::vector<std::string> texts; // literal texts, variable names, prefix operators
    int root = -1;                  // -1: an empty expression
    bool tooLong = false;
    bool refAtEnd = false; // references only: nothing follows the reference
};

// cal's statements parsed once (see CompiledExpr).
struct CompiledAssignment {
    enum Target : uint8_t { Integer, String, Bytes, NotAssignable };
    CompiledExpr code; // target reference, byte offset and value, and the statement text
    Target target = NotAssignable;
    int ref = -1;
    int offset = -1; // byte targets: the offset expression, -1 for none
    bool offsetUnclosed = false;
    int width = 1;
    char op = 0;
    bool opValid = false; // false: not an assignment operator (reported after the target)
    std::string opText;
    int value = -1; // -1: nothing after the operator
};

// What a command keeps of its argument text between executions of one script position (the
// interpreter owns it, per command pair, and drops it when the script is replaced). Filled on
// first use.
struct CompiledArgument {
    bool exprReady = false;
    bool statementsReady = false;
    CompiledExpr expr;                          // commands taking one expression
    std::vector<CompiledAssignment> statements; // cal
};

// Evaluates an expression text. Errors are reported (with the expression and the script
// position) and give kind -1.
ScriptValue evaluate(std::string_view text);
// The same, through cache's compiled form of text when cache is given (compiled on first use;
// the caller guarantees text is the one the cache was made for).
ScriptValue evaluate(std::string_view text, CompiledArgument *cache);
// The number of evaluate(text, cache), without building the value's text when it has none.
double evaluateNumber(std::string_view text, CompiledArgument *cache);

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

// The declaration commands' and cal's work (also used by Lua/Squirrel bridge functions). cal's
// statements run through cache's compiled forms when cache is given (as for evaluate).
void declareVariables(std::string_view argumentText, bool strings);
void runAssignments(std::string_view argumentText, CompiledArgument *cache = nullptr);
