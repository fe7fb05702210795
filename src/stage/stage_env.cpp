/*
 * Holds the stage environment and the hook table. Both start from neutral values: no fast-forward,
 * no EffectSkip, visible windows, no pause, nothing else animating, frames drawn through
 * stageDrawFrame and reports sent to ReportError. stageEnvReset restores both.
 */
#include "stage/stage_env.h"

#include "base/numtext.h"
#include "base/report.h"
#include "stage/stage_draw.h"

#include <string>

namespace {

bool noFastForward() { return false; }
int noEffectSkip() { return 0; }
int windowShown() { return 1; }
bool notPaused() { return false; }
void reportError(std::string_view text) { ReportError(text); }
bool nothingElse() { return false; }

// The spriteDeleted, motionBlur and committed hooks start null; the frame code tests the last two
// before calling them.
constexpr StageHooks kNeutralHooks = {noFastForward, noEffectSkip,   windowShown, notPaused,
                                      reportError,   stageDrawFrame, nothingElse, nullptr,
                                      nullptr,       nullptr};

} // namespace

StageEnv g_stageEnv;
StageHooks g_stageHooks = kNeutralHooks;

void stageEnvReset()
{
    g_stageEnv = StageEnv{};
    g_stageHooks = kNeutralHooks;
}

void stageReport(std::string_view textSjis) { g_stageHooks.report(textSjis); }

void stageReportSprite(int number, const char *messageSjis)
{
    char digits[16];
    std::string text = itoa10(number, digits);
    text += messageSjis;
    g_stageHooks.report(text);
}
