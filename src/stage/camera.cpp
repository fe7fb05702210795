/*
 * Holds the camera, screen-shake and motion-blur state and runs their share of each frame. Each
 * camera channel keeps a displayed and a staged value selected by index. cameraSet either writes
 * the staged value for cameraCommit to show, or records an eased animation that cameraTick writes
 * into both values. Shakes are per-axis ShakeAxis records: one pair for the screen and one in each
 * sprite slot, with a bitset listing the sprites whose own shake runs. shakesAndCameraTick
 * advances screen shakes and camera, marks affected transforms dirty, then advances every shaking
 * sprite.
 */
#include "stage/camera.h"

#include "platform/platform.h"
#include "stage/easing.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

#include <cstring>

namespace {

// Offset (0, 0), zoom (100, 100): the camera of a fresh start, also before any reset.
constexpr ScreenCamera kDefaultCamera = {{{{0, 0}, 0, 0, 0, 0, 0},
                                          {{0, 0}, 0, 0, 0, 0, 0},
                                          {{100, 100}, 0, 0, 0, 0, 0},
                                          {{100, 100}, 0, 0, 0, 0, 0}},
                                         0};

} // namespace

ScreenCamera g_camera = kDefaultCamera;
ScreenShake g_screenShake;
MotionBlur g_motionBlur;

namespace {

// One bit per sprite: sprite n is bit n & 63 of word n >> 6. shakesAndCameraTick visits only the
// set bits.
uint64_t s_shaking[(kSpriteCount + 63) / 64]; // sprites with a shake of their own

// The signed difference survives tick wraparound: with start 0x10 and now 0xFFFFFFF0 it is -32, so
// the start is still 32 ticks away.
bool late(uint32_t now, uint32_t start) { return static_cast<int32_t>(now - start) < 0; }

void markBoth(int n, bool pendingProps)
{
    // Both instances are marked, so whichever one is shown next recomputes its transform.
    if (Sprite *s = spriteDisplayed(n))
        s->transformDirty = 1;
    if (Sprite *s = spriteStaged(n))
        s->transformDirty = 1;
    if (pendingProps)
        spriteSlot(n)->pending |= PendingProps;
}

// Every sprite that has an instance: transform recomputed and properties pending.
void markAllSprites()
{
    for (int n = 0; n < kSpriteCount; ++n)
        if (spriteDisplayed(n) || spriteStaged(n))
            markBoth(n, true);
}

void setShaking(int n, bool on)
{
    uint64_t bit = uint64_t(1) << (n & 63);
    if (on)
        s_shaking[n >> 6] |= bit;
    else
        s_shaking[n >> 6] &= ~bit;
}

// Stores or stops one axis; true when the axis now runs.
bool startAxis(ShakeAxis &a, int amplitude, int period, int count, int ease, int shape, int delay)
{
    // A zero amplitude or a period under 10 stops the axis. During fast-forward only counted
    // shakes are refused, so a count of 0 still starts.
    if (amplitude == 0 || period < 10 || (stageFastForwarding() && count != 0)) {
        a.amplitude = 0;
        a.offset = 0;
        a.running = 0;
        return false;
    }
    a.amplitude = amplitude;
    a.period = static_cast<uint32_t>(period);
    a.count = count;
    a.ease = ease;
    a.shape = shape;
    // The axis waits until delay ticks from now; shakeTickAxis does nothing before then.
    a.start = g_platform.ticks() + static_cast<uint32_t>(delay);
    // running 1 is the one-sided shape that goes out and back; 2 is the two-sided one.
    a.running = shape == 0 ? 1 : 2;
    return true;
}

} // namespace

void cameraReset()
{
    // Also stops any camera animation, since every change returns to 0.
    g_camera = kDefaultCamera;
    std::memset(&g_screenShake, 0, sizeof g_screenShake);
    std::memset(&g_motionBlur, 0, sizeof g_motionBlur);
    std::memset(s_shaking, 0, sizeof s_shaking);
}

float cameraDisplayed(int axis) { return g_camera.channel[axis].value[g_camera.index]; }
float cameraStaged(int axis) { return g_camera.channel[axis].value[1 - g_camera.index]; }

void cameraSet(int axisA, int targetA, int axisB, int targetB, int time, int ease, int delay)
{
    const int axes[2] = {axisA, axisB};
    const int targets[2] = {targetA, targetB};
    bool unchanged = true;
    for (int i = 0; i < 2; ++i) {
        if (axes[i] < 0)
            continue;
        CameraChannel &c = g_camera.channel[axes[i]];
        c.ease = ease;
        // While an animation still runs, the new one starts from the old target rather than the
        // current value. For example, a run from 0 with change 100 retargeted to 50 gets from 100
        // and change -50.
        c.from = c.change != 0 ? c.from + c.change : static_cast<int>(c.value[g_camera.index]);
        c.change = targets[i] - c.from;
        if (c.change != 0)
            unchanged = false;
    }
    // Fast-forward writes both slots and cancels the animation, so the target shows without a
    // commit or a tick.
    if (stageFastForwarding()) {
        for (int i = 0; i < 2; ++i) {
            if (axes[i] < 0)
                continue;
            CameraChannel &c = g_camera.channel[axes[i]];
            c.value[0] = c.value[1] = static_cast<float>(targets[i]);
            c.change = 0;
        }
        return;
    }
    // A short time or no change only stages the target, which shows after the next cameraCommit.
    // Sprites with flag bits 0 and 1 clear, the ones a camera move marks in the tick, get a
    // transform and property update.
    if (time < 10 || unchanged) {
        for (int i = 0; i < 2; ++i) {
            if (axes[i] < 0)
                continue;
            CameraChannel &c = g_camera.channel[axes[i]];
            c.value[1 - g_camera.index] = static_cast<float>(targets[i]);
            c.change = 0;
        }
        for (int n = 0; n < kSpriteCount; ++n) {
            Sprite *s = spriteDisplayed(n);
            if (!s)
                s = spriteStaged(n);
            if (s && (s->flags & 3) == 0)
                markBoth(n, true);
        }
        return;
    }
    // Values are left alone here; cameraTick holds at from until start, then eases toward from +
    // change.
    uint32_t start = g_platform.ticks() + static_cast<uint32_t>(delay);
    for (int i = 0; i < 2; ++i) {
        if (axes[i] < 0)
            continue;
        CameraChannel &c = g_camera.channel[axes[i]];
        c.duration = static_cast<uint32_t>(time);
        c.start = start;
    }
}

void cameraCommit()
{
    int i = g_camera.index;
    // The displayed slot takes the staged value and then the index flips, so afterwards both slots
    // hold the same value.
    for (CameraChannel &c : g_camera.channel)
        c.value[i] = c.value[1 - i];
    g_camera.index = 1 - i;
}

bool cameraTick(uint32_t now)
{
    bool changed = false;
    for (CameraChannel &c : g_camera.channel) {
        if (c.change == 0)
            continue;
        float value;
        // Before the start the value holds at from, and during the run it follows easeCurve. At or
        // after the end it snaps to the target, and change returns to 0, ending the animation.
        if (late(now, c.start)) {
            value = static_cast<float>(c.from);
        } else if (now - c.start < c.duration) {
            value = c.from + easeCurve(c.change, static_cast<int>(now - c.start),
                                       static_cast<int>(c.duration), c.ease);
        } else {
            value = static_cast<float>(c.from + c.change);
            c.change = 0;
        }
        // Both slots are written, so a running animation shows without waiting for a commit.
        c.value[0] = c.value[1] = value;
        // True for every running channel, even one still waiting for its start.
        changed = true;
    }
    return changed;
}

bool cameraAnimating()
{
    for (const CameraChannel &c : g_camera.channel)
        if (c.change != 0)
            return true;
    return false;
}

void shakeStartScreen(int axis, int flags, int amplitude, int period, int count, int ease,
                      int shape, int delay)
{
    // A running x shake marks every sprite with an instance for a transform and property update
    // before the new settings apply.
    if (g_screenShake.x.running)
        markAllSprites();
    ShakeAxis &a = axis == 0 ? g_screenShake.x : g_screenShake.y;
    if (startAxis(a, amplitude, period, count, ease, shape, delay))
        g_screenShake.shakeFlags = flags;
}

void shakeRestoreSprite(int n, const ShakeAxis &x, const ShakeAxis &y)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return;
    slot->shakeX = x;
    slot->shakeY = y;
    setShaking(n, x.running != 0 || y.running != 0);
}

void shakeStartSprite(int n, int axis, int amplitude, int period, int count, int ease, int shape,
                      int delay)
{
    if (!spriteDisplayed(n)) {
        stageReportSprite(n, stagemsg::kNoImage);
        return;
    }
    SpriteSlot *slot = spriteSlot(n);
    ShakeAxis &a = axis == 0 ? slot->shakeX : slot->shakeY;
    if (startAxis(a, amplitude, period, count, ease, shape, delay)) {
        setShaking(n, true);
        return;
    }
    // Stopping one axis clears the sprite's bit only when the other axis has no amplitude. The
    // transform is marked either way, so the dropped offset disappears.
    const ShakeAxis &other = axis == 0 ? slot->shakeY : slot->shakeX;
    if (other.amplitude == 0)
        setShaking(n, false);
    markBoth(n, false);
}

void shakeDropSprite(int n)
{
    if (SpriteSlot *slot = spriteSlot(n)) {
        std::memset(&slot->shakeX, 0, sizeof slot->shakeX);
        std::memset(&slot->shakeY, 0, sizeof slot->shakeY);
        setShaking(n, false);
    }
}

bool shakeTickAxis(ShakeAxis &a, uint32_t now)
{
    if (a.amplitude == 0 || a.running == 0 || late(now, a.start))
        return false;
    uint32_t e = now - a.start;
    uint32_t period = a.period;
    int amp = a.amplitude;
    // After a full period the start moves on by exactly one period, keeping the phase tied to the
    // clock, and the offset is 0 for that tick.
    if (e >= period) {
        a.start += period;
        a.offset = 0;
        // The count drops each period, and the shake ends when it passes 1. A count of 0 goes
        // negative instead, so that shake repeats without end.
        if (a.count-- == 1) {
            a.amplitude = 0;
            a.running = 0;
        }
        return true;
    }
    int ie = static_cast<int>(e), ip = static_cast<int>(period);
    // One-sided: the first half of the period eases from 0 to the amplitude, the second half back
    // down. With an odd period such as 11, h is 5, so elapsed 10 gives k 2 and offset 0.
    if (a.running == 1) {
        int h = ip / 2;
        int k = ie / h;
        if (k == 0)
            a.offset = easeCurve(amp, ie, h, a.ease);
        else if (k == 1)
            a.offset = easeCurve(amp, ip - ie, h, a.ease);
        else
            a.offset = 0;
        return true;
    }
    // Two-sided: four quarters go up to the amplitude, back, down to minus the amplitude and back.
    // For example, period 100 at elapsed 60 is quarter 2 with r 10, giving easeCurve(-amp, 10,
    // 25). Period 18 at elapsed 16 lands past the fourth quarter and gives 0.
    int q = ip / 4;
    int k = ie / q, r = ie % q;
    switch (k) {
    case 0:
        a.offset = easeCurve(amp, r, q, a.ease);
        break;
    case 1:
        a.offset = easeCurve(amp, q - r, q, a.ease);
        break;
    case 2:
        a.offset = easeCurve(-amp, r, q, a.ease);
        break;
    case 3: {
        // On the last cycle the final return uses the in-out form of the ease.
        int ease = a.count == 1 ? easeInOutForm(a.ease) : a.ease;
        a.offset = easeCurve(-amp, q - r, q, ease);
        break;
    }
    case 4:
        a.offset = 0;
        break;
    default:
        break; // only the last millisecond of an 11 ms period: the offset stays
    }
    return true;
}

bool shakeScreenRunning() { return g_screenShake.x.running || g_screenShake.y.running; }

bool shakesAnimating()
{
    if (shakeScreenRunning())
        return true;
    for (uint64_t w : s_shaking)
        if (w)
            return true;
    return false;
}

void shakesAndCameraTick(uint32_t now)
{
    bool ranX = shakeTickAxis(g_screenShake.x, now);
    bool ranY = shakeTickAxis(g_screenShake.y, now);
    bool shook = ranX || ranY;
    bool moved = cameraTick(now);
    if (shook || moved) {
        // The effect skip bits are read from the hook once per tick.
        int skip = g_stageHooks.effectSkip();
        int flags = g_screenShake.shakeFlags;
        for (int parent = 0; parent < kSpriteCount; ++parent) {
            int count = 0;
            const DrawEntry *e = drawOrderEntries(parent, &count);
            for (int i = 0; i < count; ++i) {
                int n = e[i].number;
                Sprite *s = spriteDisplayed(n);
                if (!s)
                    continue;
                bool dirty;
                // Sprites with flag bit 0 or 1 follow only the screen shake, and only when
                // shakeFlags bit 1 is set, their own flag bit 1 is clear and skip bit 1 is clear.
                // The rest follow camera moves, and shakes with shakeFlags bit 0, unless skip bit
                // 0 is set.
                if (s->flags & 3)
                    dirty = shook && (flags & 2) && !(s->flags & 2) && !(skip & 2);
                else
                    dirty = !(skip & 1) && ((shook && (flags & 1)) || moved);
                if (dirty)
                    markBoth(n, false);
            }
        }
    }
    for (int w = 0; w < (kSpriteCount + 63) / 64; ++w) {
        uint64_t bits = s_shaking[w];
        while (bits) {
            // The lowest set bit gives the sprite; bits &= bits - 1 clears it, so the loop ends
            // after the last one.
            int n = w * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            SpriteSlot *slot = spriteSlot(n);
            shakeTickAxis(slot->shakeX, now);
            shakeTickAxis(slot->shakeY, now);
            // The bit is cleared once both axes have stopped.
            if (!slot->shakeX.running && !slot->shakeY.running)
                setShaking(n, false);
            // Marked on every tick while the sprite is in the set, including the tick its shake
            // ends.
            if (Sprite *s = spriteDisplayed(n))
                s->transformDirty = 1;
        }
    }
}
