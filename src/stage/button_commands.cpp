// Script face of the button table: registration, queries and the focus.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "stage/buttons.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

#include <string>

namespace {

// Shorthand that reads integer argument i through the shared g_ctx.
int I(CommandArgs a, int i) { return g_ctx.getInt(a, i); }

// Button numbers outside the table have nowhere to go: reported, never stored.
bool validButton(int number)
{
    if (buttonRecord(number))
        return true;
    stageReport(stagemsg::kBadButton);
    return false;
}

} // namespace

// Order matters: the button number is checked first, then the sprite slot, so a bad button reports
// kBadButton even if the sprite is also bad; a refusal from buttonSet is reported as the sprite
// having no image.
void cmd_setBtn(CommandArgs a)
{
    if (!argsCounted(a, 3))
        return;
    int number = I(a, 1), sprite = I(a, 2);
    if (!validButton(number))
        return;
    if (!spriteSlot(sprite)) {
        stageReportSprite(sprite, stagemsg::kBadNumber);
        return;
    }
    if (!buttonSet(number, sprite, I(a, 3)))
        stageReportSprite(sprite, stagemsg::kNoImage);
}

// Only the button number is validated; the four rectangle values pass through unchecked.
void cmd_setBtnRect(CommandArgs a)
{
    if (argsCounted(a, 5) && validButton(I(a, 1)))
        buttonSetRect(I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5));
}

// No validButton here: a false result from buttonSetTooltip is what reports kBadButton. The text
// view is copied into an owned string before the call.
void cmd_setBtnTool(CommandArgs a)
{
    if (!argsCounted(a, 2))
        return;
    std::string_view text = g_ctx.getBytes(a, 2);
    if (!buttonSetTooltip(I(a, 1), std::string(text)))
        stageReport(stagemsg::kBadButton);
}

// The button number is not validated; the sprite goes into argument 2.
void cmd_getBtn(CommandArgs a)
{
    if (argsCounted(a, 1, 1))
        g_ctx.setInt(a, 2, buttonSprite(I(a, 1)));
}

void cmd_eraseBtn(CommandArgs a)
{
    if (argsCounted(a, 1))
        buttonErase(I(a, 1));
}

void cmd_clearBtn(CommandArgs a)
{
    if (argsCounted(a, 0))
        buttonClearAll();
}

// The focused button goes into argument 1.
void cmd_getBtnNow(CommandArgs a)
{
    if (argsCounted(a, 0, 1))
        g_ctx.setInt(a, 1, buttonFocus());
}

void cmd_setBtnNow(CommandArgs a)
{
    if (argsCounted(a, 1))
        buttonSetFocus(I(a, 1));
}
