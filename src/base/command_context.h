#pragma once
// The one interface through which every command body reads its arguments and delivers its
// results, whichever language called it. The script language passes argument texts that are
// evaluated as expressions and delivers results into output variables named in the argument
// list; Lua and Squirrel pass stack values and get results pushed as return values. A body
// therefore never knows who called it:
//
//     void cmd_getConfirmDialog(CommandArgs a)
//     {
//         setCommandName("getConfirmDialog");    // first, so every report names us
//         if (g_ctx.argCount(a, 1) != 2) {       // one input + one result
//             errorc(msg::kBadArgCount);
//             return;
//         }
//         g_ctx.setInt(a, 2, value(g_ctx.getInt(a, 1)));
//     }
//
// Argument numbers i are 1-based as the script writes them (outputs included); Lua and
// Squirrel ignore the number of a setter and push in call order.

#include "base/report.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a body receives: the native argument record, a lua_State* or a Squirrel VM.
using CommandArgs = void *;
using CommandBody = void (*)(CommandArgs);

struct CommandContext {
    // The argument count plus k: natively the count of all arguments (outputs included, k
    // ignored); in Lua and Squirrel the count of passed values + k, so that one check
    // "argCount(a, outputs) == inputs + outputs" holds in all three languages.
    int (*argCount)(CommandArgs a, int k);
    // numberType, stringType, or another code (native: -1 for no value).
    int (*argType)(CommandArgs a, int i);
    // Natively: argument text i is exactly one variable reference of that kind. Always true
    // in Lua and Squirrel (there, results are returned instead).
    bool (*isIntegerVariable)(CommandArgs a, int i);
    bool (*isStringVariable)(CommandArgs a, int i);
    // Numbers truncated toward zero to 64 bits, then the low 32 bits (4294967295 -> 0xFFFFFFFF).
    int32_t (*getInt)(CommandArgs a, int i);
    uint32_t (*getUInt)(CommandArgs a, int i);
    float (*getFloat)(CommandArgs a, int i);
    double (*getDouble)(CommandArgs a, int i);
    // The text of argument i, NUL-terminated; valid until the body returns. Never null.
    const char *(*getText)(CommandArgs a, int i);
    std::string_view (*getBytes)(CommandArgs a, int i);
    void (*discard)(CommandArgs a, int n);
    // Results: natively stored into the variable named by argument text i (nothing happens
    // when it names none); in Lua and Squirrel pushed as the next return value.
    void (*setInt)(CommandArgs a, int i, int32_t value);
    void (*setText)(CommandArgs a, int i, const char *text);
    void (*setBytes)(CommandArgs a, int i, const void *data, size_t size);
    void (*pushNothing)(CommandArgs a);
    // List results (Lua table / Squirrel array; natively nothing).
    void (*beginList)(CommandArgs a);
    void (*storeListItem)(CommandArgs a, int k);
    void (*appendListItem)(CommandArgs a);
    // Ends the game after the current command (and closes the calling language's state).
    void (*endGame)(CommandArgs a);

    int numberType;
    int stringType;
    void *vm; // the Lua state or Squirrel VM being called from; nullptr natively
    ContextLanguage language;
};

extern CommandContext g_ctx;

// Installs the native set (and language 1). Called at start-up and after every call into an
// embedded language returns.
void switchToNative();
// Installed by the hosts around calls into their language.
void switchToContext(const CommandContext &context);

// Runs body as the native wrapper does: splits and evaluates the argument text, calls the
// body, discards the record.
void runNative(CommandBody body, const char *args, int length);
