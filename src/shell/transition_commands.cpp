// Script face of scene transitions: effect (fade, named wipes, rule transition, mosaic, or a
// plain timed wait) and existStretch. The drawers live in render/transition.cpp; this file
// prepares them, runs the timed wait that draws the frames and commits the staged sprites.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/report.h"
#include "base/text_ops.h"
#include "image/image.h"
#include "image/image_cache.h"
#include "image/image_ops.h"
#include "persist/settings.h"
#include "render/render.h"
#include "render/transition.h"
#include "runtime/interpreter.h"
#include "shell/display.h"
#include "shell/event_wait.h"
#include "shell/main_window.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"

#include <string>

namespace {

// " 存在しないエフェクトです"
constexpr char kNoSuchEffect[] = " \x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83G\x83t\x83"
                                 "F\x83N\x83g\x82\xC5\x82\xB7";
// "エフェクトの種類が不正です"
constexpr char kBadEffectKind[] = "\x83G\x83t\x83"
                                  "F\x83N\x83g\x82\xCC\x8E\xED\x97\xDE\x82\xAA\x95s\x90\xB3\x82\xC5"
                                  "\x82\xB7";

// Loads the rule picture of kind 3, resized to the stage when its size differs. False when it
// cannot be loaded (the loader has reported).
bool loadRule(const std::string &pathSjis)
{
    Image *rule = loadImageCached(pathSjis, true, true);
    if (!rule)
        return false;
    int w = renderStageWidth(), h = renderStageHeight();
    if (rule->width != w || rule->height != h) {
        Image *resized = nullptr;
        if (!resizeImage(&resized, rule, w, h, 1, 1, 1) || !resized) {
            freeImage(&rule);
            return false;
        }
        freeImage(&rule);
        rule = resized;
    }
    bool ok = transitionSetRule(reinterpret_cast<const uint8_t *>(rule->pixels), rule->width,
                                rule->height, rule->width * 4);
    freeImage(&rule);
    return ok;
}

// Shows the staged sprites at once: commit and, when something can be drawn, one frame.
void showAfterPicture(bool drawFrame)
{
    stageCommit();
    transitionEnd();
    if (drawFrame && renderReady())
        renderFrame(0, 0, 0, 0);
}

// Prepares the kind: the drawer mode to run, or -1 when the transition is skipped (reported).
int prepare(int kind, const std::string &argumentSjis)
{
    switch (kind) {
    case 0:
    case 1:
    case 4:
        return kind;
    case 2: {
        int index = transitionFind(argumentSjis);
        if (index < 0) {
            errorc(argumentSjis + kNoSuchEffect);
            return -1;
        }
        transitionSelectNamed(index);
        return 2;
    }
    case 3:
        // A rule picture that cannot be loaded was reported by the loader; a plain fade keeps
        // the scene change from becoming a cut.
        return loadRule(argumentSjis) ? 3 : 1;
    default:
        errorc(kBadEffectKind);
        return -1;
    }
}

} // namespace

void cmd_effect(CommandArgs a)
{
    setCommandName("effect");
    if (!argsCounted(a, 6))
        return;
    // Skipping, fast-forwarding, or transitions turned off for the stage (EffectSkip bit 0):
    // the changes appear at once.
    if (g_readingModeHooks.skipping() || stageFastForwarding()) {
        showAfterPicture(false);
        return;
    }
    int kind = g_ctx.getInt(a, 1);
    int time = g_ctx.getInt(a, 2);
    int curve = g_ctx.getInt(a, 3);
    std::string argument = textSlashes(g_ctx.getBytes(a, 4));
    int vagueness = g_ctx.getInt(a, 5);
    bool lookAhead = g_ctx.getInt(a, 6) != 0;
    if ((g_settings.effectSkip & 1) || !renderReady()) {
        showAfterPicture(true);
        return;
    }
    int mode = prepare(kind, argument);
    if (mode >= 0) {
        transitionSetVague((vagueness - 1) & 511);
        uint32_t duration = static_cast<uint32_t>(time > 0 ? time : 0) | 2u;
        if (lookAhead)
            startLookAhead(duration);
        bool locked = g_displayModeLocked;
        g_displayModeLocked = true; // no full-screen switch between the two pictures
        waitWithFrames(mode, duration, curve);
        g_displayModeLocked = locked;
    }
    // A run that ends here (quit, or the --timeout safety net) draws no further frame.
    bool ending = g_window.quit || interpreterDeadlinePassed();
    showAfterPicture(!ending);
    if (lookAhead && !ending)
        finishLookAhead();
}

void cmd_existStretch(CommandArgs a)
{
    setCommandName("existStretch");
    if (argsCounted(a, 1, 1))
        g_ctx.setInt(a, 2, transitionFind(g_ctx.getBytes(a, 1)) >= 0 ? 1 : 0);
}
