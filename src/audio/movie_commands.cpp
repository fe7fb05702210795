// The script face of movies: sp_ani and theora_create.

#include "audio/movie.h"
#include "base/command_args.h"
#include "base/command_decls.h"
#include "runtime/control.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

// Stops when argsCounted turns down a count of seven.
void cmd_sp_ani(CommandArgs a)
{
    setCommandName("sp_ani");
    if (!argsCounted(a, 7))
        return;
    const int n = g_ctx.getInt(a, 1);
    // A number outside the sprite slots is reported here, before any file is opened.
    if (!spriteSlot(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return;
    }
    // The result is dropped: movieSpriteStart reports its own failures.
    movieSpriteStart(n, g_ctx.getText(a, 2), g_ctx.getInt(a, 3), g_ctx.getInt(a, 4),
                     g_ctx.getInt(a, 5), g_ctx.getInt(a, 6), g_ctx.getInt(a, 7));
}

void cmd_theora_create(CommandArgs a)
{
    setCommandName("theora_create");
    // Only a count of zero gets through, and the availability answer is not used here.
    if (argsCounted(a, 0))
        movieTheoraCreate();
}
