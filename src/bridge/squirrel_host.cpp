#include "bridge/squirrel_host.h"

#include "base/command_decls.h"
#include "base/messages.h"
#include "base/terminal.h"
#include "bridge/bridge_messages.h"
#include "bridge/registry.h"
#include "bridge/script_function.h"
#include "resource/archive.h"
#include "resource/paths.h"
#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kStackSlots = 1024;
constexpr size_t kMessageBufferSize = 1024;

HSQUIRRELVM s_vm = nullptr;
// Everything the VM printed or reported since the last reset; at most 1023 bytes.
char s_messages[kMessageBufferSize];
size_t s_messageLength = 0;
// Set by end called from Squirrel: the running code unwinds, then the VM is closed.
bool s_endFromSquirrel = false;
// Calls into the VM under way (the VM may only be closed when none is).
int s_callDepth = 0;

void resetMessages()
{
    s_messageLength = 0;
    s_messages[0] = 0;
}

// The VM's print and error function: the text goes to standard output and into the buffer.
__attribute__((format(printf, 2, 3))) void formatter(HSQUIRRELVM, const SQChar *fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n <= 0)
        return;
    size_t len = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    terminalWrite(stdout, std::string_view(text, len));
    size_t room = kMessageBufferSize - 1 - s_messageLength;
    size_t take = len < room ? len : room;
    std::memcpy(s_messages + s_messageLength, text, take);
    s_messageLength += take;
    s_messages[s_messageLength] = 0;
}

HSQUIRRELVM V_(CommandArgs a) { return static_cast<HSQUIRRELVM>(a); }

int sqArgCount(CommandArgs a, int k) { return static_cast<int>(sq_gettop(V_(a))) - 1 + k; }
int sqArgType(CommandArgs a, int i) { return static_cast<int>(sq_gettype(V_(a), i + 1)); }
bool sqAlways(CommandArgs, int) { return true; }

int32_t sqGetInt(CommandArgs a, int i)
{
    SQInteger n = 0;
    sq_getinteger(V_(a), i + 1, &n);
    return n;
}
uint32_t sqGetUInt(CommandArgs a, int i) { return static_cast<uint32_t>(sqGetInt(a, i)); }
float sqGetFloat(CommandArgs a, int i)
{
    SQFloat f = 0;
    sq_getfloat(V_(a), i + 1, &f);
    return f;
}
double sqGetDouble(CommandArgs a, int i) { return sqGetFloat(a, i); }

const char *sqGetText(CommandArgs a, int i)
{
    const SQChar *s = nullptr;
    if (SQ_FAILED(sq_getstring(V_(a), i + 1, &s)) || !s)
        return "";
    return s;
}

std::string_view sqGetBytes(CommandArgs a, int i)
{
    const SQChar *s = nullptr;
    if (SQ_FAILED(sq_getstring(V_(a), i + 1, &s)) || !s)
        return {};
    return std::string_view(s, static_cast<size_t>(sq_getsize(V_(a), i + 1)));
}

void sqDiscard(CommandArgs, int) {}
void sqSetInt(CommandArgs a, int, int32_t v) { sq_pushinteger(V_(a), v); }
void sqSetText(CommandArgs a, int, const char *s) { sq_pushstring(V_(a), s ? s : "", -1); }
void sqSetBytes(CommandArgs a, int, const void *p, size_t n)
{
    sq_pushstring(V_(a), static_cast<const SQChar *>(p), static_cast<SQInteger>(n));
}
void sqPushNothing(CommandArgs a) { sq_pushnull(V_(a)); }
void sqBeginList(CommandArgs a) { sq_newarray(V_(a), 0); }
void sqStoreListItem(CommandArgs a, int) { sq_arrayappend(V_(a), -2); }
void sqAppendListItem(CommandArgs a) { sq_arrayappend(V_(a), -2); }

void sqEndGame(CommandArgs)
{
    g_interp.endRequested = true;
    s_endFromSquirrel = true;
}

const CommandContext kSquirrelContext = {
    sqArgCount,
    sqArgType,
    sqAlways,
    sqAlways,
    sqGetInt,
    sqGetUInt,
    sqGetFloat,
    sqGetDouble,
    sqGetText,
    sqGetBytes,
    sqDiscard,
    sqSetInt,
    sqSetText,
    sqSetBytes,
    sqPushNothing,
    sqBeginList,
    sqStoreListItem,
    sqAppendListItem,
    sqEndGame,
    static_cast<int>(OT_INTEGER),
    static_cast<int>(OT_STRING),
    nullptr,
    ContextLanguage::Squirrel,
};

// The Squirrel wrapper of a body. Intentional: it returns 1 even without a result, so such a
// call evaluates to the top of the stack. After end, the running code unwinds with an error
// so that the VM can be closed once the outermost call returns.
template <CommandBody body, const char *name> SQInteger sqWrapper(HSQUIRRELVM v)
{
    setCommandName(name);
    body(v);
    if (s_endFromSquirrel) {
        sq_pushnull(v); // unwinding for end is not an error to report
        sq_seterrorhandler(v);
        return sq_throwerror(v, "end");
    }
    return 1;
}

// The call stack of the running Squirrel code, in the reporter's format.
std::string sqStackContext()
{
    std::string out;
    if (!s_vm)
        return out;
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string() + "/";
    SQStackInfos si;
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(s_vm, level, &si)); ++level) {
        std::string source = si.source ? si.source : "";
        if (!folder.empty() && source.compare(0, folder.size(), folder) == 0)
            source.erase(0, folder.size());
        out += "\n\t" + source + ":" + std::to_string(si.line) + ": " +
               (si.funcname ? si.funcname : "unknown");
    }
    return out;
}

void closeVm()
{
    if (!s_vm)
        return;
    HSQUIRRELVM v = s_vm;
    s_vm = nullptr;
    sq_close(v);
    s_endFromSquirrel = false;
    if (g_ctx.language == ContextLanguage::Squirrel)
        switchToNative();
}

// After a call returned: closes the VM when end was called from Squirrel and no outer call
// into the VM is still running.
bool endedBySquirrel()
{
    if (!s_endFromSquirrel)
        return false;
    if (s_callDepth == 0)
        closeVm();
    return true;
}

bool callVm(HSQUIRRELVM v, SQInteger params, SQBool retval)
{
    ++s_callDepth;
    bool ok = SQ_SUCCEEDED(sq_call(v, params, retval, SQTrue));
    --s_callDepth;
    return ok;
}

void reportSquirrel(const std::string &message)
{
    ContextLanguage saved = g_reportLanguage;
    g_reportLanguage = ContextLanguage::Squirrel;
    errorc(message);
    g_reportLanguage = saved;
}

#define TSZ_SQ_REG_Body_All(name)                                                                  \
    registerNative(v, #name, sqWrapper<cmd_##name, kCommandName_##name>);
#define TSZ_SQ_REG_Body_Native(name)
#define TSZ_SQ_REG_Raw_Native(name)
#define TSZ_SQ_REG_Todo_All(name)
#define TSZ_SQ_REG_Todo_Native(name)
#define TSZ_SQ_REG(family, name, frontEnds, status) TSZ_SQ_REG_##status##_##frontEnds(name)

void registerNative(HSQUIRRELVM v, const char *name, SQFUNCTION fn)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, fn, 0);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

void registerSquirrelCommands(HSQUIRRELVM v){
    TSZ_CORE_COMMANDS(TSZ_SQ_REG) TSZ_BRIDGE_COMMANDS(TSZ_SQ_REG) TSZ_ENGINE_COMMANDS(TSZ_SQ_REG)}

// Files opened by the io and system libraries: script paths as every other file command
// takes them ('\' or '/' separators, relative to the game folder), and the folders of a file
// about to be written are created first.
SQBool resolveScriptPath(const SQChar *path, SQBool forWriting, SQChar *out, SQInteger outsize)
{
    if (forWriting && !ensureFolders(path))
        return SQFalse;
    std::string fsPath = toFileSystemPath(path);
    if (fsPath.size() + 1 > static_cast<size_t>(outsize))
        return SQFalse;
    std::memcpy(out, fsPath.c_str(), fsPath.size() + 1);
    return SQTrue;
}

// Squirrel code that loops without calling back into the engine must still end the run on a
// quit signal or --timeout: the VM asks this hook every few thousand backward jumps and calls,
// and when an end condition holds the code stops, as after `end`.
SQBool endCheckHook(HSQUIRRELVM v)
{
    if (!g_interp.endRequested && !interpreterDeadlinePassed())
        return SQFalse;
    sqEndGame(v);
    return SQTrue;
}

bool ensureVm()
{
    if (s_vm)
        return true;
    HSQUIRRELVM v = sq_open(kStackSlots);
    if (!v)
        return false;
    resetMessages();
    sq_setprintfunc(v, formatter, formatter);
    sq_setshiftjissource(v, SQTrue);
    sqstd_seterrorhandlers(v);
    sqstd_setpathresolver(resolveScriptPath);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
    registerSquirrelCommands(v);
    sq_setinterrupthook(v, endCheckHook);
    s_vm = v;
    reportSetStackContext(ContextLanguage::Squirrel, sqStackContext);
    return true;
}

void squirrelInvoker(ScriptFunction &entry, const char *args, int length)
{
    VariableRef output;
    std::vector<ScriptValue> values;
    if (!readScriptFunctionArgs(entry, args, length, output, values))
        return;
    if (!s_vm) {
        // Declared, but no loadSqu has created the VM (or end closed it).
        errorc(msg::kScriptFunctionNotDeclared);
        return;
    }
    HSQUIRRELVM v = s_vm;
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, entry.name, -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        reportSquirrel(std::string("sq_get\n") + s_messages);
        sq_settop(v, top);
        return;
    }
    sq_pushroottable(v);
    for (const ScriptValue &val : values) {
        if (val.kind == 0)
            sq_pushfloat(v, static_cast<SQFloat>(val.number));
        else
            sq_pushstring(v, val.text.data(), static_cast<SQInteger>(val.text.size()));
    }
    switchToSquirrel(v);
    resetMessages();
    bool ok = callVm(v, static_cast<SQInteger>(values.size()) + 1,
                     entry.resultKind != 0 ? SQTrue : SQFalse);
    switchToNative();
    if (endedBySquirrel())
        return;
    if (!ok) {
        reportSquirrel(std::string("sq_call\n") + s_messages);
    } else if (entry.resultKind == 1) {
        SQInteger n = 0;
        sq_getinteger(v, -1, &n);
        if (int32_t *target = integerVariable(output))
            *target = n;
    } else if (entry.resultKind == 2) {
        const SQChar *s = nullptr;
        if (SQ_FAILED(sq_getstring(v, -1, &s))) {
            reportSquirrel(bridge_msg::kResultNotString);
        } else if (std::string *target = stringVariable(output)) {
            target->assign(s, static_cast<size_t>(sq_getsize(v, -1)));
        }
    }
    sq_settop(v, top);
}

} // namespace

extern "C" void getVMSquirrel(HSQUIRRELVM *out)
{
    if (out)
        *out = s_vm;
}

extern "C" void sq_register_func(HSQUIRRELVM vm, const SQChar *name, SQFUNCTION function)
{
    if (!vm || !name || !function)
        return;
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

extern "C" void sq_register_class(HSQUIRRELVM vm, const SQChar *name, const SQRegFunction *members)
{
    if (!vm || !name)
        return;
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclass(vm, SQFalse);
    sq_settypetag(vm, -1, const_cast<SQChar *>(name));
    for (const SQRegFunction *m = members; m && m->name; ++m) {
        sq_pushstring(vm, m->name, -1);
        sq_newclosure(vm, m->f, 0);
        sq_setparamscheck(vm, m->nparamscheck, m->typemask);
        sq_setnativeclosurename(vm, -1, m->name);
        sq_newslot(vm, -3, SQFalse);
    }
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

extern "C" void sq_const_int(HSQUIRRELVM vm, const SQChar *name, SQInteger value)
{
    if (!vm || !name)
        return;
    SQInteger top = sq_gettop(vm);
    sq_pushconsttable(vm);
    sq_pushstring(vm, name, -1);
    sq_pushinteger(vm, value);
    // While a command called from Lua or Squirrel runs, the slot goes to the object at stack
    // position 1 (the running function's `this`) instead of the constant table.
    sq_newslot(vm, g_ctx.language == ContextLanguage::Script ? -3 : 1, SQFalse);
    sq_settop(vm, top);
}

void switchToSquirrel(HSQUIRRELVM vm)
{
    CommandContext context = kSquirrelContext;
    context.vm = vm;
    switchToContext(context);
}

void squirrelHostShutdown() { closeVm(); }

void cmd_loadSqu(CommandArgs a)
{
    // From the script and from Lua alike the Squirrel context is installed for the run and the
    // caller's restored afterwards: Squirrel code must never read its arguments through Lua's.
    static const ChunkLoader loader = {
        ContextLanguage::Squirrel,
        ensureVm,
        [](const std::string &path, const std::string &fileText) {
            const std::string text = normaliseLines(fileText);
            resetMessages();
            if (SQ_SUCCEEDED(sq_compilebuffer(
                    s_vm, text.data(), static_cast<SQInteger>(text.size()), path.c_str(), SQTrue)))
                return true;
            reportSquirrel(path + bridge_msg::kCannotLoad + s_messages);
            return false;
        },
        [] { switchToSquirrel(s_vm); },
        [] {
            sq_pushroottable(s_vm);
            resetMessages();
            return callVm(s_vm, 1, SQFalse);
        },
        [](const std::string &path, bool ok) {
            if (endedBySquirrel())
                return;
            sq_pop(s_vm, 1);
            if (!ok)
                reportSquirrel(path + bridge_msg::kCannotRun + s_messages);
        },
    };
    loadChunkCommand(a, loader);
}

void cmd_funcSqu(CommandArgs a) { declareScriptFunctionCommand(a, squirrelInvoker); }
