#include "base/command_args.h"

#include "base/messages.h"
#include "base/report.h"

bool checkArgCount(CommandArgs a, int outputs, int expected)
{
    if (g_ctx.argCount(a, outputs) == expected)
        return true;
    errorc(msg::kBadArgCount);
    return false;
}

void setResultText(CommandArgs a, int i, std::string_view text)
{
    g_ctx.setBytes(a, i, text.data(), text.size());
}
