// Script face of animation tracks, shakes, the screen camera, motion blur and the frame
// commands.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "stage/buttons.h"
#include "stage/camera.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/stage_messages.h"
#include "stage/track.h"

namespace {

// Reads argument i of the command as an int through g_ctx. The handlers below count arguments from
// 1, and argument 1 holds the sprite number where there is one.
int I(CommandArgs a, int i) { return g_ctx.getInt(a, i); }

// One property track per value: {property, value} pairs, then time, ease, flags. Durations get
// bit 1 unless `exactTime`.
struct Target {
    int prop;
    int value;
};

// Adds one track per target to sprite I(a, 1), each with the same duration, ease, flags and extra
// value. The loop stops at the first target that trackAdd refuses, so in sp_axya a refused X track
// leaves Y and A without tracks.
template <size_t N>
void addKeyframes(CommandArgs a, const Target (&targets)[N], int time, int ease, int flags,
                  bool exactTime, int extra = 0)
{
    int n = I(a, 1);
    // Example: without exactTime, time 500 becomes 500 | 2 = 502 and 501 becomes 503; an exactTime
    // caller keeps 500.
    int duration = exactTime ? time : time | 2;
    for (const Target &t : targets)
        if (!trackAdd(n, t.prop, t.value, duration, ease, flags, extra))
            return;
}

// sp_ax-style: number, value, time, ease, flags.
void addOne(CommandArgs a, int prop, int value)
{
    const Target t[] = {{prop, value}};
    // Arguments 3, 4 and 5 are time, ease and flags; every caller has already required five
    // arguments.
    addKeyframes(a, t, I(a, 3), I(a, 4), I(a, 5), false);
}

// Shared body of the sp_ae* commands: one argument, a sprite number that must have a slot, then
// trackEnd for each listed property in the given order.
void endTracks(CommandArgs a, std::initializer_list<int> props)
{
    if (!argsCounted(a, 1))
        return;
    int n = I(a, 1);
    if (!spriteSlot(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return;
    }
    for (int prop : props)
        trackEnd(n, prop);
}

// Takes seven arguments: the sprite number, then six shake parameters handed to shakeStartSprite
// unchanged. The axis is 0 for sp_qx and 1 for sp_qy.
void shakeSprite(CommandArgs a, int axis)
{
    if (!argsCounted(a, 7))
        return;
    int n = I(a, 1);
    if (!spriteSlot(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return;
    }
    shakeStartSprite(n, axis, I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

void shakeScreen(CommandArgs a, int axis)
{
    // Unlike the sprite shake there is no number to check, so all seven arguments are parameters
    // of the screen shake.
    if (argsCounted(a, 7))
        shakeStartScreen(axis, I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

void camera1(CommandArgs a, int axis)
{
    // Sets one camera channel. Argument 1 is its value, -1 with value 0 fills the second channel's
    // place, and arguments 2 to 4 follow as in camera2.
    if (argsCounted(a, 4))
        cameraSet(axis, I(a, 1), -1, 0, I(a, 2), I(a, 3), I(a, 4));
}

void camera2(CommandArgs a, int axisA, int axisB)
{
    // Sets two channels together: their values come from arguments 1 and 2, then arguments 3 to 5
    // follow.
    if (argsCounted(a, 5))
        cameraSet(axisA, I(a, 1), axisB, I(a, 2), I(a, 3), I(a, 4), I(a, 5));
}

} // namespace

void cmd_sp_ax(CommandArgs a)
{
    if (!argsCounted(a, 5))
        return;
    addOne(a, PropX, I(a, 2));
    // buttonSpriteMoved is called after the tracks are added, whether or not trackAdd accepted
    // them.
    buttonSpriteMoved(I(a, 1));
}

void cmd_sp_ay(CommandArgs a)
{
    if (!argsCounted(a, 5))
        return;
    addOne(a, PropY, I(a, 2));
    buttonSpriteMoved(I(a, 1));
}

void cmd_sp_axy(CommandArgs a)
{
    if (!argsCounted(a, 6))
        return;
    const Target t[] = {{PropX, I(a, 2)}, {PropY, I(a, 3)}};
    addKeyframes(a, t, I(a, 4), I(a, 5), I(a, 6), false);
    buttonSpriteMoved(I(a, 1));
}

void cmd_sp_aa(CommandArgs a)
{
    // Alpha wraps into 0-255: 300 becomes 300 & 255 = 44.
    if (argsCounted(a, 5))
        addOne(a, PropA, I(a, 2) & 255);
}

void cmd_sp_axya(CommandArgs a)
{
    if (!argsCounted(a, 7))
        return;
    const Target t[] = {{PropX, I(a, 2)}, {PropY, I(a, 3)}, {PropA, I(a, 4) & 255}};
    // exactTime is true here, so the time reaches the tracks unchanged instead of with bit 1 set.
    addKeyframes(a, t, I(a, 5), I(a, 6), I(a, 7), true);
}

void cmd_sp_aw(CommandArgs a)
{
    if (argsCounted(a, 5))
        addOne(a, PropW, I(a, 2));
}

void cmd_sp_ah(CommandArgs a)
{
    if (argsCounted(a, 5))
        addOne(a, PropH, I(a, 2));
}

void cmd_sp_awh(CommandArgs a)
{
    if (!argsCounted(a, 6))
        return;
    const Target t[] = {{PropW, I(a, 2)}, {PropH, I(a, 3)}};
    addKeyframes(a, t, I(a, 4), I(a, 5), I(a, 6), false);
}

void cmd_sp_arx(CommandArgs a)
{
    if (argsCounted(a, 5))
        addOne(a, PropRX, I(a, 2));
}

void cmd_sp_ary(CommandArgs a)
{
    if (argsCounted(a, 5))
        addOne(a, PropRY, I(a, 2));
}

void cmd_sp_arz(CommandArgs a)
{
    // The Z rotation is stored negated: 30 in the script becomes a track value of -30. The
    // snapshot's buildSprite negates the saved value again.
    if (argsCounted(a, 5))
        addOne(a, PropRZ, -I(a, 2));
}

void cmd_sp_arxyz(CommandArgs a)
{
    if (!argsCounted(a, 7))
        return;
    const Target t[] = {{PropRX, I(a, 2)}, {PropRY, I(a, 3)}, {PropRZ, -I(a, 4)}};
    addKeyframes(a, t, I(a, 5), I(a, 6), I(a, 7), true);
}

void cmd_sp_al(CommandArgs a)
{
    if (argsCounted(a, 5))
        addOne(a, PropL, I(a, 2) & 255);
}

void cmd_sp_ac(CommandArgs a)
{
    // Only the low 24 bits of the colour are kept.
    if (argsCounted(a, 5))
        addOne(a, PropC, I(a, 2) & 0xFFFFFF);
}

void cmd_sp_am(CommandArgs a)
{
    if (!argsCounted(a, 6))
        return;
    const Target t[] = {{PropM, I(a, 3) & 1023}};
    // Argument 3, masked to 0-1023, is the track value (1500 becomes 1500 & 1023 = 476). Argument
    // 2, masked to 0-255, travels as the track's extra value.
    addKeyframes(a, t, I(a, 4), I(a, 5), I(a, 6), false, I(a, 2) & 255);
}

void cmd_sp_ae(CommandArgs a)
{
    if (!argsCounted(a, 1))
        return;
    int n = I(a, 1);
    if (!spriteSlot(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return;
    }
    // Ends every track of the sprite rather than a listed set.
    trackEndAll(n);
}

void cmd_sp_aex(CommandArgs a) { endTracks(a, {PropX}); }
void cmd_sp_aey(CommandArgs a) { endTracks(a, {PropY}); }
void cmd_sp_aexy(CommandArgs a) { endTracks(a, {PropX, PropY}); }
void cmd_sp_aew(CommandArgs a) { endTracks(a, {PropW}); }
void cmd_sp_aeh(CommandArgs a) { endTracks(a, {PropH}); }
void cmd_sp_aewh(CommandArgs a) { endTracks(a, {PropW, PropH}); }
void cmd_sp_aerx(CommandArgs a) { endTracks(a, {PropRX}); }
void cmd_sp_aery(CommandArgs a) { endTracks(a, {PropRY}); }
void cmd_sp_aerz(CommandArgs a) { endTracks(a, {PropRZ}); }
void cmd_sp_aerxyz(CommandArgs a) { endTracks(a, {PropRX, PropRY, PropRZ}); }
void cmd_sp_aea(CommandArgs a) { endTracks(a, {PropA}); }
void cmd_sp_ael(CommandArgs a) { endTracks(a, {PropL}); }
void cmd_sp_aec(CommandArgs a) { endTracks(a, {PropC}); }
void cmd_sp_aem(CommandArgs a) { endTracks(a, {PropM}); }

void cmd_sp_aes(CommandArgs a)
{
    if (!argsCounted(a, 1))
        return;
    int n = I(a, 1);
    if (!spriteSlot(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return;
    }
    trackEndStand(n);
}

void cmd_sp_alv(CommandArgs a)
{
    // Takes two inputs and one output: the third argument receives stageAnimatingBits for the
    // sprite range given by arguments 1 and 2.
    if (argsCounted(a, 2, 1))
        g_ctx.setInt(a, 3, stageAnimatingBits(I(a, 1), I(a, 2)));
}

// Axis 0 shakes along x and 1 along y, for sprites and for the screen alike.
void cmd_sp_qx(CommandArgs a) { shakeSprite(a, 0); }
void cmd_sp_qy(CommandArgs a) { shakeSprite(a, 1); }
void cmd_sc_qx(CommandArgs a) { shakeScreen(a, 0); }
void cmd_sc_qy(CommandArgs a) { shakeScreen(a, 1); }
// Each camera command names its channel; sc_xy and sc_wh move two channels with one call.
void cmd_sc_x(CommandArgs a) { camera1(a, CamX); }
void cmd_sc_y(CommandArgs a) { camera1(a, CamY); }
void cmd_sc_w(CommandArgs a) { camera1(a, CamW); }
void cmd_sc_h(CommandArgs a) { camera1(a, CamH); }
void cmd_sc_xy(CommandArgs a) { camera2(a, CamX, CamY); }
void cmd_sc_wh(CommandArgs a) { camera2(a, CamW, CamH); }

void cmd_sc_mb(CommandArgs a)
{
    // A non-zero first argument turns the blur on. The strength keeps only its low 8 bits, so 256
    // becomes 0.
    if (argsCounted(a, 2))
        stageSetMotionBlur(I(a, 1) != 0, I(a, 2) & 255);
}

void cmd_fresh(CommandArgs a)
{
    // fresh only sets a request, which makes the next draw2 draw.
    if (argsCounted(a, 0))
        stageRequestRedraw();
}

// draw commits and draws, draw2 draws only when something animates, and draw3 commits without a
// frame.
void cmd_draw(CommandArgs a)
{
    if (argsCounted(a, 0))
        stageDraw();
}

void cmd_draw2(CommandArgs a)
{
    if (argsCounted(a, 0))
        stageDraw2();
}

void cmd_draw3(CommandArgs a)
{
    if (argsCounted(a, 0))
        stageDraw3();
}
