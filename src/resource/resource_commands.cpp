// The resource module's engine command: existFile2.

#include "bridge/command_decls.h"
#include "resource/paths.h"
#include "runtime/builtins.h"
#include "runtime/text_ops.h"

void cmd_existFile2(CommandArgs a)
{
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, resourceExists(textSlashes(g_ctx.getBytes(a, 1))) ? 1 : 0);
}
