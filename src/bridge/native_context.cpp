/*
 * Implements the command context for commands called from the script language. runNative splits
 * the command text into raw pieces and evaluates each piece once into a value, and it hands the
 * body that record as its CommandArgs. The getters read that record by 1-based index. The setters
 * write through the variable that an argument's raw text names. switchToNative and switchToContext
 * install a context table into g_ctx and set the report language to match.
 */
#include "base/command_context.h"

#include "runtime/diagnostics.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"

#include <cstring>
#include <string>
#include <vector>

// The context every command reads its arguments through; it is replaced wholesale whenever the
// current language changes.
CommandContext g_ctx;

namespace {

// The native argument record: raw texts and their evaluated values.
struct NativeArgs {
    std::vector<std::string_view> raw;
    std::vector<ScriptValue> values;
};

// A CommandArgs is the address of runNative's stack record, so these casts hold only while the
// native context is current and the body is running.
NativeArgs &args(CommandArgs a) { return *static_cast<NativeArgs *>(a); }

const ScriptValue *value(CommandArgs a, int i)
{
    NativeArgs &n = args(a);
    // Argument 1 is values[0]; an index of 0, below 0 or past the end gives null, which the
    // getters turn into 0, "" or an empty view.
    if (i < 1 || static_cast<size_t>(i) > n.values.size())
        return nullptr;
    return &n.values[static_cast<size_t>(i - 1)];
}

std::string_view rawText(CommandArgs a, int i)
{
    NativeArgs &n = args(a);
    if (i < 1 || static_cast<size_t>(i) > n.raw.size())
        return {};
    return n.raw[static_cast<size_t>(i - 1)];
}

// The second parameter is ignored: the count is simply the number of split pieces.
int nativeArgCount(CommandArgs a, int) { return static_cast<int>(args(a).raw.size()); }

int nativeArgType(CommandArgs a, int i)
{
    const ScriptValue *v = value(a, i);
    return v ? v->kind : -1;
}

// Both resolve the raw text as a variable reference rather than looking at the evaluated value, so
// they tell whether argument i names such a variable.
bool nativeIsInteger(CommandArgs a, int i) { return resolveInteger(rawText(a, i)).valid; }
bool nativeIsString(CommandArgs a, int i) { return resolveString(rawText(a, i)).valid; }

// A command reads argument i as a number: a text there is an author's slip worth a warning.
const ScriptValue *numberValue(CommandArgs a, int i)
{
    const ScriptValue *v = value(a, i);
    // Kind 1 is an evaluated text; the warning is given, but the value is still returned and its
    // number used.
    if (v && v->kind == 1)
        diagnosticsNumberExpected(i, rawText(a, i));
    return v;
}

int32_t nativeGetInt(CommandArgs a, int i)
{
    const ScriptValue *v = numberValue(a, i);
    return v ? toInt32(v->number) : 0;
}

// The int32 bits are reinterpreted, so -1 becomes 4294967295.
uint32_t nativeGetUInt(CommandArgs a, int i) { return static_cast<uint32_t>(nativeGetInt(a, i)); }

float nativeGetFloat(CommandArgs a, int i)
{
    const ScriptValue *v = numberValue(a, i);
    return v ? static_cast<float>(v->number) : 0.0f;
}

double nativeGetDouble(CommandArgs a, int i)
{
    const ScriptValue *v = numberValue(a, i);
    return v ? v->number : 0.0;
}

const char *nativeGetText(CommandArgs a, int i)
{
    const ScriptValue *v = value(a, i);
    return v ? v->text.c_str() : "";
}

std::string_view nativeGetBytes(CommandArgs a, int i)
{
    const ScriptValue *v = value(a, i);
    return v ? std::string_view(v->text) : std::string_view();
}

void nativeDiscard(CommandArgs, int) {}

void nativeSetInt(CommandArgs a, int i, int32_t v)
{
    // If the text does not resolve to an integer variable, the value is dropped without a report.
    if (int32_t *target = integerVariable(resolveInteger(rawText(a, i))))
        *target = v;
}

void nativeSetBytes(CommandArgs a, int i, const void *data, size_t size)
{
    if (std::string *target = stringVariable(resolveString(rawText(a, i))))
        target->assign(static_cast<const char *>(data), size);
}

void nativeSetText(CommandArgs a, int i, const char *text)
{
    // The length comes from strlen, so the text ends at its first NUL.
    nativeSetBytes(a, i, text, std::strlen(text));
}

// Script results only reach variables named by arguments; nothing is pushed and no list is built.
void nativeNothing(CommandArgs) {}
void nativeStoreListItem(CommandArgs, int) {}
void nativeEndGame(CommandArgs) { g_interp.endRequested = true; }

// clang-format off
const CommandContext kNativeContext = {
    nativeArgCount, nativeArgType,   nativeIsInteger, nativeIsString,      nativeGetInt,
    nativeGetUInt,  nativeGetFloat,  nativeGetDouble, nativeGetText,       nativeGetBytes,
    nativeDiscard,  nativeSetInt,    nativeSetText,   nativeSetBytes,      nativeNothing,
    nativeNothing,  nativeStoreListItem, nativeNothing, nativeEndGame,
    0,              1,               nullptr,         ContextLanguage::Script,
};
// clang-format on

} // namespace

void switchToNative()
{
    g_ctx = kNativeContext;
    g_reportLanguage = ContextLanguage::Script;
}

void switchToContext(const CommandContext &context)
{
    g_ctx = context;
    g_reportLanguage = context.language;
}

void runNative(CommandBody body, const char *text, int length)
{
    NativeArgs record;
    splitArguments(std::string_view(text, static_cast<size_t>(length)), record.raw);
    record.values.reserve(record.raw.size());
    for (std::string_view piece : record.raw) {
        // The check runs before evaluation and uses the 1-based index this piece will have.
        diagnosticsCheckArgument(static_cast<int>(record.values.size() + 1), piece);
        record.values.push_back(evaluate(piece));
    }
    body(&record);
}
