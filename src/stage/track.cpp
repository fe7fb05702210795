/*
 * Keeps one doubly linked list of keyframes per property and sprite number, and plays them each
 * tick into both the displayed and the staged instance. trackAdd builds a keyframe whose start
 * value comes from the previous target or the sprite's current value. append links it and sets the
 * existence bit, the slot's trackBits and, if unset, trackCurrent. tracksTick visits only numbers
 * whose existence bit is set; tickOne interpolates the current keyframe, and advance moves on,
 * loops or empties the list. An emptied list keeps its bit until the next tick finds no head and
 * calls dropTrack, which clears list, bit, count and trackBits together.
 */
#include "stage/track.h"

#include "platform/platform.h"
#include "stage/easing.h"
#include "stage/sprite_geometry.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Both pointers are null when the list is empty.
struct Track {
    Keyframe *head;
    Keyframe *tail;
};

Track s_tracks[kTrackCount][kSpriteCount];
// Which sprites have a track entry, per property, for a tick that costs only running tracks.
uint64_t s_exists[kTrackCount][(kSpriteCount + 63) / 64];
// Number of set bits per property, kept equal to the bitmap by setExists and dropTrack; lets a
// tick skip idle properties.
int s_existCount[kTrackCount];

// Only the number is checked; every caller here passes prop below kTrackCount, and trackRestore
// checks it itself.
bool validNumber(int n) { return n >= 0 && n < kSpriteCount; }

// Number n sits in word n >> 6 at bit n & 63: n = 70 is bit 6 of word 1.
bool existsBit(int prop, int n) { return (s_exists[prop][n >> 6] >> (n & 63)) & 1; }

// The count grows only when the bit was clear, so appending many keyframes counts a track once.
void setExists(int prop, int n)
{
    if (!existsBit(prop, n)) {
        s_exists[prop][n >> 6] |= uint64_t(1) << (n & 63);
        ++s_existCount[prop];
    }
}

// Clears trackCurrent with the list so the slot never points at a freed keyframe; the existence
// bit is left alone.
void freeKeyframes(int prop, int n)
{
    Track &t = s_tracks[prop][n];
    for (Keyframe *k = t.head; k;) {
        Keyframe *next = k->next;
        delete k;
        k = next;
    }
    t.head = t.tail = nullptr;
    if (SpriteSlot *slot = spriteSlot(n))
        slot->trackCurrent[prop] = nullptr;
}

// Empties the list but keeps the entry (a finished track until the next tick drops it).
void emptyTrack(int prop, int n)
{
    freeKeyframes(prop, n);
    spriteSlot(n)->trackBits &= ~(1 << prop);
}

void dropTrack(int prop, int n)
{
    freeKeyframes(prop, n);
    spriteSlot(n)->trackBits &= ~(1 << prop);
    if (existsBit(prop, n)) {
        s_exists[prop][n >> 6] &= ~(uint64_t(1) << (n & 63));
        --s_existCount[prop];
    }
}

// Relinks the neighbours, or head and tail at the ends, and frees k. trackCurrent is not touched,
// so callers only unlink keyframes other than the current one.
void unlink(int prop, int n, Keyframe *k)
{
    Track &t = s_tracks[prop][n];
    (k->prev ? k->prev->next : t.head) = k->next;
    (k->next ? k->next->prev : t.tail) = k->prev;
    delete k;
}

// Returns null on allocation failure with the track unchanged. trackCurrent is set only when
// empty, so new keyframes queue behind the one playing.
Keyframe *append(int prop, int n, const Keyframe &src)
{
    Keyframe *k = new (std::nothrow) Keyframe(src);
    if (!k)
        return nullptr;
    Track &t = s_tracks[prop][n];
    k->prev = t.tail;
    k->next = nullptr;
    (t.tail ? t.tail->next : t.head) = k;
    t.tail = k;
    setExists(prop, n);
    SpriteSlot *slot = spriteSlot(n);
    slot->trackBits |= 1 << prop;
    if (!slot->trackCurrent[prop])
        slot->trackCurrent[prop] = k;
    return k;
}

// Instance whose value a new keyframe starts from: the staged one carries the newest values.
const Sprite *valueSource(int n)
{
    const Sprite *s = spriteStaged(n);
    return s ? s : spriteDisplayed(n);
}

// W and H are percentages (150 becomes a scale of 1.5), and alpha is masked to 0–255 (300 becomes
// 44). Colour keeps the low 24 bits with an opaque alpha byte. Only position, scale and rotation
// fall through to mark the transform dirty.
void writeOne(Sprite *s, int prop, double value, int extra)
{
    switch (prop) {
    case PropX:
        s->x = static_cast<float>(value);
        break;
    case PropY:
        s->y = static_cast<float>(value);
        break;
    case PropW:
        s->scaleX = static_cast<float>(value / 100);
        break;
    case PropH:
        s->scaleY = static_cast<float>(value / 100);
        break;
    case PropRX:
        s->rotX = static_cast<float>(value);
        break;
    case PropRY:
        s->rotY = static_cast<float>(value);
        break;
    case PropRZ:
        s->rotZ = static_cast<float>(value);
        break;
    case PropA:
        s->alpha = static_cast<int>(value) & 255;
        spriteApplyAlpha(s);
        return;
    case PropL:
        spriteSetCell(s, static_cast<int>(value));
        return;
    case PropC:
        s->color = 0xFF000000u | (static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFFFFFFu);
        return;
    case PropM:
        s->maskProgress = static_cast<int>(value);
        s->maskDirection = extra;
        return;
    default:
        return;
    }
    s->transformDirty = 1;
}

// Interpolated value of keyframe k after `elapsed` ms (0 <= elapsed < duration).
double interpolate(int prop, const Keyframe &k, int elapsed)
{
    // Linear example: from 0 to 100 over 400 ms, 100 ms elapsed, gives 25.
    double t = static_cast<double>(elapsed) / k.duration;
    // Colour is eased per channel: blue falling from 255 to 0 at 200 of 400 ms gives 255 +
    // (−255·200/400), truncated, so 128.
    if (prop == PropC) {
        uint32_t rgb = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int a = (k.from >> shift) & 255, b = (k.to >> shift) & 255;
            int v = k.ease == 0 ? a + static_cast<int>(int64_t(b - a) * elapsed / k.duration)
                                : static_cast<int>(easeValue(k.ease, t, 0, b - a)) + a;
            rgb |= static_cast<uint32_t>(v & 255) << shift;
        }
        return rgb;
    }
    int64_t change = static_cast<int64_t>(k.to) - k.from;
    // Alpha and mask progress stay in integer arithmetic and truncate; the other properties keep
    // fractions.
    if (prop == PropA || prop == PropM) {
        if (k.ease == 0)
            return static_cast<double>(k.from + change * elapsed / k.duration);
        return static_cast<double>(
            k.from + static_cast<int64_t>(easeValue(k.ease, t, 0, static_cast<double>(change))));
    }
    if (k.ease == 0)
        return k.from + static_cast<double>(change) * elapsed / k.duration;
    return k.from + easeValue(k.ease, t, 0, static_cast<double>(change));
}

// The track of prop on n finished keyframe k: moves on, loops, or ends.
void advance(int prop, int n, Keyframe *k, uint32_t now)
{
    SpriteSlot *slot = spriteSlot(n);
    Track &t = s_tracks[prop][n];
    Keyframe *next;
    int plays = k->plays;
    // plays counts passes: with 3, the end of the last keyframe wraps with 2, then 1, and the
    // third pass ends the track.
    if (!k->next) {
        if (plays == 1) {
            if (k->options & KeyDeleteAtEnd)
                spriteMarkDelete(n);
            // The entry stays set; the next tick sees the empty list and drops it.
            emptyTrack(prop, n);
            return;
        }
        next = t.head;
        next->start = now;
        plays -= 1; // 0 becomes negative and never reaches 1: endless
    } else {
        next = k->next;
        // The signed difference copes with tick wrap-around; a start already reached is moved to
        // now, and a later start is kept so the keyframe waits.
        if (static_cast<int32_t>(next->start - now) <= 0)
            next->start = now;
    }
    next->plays = plays;
    slot->trackCurrent[prop] = next;
    // A one-shot keyframe leaves the track once played, unless it is the one playing next.
    if ((k->options & KeyOneShot) && k != next)
        unlink(prop, n, k);
}

void tickOne(int prop, int n, uint32_t now)
{
    SpriteSlot *slot = spriteSlot(n);
    Keyframe *k = slot->trackCurrent[prop];
    // Emptied tracks and lists without a current keyframe leave the tick set here.
    if (!s_tracks[prop][n].head || !k) {
        dropTrack(prop, n);
        return;
    }
    if (prop == PropS && k->extra == 0) {
        // A delayed stand picture may be the number's first picture: nothing to check yet.
        if (standCrossfadeStep(n, k, now))
            advance(prop, n, k, now);
        return;
    }
    if (!spriteDisplayed(n) && !spriteStaged(n)) {
        stageReportSprite(n, stagemsg::kNoImageList1);
        dropTrack(prop, n);
        return;
    }
    Sprite *shown = spriteDisplayed(n);
    // storeFont puts a text sprite's face in kindArea, so a printable first byte marks one.
    bool textSprite = static_cast<uint8_t>(slot->kindArea[0]) >= 0x20;
    if (!slot->fileName[0] && !(shown && shown->tex.renderTarget) && !textSprite) {
        stageReportSprite(n, stagemsg::kNoImageList2);
        dropTrack(prop, n);
        return;
    }
    if (prop == PropS) {
        if (standCrossfadeStep(n, k, now))
            advance(prop, n, k, now);
        return;
    }
    // A start still in the future counts as 0 elapsed, so the keyframe holds its from value.
    int elapsed = static_cast<int32_t>(now - k->start);
    if (elapsed < 0)
        elapsed = 0;
    // Cells are not interpolated: the target cell is written as soon as the shown cell differs,
    // and the keyframe then waits out its duration.
    if (prop == PropL) {
        if (elapsed < k->duration) {
            if (shown && shown->cell != k->to)
                trackWriteBoth(n, prop, k->to, k->extra);
            return;
        }
        trackWriteBoth(n, prop, k->to, k->extra);
        advance(prop, n, k, now);
        return;
    }
    if (elapsed < k->duration) {
        trackWriteBoth(n, prop, interpolate(prop, *k, elapsed), k->extra);
        return;
    }
    // The exact target is written before moving on, so integer truncation in the interpolation
    // leaves no drift.
    trackWriteBoth(n, prop, k->to, k->extra);
    advance(prop, n, k, now);
}

// Ends one track: the property takes the final target, delete-at-end is honoured.
void endTrack(int prop, int n)
{
    // The stand property has no target to write; delete-at-end is read from the first keyframe.
    Track &t = s_tracks[prop][n];
    if (t.tail && prop != PropS)
        trackWriteBoth(n, prop, t.tail->to, t.tail->extra);
    if (t.head && (t.head->options & KeyDeleteAtEnd))
        spriteMarkDelete(n);
    dropTrack(prop, n);
}

bool checkedSprite(int n)
{
    if (!spriteDisplayed(n)) {
        stageReportSprite(n, stagemsg::kNoImage);
        return false;
    }
    return true;
}

} // namespace

bool trackExists(int prop, int n) { return validNumber(n) && existsBit(prop, n); }
Keyframe *trackFirst(int prop, int n) { return validNumber(n) ? s_tracks[prop][n].head : nullptr; }
Keyframe *trackLast(int prop, int n) { return validNumber(n) ? s_tracks[prop][n].tail : nullptr; }

bool trackTarget(int prop, int n, int *to)
{
    Keyframe *last = trackLast(prop, n);
    if (!last)
        return false;
    *to = last->to;
    return true;
}

// Inverse of writeOne's units, truncating toward zero: a scale of 1.5 reads as 150 and an x of
// 12.7 as 12.
int trackReadValue(const Sprite *s, int prop)
{
    switch (prop) {
    case PropX:
        return static_cast<int>(s->x);
    case PropY:
        return static_cast<int>(s->y);
    case PropW:
        return static_cast<int>(s->scaleX * 100.0f);
    case PropH:
        return static_cast<int>(s->scaleY * 100.0f);
    case PropRX:
        return static_cast<int>(s->rotX);
    case PropRY:
        return static_cast<int>(s->rotY);
    case PropRZ:
        return static_cast<int>(s->rotZ);
    case PropA:
        return s->alpha;
    case PropL:
        return s->cell;
    case PropC:
        return static_cast<int>(s->color & 0xFFFFFFu);
    case PropM:
        return s->maskProgress;
    default:
        return 0;
    }
}

// Whichever of the two instances exists gets the value.
void trackWriteBoth(int n, int prop, double value, int extra)
{
    if (Sprite *s = spriteDisplayed(n))
        writeOne(s, prop, value, extra);
    if (Sprite *s = spriteStaged(n))
        writeOne(s, prop, value, extra);
}

bool trackAdd(int n, int prop, int value, int duration, int ease, int flags, int extra)
{
    if (!validNumber(n)) {
        stageReportSprite(n, stagemsg::kBadNumber);
        return false;
    }
    if (!checkedSprite(n))
        return false;
    SpriteSlot *slot = spriteSlot(n);
    Keyframe k{};
    // flags holds the mode in bits 0–3, the options in bits 4–7 and the plays in bits 8–15: 0x305
    // is mode 5, no options, 3 passes.
    k.options = (flags >> 4) & 15;
    k.plays = (flags >> 8) & 255;
    k.to = value;
    k.duration = duration;
    k.ease = ease;
    k.extra = extra;
    Track &t = s_tracks[prop][n];
    if (Keyframe *last = t.tail) {
        switch (flags & 15) {
        case 0:
            // Mode 0 jumps to the old final target and replaces the track with one keyframe
            // starting there.
            k.from = last->to;
            trackWriteBoth(n, prop, last->to, last->extra);
            freeKeyframes(prop, n);
            break;
        case 2:
            // Mode 2 reads the current value before writing the old target, so the new keyframe
            // starts from the value at the moment of the call.
            k.from = trackReadValue(valueSource(n), prop);
            trackWriteBoth(n, prop, last->to, last->extra);
            freeKeyframes(prop, n);
            break;
        case 3: {
            // Mode 3 drops the keyframes before the current one and turns the rest into one-shots
            // with the new plays, so they finish once before the new keyframe.
            Keyframe *current = slot->trackCurrent[prop];
            while (current && t.head != current)
                unlink(prop, n, t.head);
            for (Keyframe *r = t.head; r; r = r->next) {
                r->options |= KeyOneShot;
                r->plays = k.plays;
            }
            k.from = last->to;
            break;
        }
        default:
            k.from = last->to;
            break;
        }
    } else {
        // Whole flags of 1 or 3 need an existing list; an entry left by a finished track reports
        // no motion, and anything else reports a bad flag.
        if ((flags == 1 || flags == 3) && !stageFastForwarding()) {
            stageReportSprite(n, existsBit(prop, n) ? stagemsg::kNoMotion : stagemsg::kBadAddFlag);
            return false;
        }
        k.from = trackReadValue(valueSource(n), prop);
    }
    if (k.options & KeyDeleteAtEnd)
        slot->deleteAtEnd |= 2;
    // While fast-forwarding, a finite track is not stored: its end result (deletion or the target
    // value) is applied at once. Endless tracks are still appended.
    if (stageFastForwarding() && k.plays != 0) {
        if (k.options & KeyDeleteAtEnd)
            spriteMarkDelete(n);
        else
            trackWriteBoth(n, prop, value, extra);
        if (!t.head)
            slot->trackBits &= ~(1 << prop);
        return true;
    }
    k.start = g_platform.ticks();
    return append(prop, n, k) != nullptr;
}

Keyframe *trackAppendStand(int n, const Keyframe &k)
{
    if (!validNumber(n))
        return nullptr;
    return append(PropS, n, k);
}

Keyframe *trackRestore(int n, int prop, const Keyframe &k)
{
    if (!validNumber(n) || prop < 0 || prop >= kTrackCount)
        return nullptr;
    return append(prop, n, k);
}

void trackRetarget(int n, int prop, int value)
{
    // Only the last keyframe's target changes; an entry whose list is already empty is dropped
    // instead.
    if (!validNumber(n) || !existsBit(prop, n))
        return;
    Track &t = s_tracks[prop][n];
    if (!t.tail) {
        dropTrack(prop, n);
        return;
    }
    t.tail->to = value;
}

void trackEnd(int n, int prop)
{
    if (!validNumber(n) || !checkedSprite(n) || !existsBit(prop, n))
        return;
    Keyframe *current = spriteSlot(n)->trackCurrent[prop];
    // A current keyframe with a plays count of 0 makes this a no-op.
    if (current && current->plays == 0)
        return;
    endTrack(prop, n);
}

void trackEndAll(int n)
{
    if (!validNumber(n) || !checkedSprite(n))
        return;
    for (int prop = 0; prop < kTrackCount; ++prop)
        if (existsBit(prop, n))
            endTrack(prop, n);
    SpriteSlot *slot = spriteSlot(n);
    slot->trackBits = 0;
    // A running crossfade is finished too: the old displayed textures are released, the instances
    // flipped and the pending state cleared.
    if (slot->crossfade) {
        slot->crossfade = 0;
        if (Sprite *old = spriteDisplayed(n))
            spriteReleaseTextures(old);
        spriteFlip(n);
        slot->pending = 0;
    }
}

void trackEndStand(int n)
{
    if (!validNumber(n) || !checkedSprite(n))
        return;
    if (existsBit(PropS, n))
        endTrack(PropS, n);
    SpriteSlot *slot = spriteSlot(n);
    // Unlike trackEndAll, the old textures are released without a flip.
    if (slot->crossfade) {
        slot->crossfade = 0;
        if (Sprite *old = spriteDisplayed(n))
            spriteReleaseTextures(old);
    }
}

void trackDrop(int prop, int n)
{
    if (validNumber(n))
        dropTrack(prop, n);
}

void tracksDropSprite(int n)
{
    if (!validNumber(n))
        return;
    for (int prop = 0; prop < kTrackCount; ++prop)
        if (existsBit(prop, n) || s_tracks[prop][n].head)
            dropTrack(prop, n);
}

void tracksReset()
{
    for (int n = 0; n < kSpriteCount; ++n)
        tracksDropSprite(n);
    std::memset(s_exists, 0, sizeof s_exists);
    std::memset(s_existCount, 0, sizeof s_existCount);
}

void tracksTick(uint32_t now)
{
    for (int prop = 0; prop < kTrackCount; ++prop) {
        if (s_existCount[prop] == 0)
            continue;
        for (int w = 0; w < (kSpriteCount + 63) / 64; ++w) {
            // A copy of the word is walked, so tickOne may clear bits; the check below skips
            // numbers whose bit was cleared since the copy was taken.
            uint64_t bits = s_exists[prop][w];
            while (bits) {
                int n = w * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                if (existsBit(prop, n))
                    tickOne(prop, n, now);
            }
        }
    }
}

int tracksBitsInRange(int first, int last)
{
    int bits = 0;
    // The range is clamped to valid numbers: −5..10 covers 0..10.
    for (int n = first < 0 ? 0 : first; n <= last && n < kSpriteCount; ++n)
        bits |= spriteSlot(n)->trackBits;
    return bits;
}

// Finished tracks still waiting to be dropped count as running until the next tick.
bool tracksAnyRunning()
{
    for (int prop = 0; prop < kTrackCount; ++prop)
        if (s_existCount[prop])
            return true;
    return false;
}
