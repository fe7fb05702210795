// Script face of the sprite table: sp, sp_cut, sp_st, spg, text sprites, properties, queries,
// load-time effects, deletion and commit.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "stage/buttons.h"
#include "stage/sprite.h"
#include "stage/sprite_load.h"
#include "stage/sprite_props.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"
#include "stage/text_sprite.h"
#include "stage/track.h"

#include <cstring>

namespace {

// Both helpers read argument i through g_ctx; every command below numbers its arguments from 1,
// with the sprite number first.
int I(CommandArgs a, int i) { return g_ctx.getInt(a, i); }
float F(CommandArgs a, int i) { return g_ctx.getFloat(a, i); }

// Argument 1 as a sprite number; out-of-range numbers are reported, never used.
bool number(CommandArgs a, int *n)
{
    *n = I(a, 1);
    // spriteSlot yields null for a number outside the table, so the report names the bad number
    // and the command does nothing further.
    if (!spriteSlot(*n)) {
        stageReportSprite(*n, stagemsg::kBadNumber);
        return false;
    }
    return true;
}

// Reads the sprite number of a command with `inputs` arguments and `outputs` results.
bool begin(CommandArgs a, int inputs, int *n, int outputs = 0)
{
    // The && stops at a wrong argument count, so the sprite number is neither read nor reported in
    // that case.
    return argsCounted(a, inputs, outputs) && number(a, n);
}

// Callers check the argument count themselves, so only the sprite number is validated here before
// the value is stored for the slot's load-time effect `which`.
void effect(CommandArgs a, int which, int value)
{
    int n;
    if (number(a, &n))
        spriteSetEffect(n, which, value);
}

// Each half is clamped to 0 when negative, otherwise cut to its low 16 bits; for example pack16(3,
// 70000) keeps 70000 & 0xFFFF = 4464 and gives 3 << 16 | 4464 = 201072, while pack16(-1, 5) gives
// 5.
int pack16(int hi, int lo)
{
    hi = hi < 0 ? 0 : hi & 0xFFFF;
    lo = lo < 0 ? 0 : lo & 0xFFFF;
    // The shift is done on uint32_t because a high half above 0x7FFF would overflow a signed
    // shift.
    return static_cast<int>((static_cast<uint32_t>(hi) << 16) | static_cast<uint32_t>(lo));
}

} // namespace

// Zeroing the cut rectangle makes the next load take the whole picture, since spriteLoadDecoded
// only clips when cutWidth and cutHeight are both nonzero; arguments are number, file, flags, cell
// code.
void cmd_sp(CommandArgs a)
{
    int n;
    if (!begin(a, 4, &n))
        return;
    SpriteSlot *slot = spriteSlot(n);
    slot->cutX = slot->cutY = slot->cutWidth = slot->cutHeight = 0;
    spriteLoadFile(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4));
}

// The rectangle stays in the slot after the load and is only cleared by the next sp; a cutX of -1
// centres the cut horizontally in spriteLoadDecoded.
void cmd_sp_cut(CommandArgs a)
{
    int n;
    if (!begin(a, 8, &n))
        return;
    SpriteSlot *slot = spriteSlot(n);
    slot->cutX = I(a, 5);
    slot->cutY = I(a, 6);
    slot->cutWidth = I(a, 7);
    slot->cutHeight = I(a, 8);
    spriteLoadFile(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4));
}

// Arguments after the file are flags, canvas width, canvas height, fade time and delay, passed on
// unchanged to spriteLoadStand.
void cmd_sp_st(CommandArgs a)
{
    int n;
    if (begin(a, 7, &n))
        spriteLoadStand(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

void cmd_sp_mask(CommandArgs a)
{
    int n;
    if (begin(a, 7, &n))
        spriteSetMask(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
}

// Arguments 2 to 4 are width, height and flags; spriteMakeGroup scales the size by flag value 8 or
// 4.
void cmd_spg(CommandArgs a)
{
    int n;
    if (begin(a, 4, &n))
        spriteMakeGroup(n, I(a, 2), I(a, 3), I(a, 4));
}

void cmd_sp_g(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetParent(n, I(a, 2));
}

void cmd_sp_d(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n))
        spriteDelete(n);
}

// Numbers are not checked one by one: the range is clamped to [0, kSpriteCount - 1], so a first
// number of -3 and a last of 2 deletes 0, 1 and 2, and a first above the last deletes nothing.
void cmd_sp_dx(CommandArgs a)
{
    if (!argsCounted(a, 2))
        return;
    int last = I(a, 2) < kSpriteCount - 1 ? I(a, 2) : kSpriteCount - 1;
    for (int n = I(a, 1) < 0 ? 0 : I(a, 1); n <= last; ++n)
        spriteDelete(n);
}

void cmd_ssp_set(CommandArgs a)
{
    if (argsCounted(a, 6))
        textSpriteSetFont(g_ctx.getText(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
}

// ssp passes 0 as the last argument where logsp passes its fourth argument raised to at least 1;
// likewise ssp_reset redraws with false and logsp_reset with true.
void cmd_ssp(CommandArgs a)
{
    int n;
    if (begin(a, 3, &n))
        textSpriteMake(n, g_ctx.getText(a, 2), I(a, 3), 0);
}

void cmd_ssp_reset(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n))
        textSpriteRedraw(n, false);
}

void cmd_ssp_draw(CommandArgs a)
{
    int n;
    if (begin(a, 4, &n))
        textSpriteDrawOnto(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4));
}

void cmd_logsp(CommandArgs a)
{
    int n;
    if (begin(a, 4, &n))
        textSpriteMake(n, g_ctx.getText(a, 2), I(a, 3), I(a, 4) > 0 ? I(a, 4) : 1);
}

void cmd_logsp_reset(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n))
        textSpriteRedraw(n, true);
}

void cmd_sp_b(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetBlend(n, I(a, 2));
}

void cmd_sp_o(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetOrder(n, I(a, 2));
}

void cmd_sp_cxy(CommandArgs a)
{
    int n;
    if (begin(a, 3, &n))
        spriteSetAnchor(n, I(a, 2), I(a, 3));
}

// Button areas are told of the move only when spriteSetPosition returns true; the coordinate of
// the axis left out of the mask is passed as 0.
void cmd_sp_x(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n) && spriteSetPosition(n, AxisX, F(a, 2), 0))
        buttonSpriteMoved(n);
}

void cmd_sp_y(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n) && spriteSetPosition(n, AxisY, 0, F(a, 2)))
        buttonSpriteMoved(n);
}

void cmd_sp_xy(CommandArgs a)
{
    int n;
    if (begin(a, 3, &n) && spriteSetPosition(n, AxisX | AxisY, F(a, 2), F(a, 3)))
        buttonSpriteMoved(n);
}

void cmd_sp_a(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetAlpha(n, I(a, 2));
}

void cmd_sp_w(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetScale(n, AxisX, F(a, 2), 0);
}

void cmd_sp_h(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetScale(n, AxisY, 0, F(a, 2));
}

void cmd_sp_wh(CommandArgs a)
{
    int n;
    if (begin(a, 3, &n))
        spriteSetScale(n, AxisX | AxisY, F(a, 2), F(a, 3));
}

void cmd_sp_rx(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetRotation(n, AxisX, F(a, 2), 0, 0);
}

void cmd_sp_ry(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetRotation(n, AxisY, 0, F(a, 2), 0);
}

void cmd_sp_rz(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetRotation(n, AxisZ, 0, 0, F(a, 2));
}

void cmd_sp_rxyz(CommandArgs a)
{
    int n;
    if (begin(a, 4, &n))
        spriteSetRotation(n, AxisX | AxisY | AxisZ, F(a, 2), F(a, 3), F(a, 4));
}

void cmd_sp_l(CommandArgs a)
{
    int n;
    if (begin(a, 2, &n))
        spriteSetCellIndex(n, I(a, 2));
}

void cmd_sp_c(CommandArgs a)
{
    int n;
    if (begin(a, 3, &n))
        spriteSetColor(n, I(a, 2), g_ctx.getUInt(a, 3));
}

void cmd_sp_ref(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n))
        commitSprite(n);
}

// One input and one output: the existence value goes into argument 2.
void cmd_sp_exist(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n, 1))
        g_ctx.setInt(a, 2, spriteExist(n));
}

namespace {

// A getter with two integer results.
void pair(CommandArgs a, bool (*get)(int, int *, int *))
{
    // Results are written only when the getter succeeds, so on failure the script's result
    // variables keep their old values.
    int n, x, y;
    if (begin(a, 1, &n, 2) && get(n, &x, &y)) {
        g_ctx.setInt(a, 2, x);
        g_ctx.setInt(a, 3, y);
    }
}

} // namespace

void cmd_sp_gixy(CommandArgs a) { pair(a, spriteGetImageOffset); }
void cmd_sp_giwh(CommandArgs a) { pair(a, spriteGetRequestedSize); }
void cmd_sp_gsz(CommandArgs a) { pair(a, spriteGetSize); }
void cmd_sp_gwh(CommandArgs a) { pair(a, spriteGetScale); }

// Arguments 2 and 3 are the point handed to spriteGetPoint; the two results go into arguments 4
// and 5.
void cmd_sp_gxy(CommandArgs a)
{
    int n, x, y;
    if (begin(a, 3, &n, 2) && spriteGetPoint(n, I(a, 2), I(a, 3), &x, &y)) {
        g_ctx.setInt(a, 4, x);
        g_ctx.setInt(a, 5, y);
    }
}

void cmd_sp_ga(CommandArgs a)
{
    int n, v;
    if (begin(a, 1, &n, 1) && spriteGetAlpha(n, &v))
        g_ctx.setInt(a, 2, v);
}

// The draw order is read straight from the slot, with no getter in between.
void cmd_sp_go(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n, 1))
        g_ctx.setInt(a, 2, spriteSlot(n)->order);
}

void cmd_sp_gcl(CommandArgs a)
{
    int n, v;
    if (begin(a, 1, &n, 1) && spriteGetCellCode(n, &v))
        g_ctx.setInt(a, 2, v);
}

// The name is empty for a group sprite, since spriteMakeGroup clears fileName.
void cmd_sp_gn(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n, 1))
        g_ctx.setText(a, 2, spriteSlot(n)->fileName);
}

// Any nonzero argument is stored as 1; the same holds for sp_gray below.
void cmd_sp_neg(CommandArgs a)
{
    if (argsCounted(a, 2))
        effect(a, EffectNegative, I(a, 2) != 0);
}

void cmd_sp_gray(CommandArgs a)
{
    if (argsCounted(a, 2))
        effect(a, EffectGray, I(a, 2) != 0);
}

void cmd_sp_rot(CommandArgs a)
{
    if (argsCounted(a, 2))
        effect(a, EffectRotate, I(a, 2));
}

// Argument 2's low byte lands in bits 8–15 and argument 3's in bits 0–7; for example 300 and 20
// give 44 << 8 | 20 = 11284.
void cmd_sp_bc(CommandArgs a)
{
    if (argsCounted(a, 3))
        effect(a, EffectBrightContrast, ((I(a, 2) & 255) << 8) | (I(a, 3) & 255));
}

// The three arguments' low bytes fill bits 16–23, 8–15 and 0–7, so 255, 128, 0 become 0xFF8000.
void cmd_sp_color(CommandArgs a)
{
    if (argsCounted(a, 4))
        effect(a, EffectColor, ((I(a, 2) & 255) << 16) | ((I(a, 3) & 255) << 8) | (I(a, 4) & 255));
}

void cmd_sp_hsl(CommandArgs a)
{
    setCommandName("sp_hsb"); // Intentional: its reports have always named it so.
    // Masking argument 2 to 16 bits first keeps pack16 from clamping a negative value to 0: -30 is
    // stored as 65506 in the high half, with arguments 3 and 4 as two bytes in the low half.
    if (argsCounted(a, 4))
        effect(a, EffectHsl, pack16(I(a, 2) & 0xFFFF, ((I(a, 3) & 255) << 8) | (I(a, 4) & 255)));
}

void cmd_sp_blur(CommandArgs a)
{
    // Unlike sp_hsl, both arguments go to pack16 as given, so a negative one becomes 0.
    if (argsCounted(a, 3))
        effect(a, EffectBlur, pack16(I(a, 2), I(a, 3)));
}

void cmd_sp_mosaic(CommandArgs a)
{
    if (argsCounted(a, 3))
        effect(a, EffectMosaic, pack16(I(a, 2), I(a, 3)));
}

void cmd_sp_reload(CommandArgs a)
{
    int n;
    if (begin(a, 1, &n))
        spriteReload(n);
}
