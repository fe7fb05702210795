// Script variables seen from Lua and Squirrel: declare, read and write them by number or name.

#include "base/command_decls.h"
#include "runtime/expr.h"
#include "runtime/variables.h"

namespace {

// The variable the first argument names: a number picks a numbered one, a text a named one.
VariableRef target(CommandArgs a)
{
    VariableRef ref;
    if (g_ctx.argType(a, 1) == g_ctx.numberType) {
        int32_t index = g_ctx.getInt(a, 1);
        if (index >= 0 && index < kNumberedVariableCount) {
            ref.index = index;
            ref.valid = true;
        }
    } else {
        ref.name = g_ctx.getText(a, 1);
        ref.valid = true;
    }
    return ref;
}

} // namespace

void cmd_newScriptInteger(CommandArgs a) { declareVariables(g_ctx.getBytes(a, 1), false); }

void cmd_newScriptString(CommandArgs a) { declareVariables(g_ctx.getBytes(a, 1), true); }

void cmd_setScriptInteger(CommandArgs a)
{
    if (int32_t *v = integerVariable(target(a)))
        *v = g_ctx.getInt(a, 2);
}

void cmd_getScriptInteger(CommandArgs a)
{
    if (int32_t *v = integerVariable(target(a)))
        g_ctx.setInt(a, 2, *v);
    else
        g_ctx.pushNothing(a);
}

void cmd_setScriptString(CommandArgs a)
{
    if (std::string *s = stringVariable(target(a))) {
        std::string_view bytes = g_ctx.getBytes(a, 2);
        s->assign(bytes.data(), bytes.size());
    }
}

void cmd_getScriptString(CommandArgs a)
{
    if (std::string *s = stringVariable(target(a)))
        g_ctx.setBytes(a, 2, s->data(), s->size());
    else
        g_ctx.pushNothing(a);
}
