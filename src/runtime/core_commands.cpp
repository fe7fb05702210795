// Console, dialogs, end and the variable declarations: the first core built-ins.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "base/numtext.h"
#include "base/report.h"
#include "base/terminal.h"
#include "runtime/diagnostics.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"

#include <cstdio>
#include <string>

namespace {

// A message argument: texts as they are, numbers in the fixed-point number format.
std::string messageText(CommandArgs a, int i)
{
    if (g_ctx.argType(a, i) == g_ctx.numberType)
        return dtos10(g_ctx.getDouble(a, i));
    return std::string(g_ctx.getBytes(a, i));
}

} // namespace

// Standard output is always the terminal here: attaching and releasing a console only checks
// the argument.
void cmd_console(CommandArgs a)
{
    if (!argsCounted(a, 1))
        return;
    std::fflush(stdout);
}

void cmd_print(CommandArgs a)
{
    int count = g_ctx.argCount(a, 0);
    for (int i = 1; i <= count; ++i)
        terminalWrite(stdout, messageText(a, i));
    std::fflush(stdout);
}

void cmd_error(CommandArgs a)
{
    int count = g_ctx.argCount(a, 0);
    if (count != 1 && count != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    int show = count == 2 ? g_ctx.getInt(a, 2) : 1;
    errorc(messageText(a, 1), show);
}

void cmd_confirm(CommandArgs a)
{
    if (g_ctx.argCount(a, 1) != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    g_ctx.setInt(a, 2, confirmBox(messageText(a, 1)) ? 1 : 0);
}

void cmd_inform(CommandArgs a)
{
    if (g_ctx.argCount(a, 0) != 1) {
        errorc(msg::kBadArgCount);
        return;
    }
    informationBox(messageText(a, 1));
}

void cmd_end(CommandArgs a) { g_ctx.endGame(a); }

void cmd_int(const char *args, int length) { declareVariables({args, size_t(length)}, false); }

void cmd_string(const char *args, int length) { declareVariables({args, size_t(length)}, true); }

void cmd_cal(const char *args, int length)
{
    diagnosticsCheckArguments({args, size_t(length)});
    runAssignments({args, size_t(length)}, interpreterArgumentCache(args));
}
