// The resource module's engine command: existFile2.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/text_ops.h"
#include "resource/paths.h"

void cmd_existFile2(CommandArgs a)
{
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, resourceExists(textSlashes(g_ctx.getBytes(a, 1))) ? 1 : 0);
}
