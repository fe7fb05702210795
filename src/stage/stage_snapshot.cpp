/*
 * Saves the stage as Key=value lines and rebuilds it from them. stageSnapshotWrite emits ScQ for
 * the screen shake and ScXYWH for the four camera channels. Then, for each sprite in draw-list
 * order, it writes the keyframe lines followed by the sprite's Image<n> line. Times are stored as
 * ticks elapsed before the save and turned back into start stamps against the current tick on
 * reading. readStage parses and checks the whole text into ScreenShake, ScreenCamera and
 * SavedSprite values without touching the stage; only when that succeeds does stageSnapshotRestore
 * clear the stage and build it again, and stageSnapshotCheck runs the reading alone.
 */
#include "stage/stage_snapshot.h"

#include "base/report.h"
#include "base/snapshot_text.h"
#include "base/text_ops.h"
#include "platform/platform.h"
#include "resource/paths.h"
#include "stage/camera.h"
#include "stage/sprite.h"
#include "stage/sprite_load.h"
#include "stage/sprite_props.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/text_sprite.h"
#include "stage/track.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Track lines in the order a save writes them, with their key letters.
struct PropName {
    int prop;
    const char *letters;
};
// Save order of the track lines. The letters go between "Image" and the sprite number, as in
// ImageRX12_0 for keyframe 0 of sprite 12's RX track.
constexpr PropName kTrackOrder[] = {
    {PropA, "A"}, {PropL, "L"}, {PropC, "C"}, {PropM, "M"},   {PropS, "S"},   {PropX, "X"},
    {PropY, "Y"}, {PropW, "W"}, {PropH, "H"}, {PropRX, "RX"}, {PropRY, "RY"}, {PropRZ, "RZ"},
};
// The writer keeps at most this many keyframes per track (indices 0 to 98), and the reader refuses
// an index of 99 or more.
constexpr int kMaxKeyframes = 99;

unsigned long elapsedSince(uint32_t now, uint32_t start)
{
    // The subtraction wraps in 32 bits, so a start just before the tick counter rolled over still
    // gives a small elapsed time: now 5 and start 0xFFFFFFFB give 10.
    return static_cast<unsigned long>(static_cast<uint32_t>(now - start));
}

// Text values must not hold the separators of the line format.
std::string cleanText(const char *text)
{
    // Commas and line breaks become spaces, so "a,b" is written as "a b" and cannot split into two
    // values.
    std::string s(text);
    for (char &c : s)
        if (c == ',' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

void writeShakeAxis(std::string &out, const ShakeAxis &a, uint32_t now)
{
    // A stopped axis is written with amplitude 0 and elapsed time 0, which readShake turns back
    // into a stopped axis.
    appendFormat(out, " %d,%d,%d,%d,%lu,%lu,%g,", a.running ? a.amplitude : 0, a.count, a.ease,
                 a.shape, a.running ? elapsedSince(now, a.start) : 0ul,
                 static_cast<unsigned long>(a.period), static_cast<double>(a.offset));
}

void writeTracks(std::string &out, int n, uint32_t now)
{
    // Only properties whose bit is set in the slot's trackBits get lines.
    for (const PropName &p : kTrackOrder) {
        const SpriteSlot *slot = spriteSlot(n);
        if (!(slot->trackBits & (1 << p.prop)))
            continue;
        // From the current keyframe to the end, then the ones before it: a looping track
        // plays the same sequence, and the current keyframe comes back first.
        std::vector<const Keyframe *> frames;
        const Keyframe *current = slot->trackCurrent[p.prop];
        // Example: keyframes k0, k1 and k2 with k1 current are written as k1, k2, k0, so index 0
        // on reading is the keyframe that was current.
        for (const Keyframe *k = current; k; k = k->next)
            frames.push_back(k);
        for (const Keyframe *k = trackFirst(p.prop, n); k && k != current; k = k->next)
            frames.push_back(k);
        for (size_t i = 0; i < frames.size() && i < kMaxKeyframes; ++i) {
            const Keyframe &k = *frames[i];
            // Only index 0 carries its elapsed time; the rest are written with 0.
            appendFormat(out, "Image%s%d_%zu=%lu,%d,%d, %d,%d,%d,%d", p.letters, n, i,
                         i == 0 ? elapsedSince(now, k.start) : 0ul, k.options, k.plays, k.from,
                         k.to, k.duration, k.ease);
            // M lines add the extra value, and S lines add the file name, load flags and canvas
            // size, matching the value counts readSprite expects for them.
            if (p.prop == PropM)
                appendFormat(out, ",%d", k.extra);
            if (p.prop == PropS)
                appendFormat(out, ",%s,%d,%d,%d", cleanText(k.fileName).c_str(), k.loadFlags,
                             k.canvasWidth, k.canvasHeight);
            out += '\n';
        }
    }
}

void writeSprite(std::string &out, int n, uint32_t now)
{
    const SpriteSlot &slot = *spriteSlot(n);
    const Sprite *s = spriteDisplayed(n);
    // Sprites without a displayed state, or with flags bit 3 set, are not saved.
    if (!s || (s->flags & 8))
        return;
    // The sprite's keyframe lines come before its own Image<n> line.
    writeTracks(out, n, now);
    uint8_t kind = spriteKind(slot);
    // Kinds of 0x20 and above are saved as the kindArea text, which buildSprite later uses as the
    // font face. Lower kinds are saved as "#" and the number, so kind 5 becomes "#5".
    std::string kindText =
        kind >= 0x20 ? cleanText(slot.kindArea) : "#" + std::to_string(static_cast<int>(kind));
    // Group and stand sprites save the size they were requested with, and other sprites their cell
    // size. buildSprite hands this size back to spriteMakeGroup and spriteLoadStand.
    bool sized = kind == KindGroup || kind == KindStand;
    appendFormat(out, "Image%d=%s,%s,%s,%d,%d,%X,%X,%X,%d,", n, cleanText(slot.fileName).c_str(),
                 cleanText(slot.maskFileName).c_str(), kindText.c_str(), slot.fontSize,
                 slot.fontStyle, static_cast<unsigned>(slot.fontColor[0]),
                 static_cast<unsigned>(slot.fontColor[1]), static_cast<unsigned>(slot.fontColor[2]),
                 slot.order);
    writeShakeAxis(out, slot.shakeX, now);
    writeShakeAxis(out, slot.shakeY, now);
    for (int i = 0; i < 8; ++i)
        appendFormat(out, "%s%d", i == 0 ? " " : ",", slot.imageEffects[i]);
    appendFormat(out, ", %d,%lu,%d,%d,%X,%d,%d,", s->flags, static_cast<unsigned long>(s->alpha),
                 s->blendMode, s->colorOp, static_cast<unsigned>(s->color & 0xFFFFFF),
                 sized ? s->requestedWidth : s->cellWidth,
                 sized ? s->requestedHeight : s->cellHeight);
    appendFormat(out, "%g,%g,%g,%g,%g,%g,%g,", static_cast<double>(s->x), static_cast<double>(s->y),
                 static_cast<double>(s->scaleX), static_cast<double>(s->scaleY),
                 static_cast<double>(s->rotX), static_cast<double>(s->rotY),
                 static_cast<double>(s->rotZ));
    // The cell index and cell code share one value, cell * 256 + cellCode. Cell 2 and code 1 give
    // 513, which buildSprite splits again with & 255 and >> 8.
    appendFormat(out, "%d,%d,%d,%d,%d,%d,%d, %d", s->anchorX, s->anchorY,
                 s->cell * 256 + s->cellCode, s->parent, s->maskDirection, s->maskProgress,
                 s->maskVague, slot.deleteAtEnd);
    // Beyond the classic fields: the cut rectangle and the rule-image offset, without which a
    // cut picture or an offset mask would come back different.
    appendFormat(out, ",%d,%d,%d,%d,%d,%d\n", slot.cutX, slot.cutY, slot.cutWidth, slot.cutHeight,
                 slot.maskOffsetX, slot.maskOffsetY);
}

// ---- reading ----

struct SavedShake {
    ShakeAxis axis{};
};

struct SavedKeyframe {
    int prop;
    Keyframe k;
};

// Holds one Image<n> line and its keyframes as read, until the whole text has been checked. A line
// without the six trailing values keeps the zero cut and mask offset given here.
struct SavedSprite {
    int number = 0;
    std::string file, mask, kindText;
    int fontSize = 0, fontStyle = 0;
    uint32_t fontColor[3] = {};
    int order = 0;
    ShakeAxis shake[2] = {};
    int effects[8] = {};
    int flags = 0, alpha = 255, blend = 0, colorOp = 0;
    uint32_t color = 0;
    int width = 0, height = 0;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotX = 0, rotY = 0, rotZ = 0;
    int anchorX = 0, anchorY = 0, cellField = 0, parent = 0;
    int maskDirection = 0, maskProgress = 0, maskVague = 0, deleteAtEnd = 0;
    int cut[4] = {}, maskOffset[2] = {};
    std::vector<SavedKeyframe> frames;
};

// Reads the seven values in the order writeShakeAxis writes them. The start is rebuilt from the
// elapsed time: now 10000 and elapsed 2500 give start 7500.
ShakeAxis readShake(SnapReader &r, uint32_t now)
{
    ShakeAxis a{};
    a.amplitude = static_cast<int>(r.decimal(-100000, 100000));
    a.count = static_cast<int>(r.decimal(-1000000, 1000000));
    a.ease = static_cast<int>(r.decimal(-100, 100));
    a.shape = static_cast<int>(r.decimal(-1000, 1000));
    a.start = now - static_cast<uint32_t>(r.decimal(0, UINT32_MAX));
    a.period = static_cast<uint32_t>(r.decimal(0, 100000000));
    a.offset = static_cast<float>(r.real());
    // Running is derived rather than saved: amplitude 0 means stopped, otherwise shape 0 gives 1
    // and any other shape gives 2.
    a.running = a.amplitude == 0 ? 0 : a.shape == 0 ? 1 : 2;
    return a;
}

// A text not starting with '#' names its kind by its first byte, which must be 0x20 or above. "#"
// followed by a decimal from 0 to 31 gives that kind, so "#3" is 3 and "#40" is refused.
bool kindKnown(const std::string &kindText, uint8_t &kind)
{
    if (kindText.empty())
        return false;
    if (kindText[0] != '#') {
        kind = static_cast<uint8_t>(kindText[0]);
        return kind >= 0x20;
    }
    int64_t v = 0;
    if (!snapDecimal(std::string_view(kindText).substr(1), 0, 31, v))
        return false;
    kind = static_cast<uint8_t>(v);
    return true;
}

// Reports a bad line of the stage's share and returns false.
bool refuse(const std::string &key, const char *why)
{
    // The key is named in the message so the failing line can be found.
    ReportError("save: " + key + ": " + why);
    return false;
}

// Reads the Image<n> line and every keyframe line of sprite n into out, and checks them without
// touching the stage. Any failure is reported through refuse and returns false.
bool readSprite(const SnapshotKeys &keys, int n, uint32_t now, SavedSprite &out)
{
    std::string key = "Image" + std::to_string(n);
    SnapReader r(keys.find(key));
    out.number = n;
    out.file = r.text();
    out.mask = r.text();
    out.kindText = r.text();
    out.fontSize = static_cast<int>(r.decimal(-10000, 10000));
    out.fontStyle = static_cast<int>(r.decimal(INT32_MIN, INT32_MAX));
    for (uint32_t &c : out.fontColor)
        c = r.hex();
    out.order = static_cast<int>(r.decimal(-1000000, 1000000));
    out.shake[0] = readShake(r, now);
    out.shake[1] = readShake(r, now);
    for (int &e : out.effects)
        e = static_cast<int>(r.decimal(INT32_MIN, INT32_MAX));
    out.flags = static_cast<int>(r.decimal(0, INT32_MAX));
    out.alpha = static_cast<int>(r.decimal(0, 255));
    out.blend = static_cast<int>(r.decimal(0, 255));
    out.colorOp = static_cast<int>(r.decimal(0, 255));
    out.color = r.hex();
    out.width = static_cast<int>(r.decimal(0, 65536));
    out.height = static_cast<int>(r.decimal(0, 65536));
    for (double *v : {&out.x, &out.y, &out.scaleX, &out.scaleY, &out.rotX, &out.rotY, &out.rotZ})
        *v = r.real();
    out.anchorX = static_cast<int>(r.decimal(0, 2));
    out.anchorY = static_cast<int>(r.decimal(0, 2));
    out.cellField = static_cast<int>(r.decimal(0, INT32_MAX));
    out.parent = static_cast<int>(r.decimal(0, kSpriteCount - 1));
    out.maskDirection = static_cast<int>(r.decimal(-1000, 1000));
    out.maskProgress = static_cast<int>(r.decimal(-100000, 100000));
    out.maskVague = static_cast<int>(r.decimal(0, 100000));
    out.deleteAtEnd = static_cast<int>(r.decimal(0, 3));
    // The values are read in the writer's order, and done then checks the line as a whole; one
    // refusal covers both a missing value and one out of range.
    if (!r.done(54))
        return refuse(key, "a value is missing or out of range");
    // The six trailing values are read only from lines long enough to carry them; shorter lines
    // keep a zero cut and mask offset.
    if (r.kv->values.size() >= 60) {
        for (int &c : out.cut)
            c = static_cast<int>(r.decimal(0, 65536));
        for (int &c : out.maskOffset)
            c = static_cast<int>(r.decimal(-65536, 65536));
        if (!r.done(60))
            return refuse(key, "a value is missing or out of range");
    }
    uint8_t kind = 0;
    if (!kindKnown(out.kindText, kind))
        return refuse(key, "unknown sprite kind");
    // Parent 0 is never applied as a parent on restore, so only sprite 0 may carry its own number
    // as parent.
    if (out.parent == n && n != 0)
        return refuse(key, "a sprite cannot be its own parent");
    if (kind == KindImage || kind == KindStand) {
        // Everything from the first '?' on is dropped before the existence check, so "bg.png?x" is
        // checked as "bg.png". Files of other kinds are not checked here.
        std::string picture = out.file.substr(0, out.file.find('?'));
        if (picture.empty() || !resourceExists(picture))
            return refuse(key, "its picture no longer exists");
    }
    for (const PropName &p : kTrackOrder) {
        // Keyframes are read at consecutive indices from 0 until a key is missing, so a gap ends
        // the track and any later lines are ignored.
        for (int k = 0;; ++k) {
            std::string trackKey =
                "Image" + std::string(p.letters) + std::to_string(n) + "_" + std::to_string(k);
            const KeyValue *line = keys.find(trackKey);
            if (!line)
                break;
            if (k >= kMaxKeyframes)
                return refuse(trackKey, "too many keyframes");
            SnapReader t(line);
            SavedKeyframe f{p.prop, Keyframe{}};
            // Same elapsed-to-start rebuild as readShake, against the same now.
            f.k.start = now - static_cast<uint32_t>(t.decimal(0, UINT32_MAX));
            f.k.options = static_cast<int>(t.decimal(0, 255));
            f.k.plays = static_cast<int>(t.decimal(-1000000, 1000000));
            f.k.from = static_cast<int>(t.decimal(INT32_MIN, INT32_MAX));
            f.k.to = static_cast<int>(t.decimal(INT32_MIN, INT32_MAX));
            // A duration below 1 refuses the line.
            f.k.duration = static_cast<int>(t.decimal(1, INT32_MAX));
            f.k.ease = static_cast<int>(t.decimal(-100, 100));
            size_t count = 7;
            if (p.prop == PropM) {
                f.k.extra = static_cast<int>(t.decimal(INT32_MIN, INT32_MAX));
                count = 8;
            }
            if (p.prop == PropS) {
                std::string file(t.text());
                std::snprintf(f.k.fileName, sizeof f.k.fileName, "%s", file.c_str());
                f.k.loadFlags = static_cast<int>(t.decimal(0, INT32_MAX));
                f.k.canvasWidth = static_cast<int>(t.decimal(0, 65536));
                f.k.canvasHeight = static_cast<int>(t.decimal(0, 65536));
                f.k.extra = 1; // the picture is loaded again below, as a finished crossfade
                count = 11;
            }
            if (!t.done(count))
                return refuse(trackKey, "a value is missing or out of range");
            out.frames.push_back(f);
        }
    }
    return true;
}

bool readCamera(const SnapshotKeys &keys, uint32_t now, ScreenShake &shake, ScreenCamera &camera)
{
    // The shake starts empty, so a missing ScQ line leaves no screen shake. The camera starts from
    // the current g_camera, so a missing ScXYWH line keeps it.
    shake = ScreenShake{};
    camera = g_camera;
    if (const KeyValue *q = keys.find("ScQ")) {
        SnapReader r(q);
        // ScQ holds each field for x and then y, in the order stageSnapshotWrite writes them.
        shake.shakeFlags = static_cast<int>(r.decimal(0, 255));
        ShakeAxis *axes[2] = {&shake.x, &shake.y};
        for (ShakeAxis *a : axes)
            a->amplitude = static_cast<int>(r.decimal(-100000, 100000));
        for (ShakeAxis *a : axes)
            a->count = static_cast<int>(r.decimal(-1000000, 1000000));
        for (ShakeAxis *a : axes)
            a->ease = static_cast<int>(r.decimal(-100, 100));
        for (ShakeAxis *a : axes)
            a->start = now - static_cast<uint32_t>(r.decimal(0, UINT32_MAX));
        for (ShakeAxis *a : axes)
            a->period = static_cast<uint32_t>(r.decimal(0, 100000000));
        for (ShakeAxis *a : axes)
            a->offset = static_cast<float>(r.real());
        for (ShakeAxis *a : axes) {
            // Unlike a sprite shake, the screen shake saves running itself and derives shape from
            // it: running 2 gives shape 1, and any other value gives 0.
            a->running = static_cast<int>(r.decimal(0, 2));
            a->shape = a->running == 2 ? 1 : 0;
        }
        if (!r.done(15))
            return refuse("ScQ", "a value is missing or out of range");
    }
    if (const KeyValue *c = keys.find("ScXYWH")) {
        SnapReader r(c);
        for (CameraChannel &ch : camera.channel)
            ch.ease = static_cast<int>(r.decimal(-100, 100));
        for (CameraChannel &ch : camera.channel)
            ch.start = now - static_cast<uint32_t>(r.decimal(0, UINT32_MAX));
        for (CameraChannel &ch : camera.channel)
            ch.duration = static_cast<uint32_t>(r.decimal(0, INT32_MAX));
        for (CameraChannel &ch : camera.channel)
            ch.from = static_cast<int>(r.decimal(-1000000, 1000000));
        for (CameraChannel &ch : camera.channel)
            ch.change = static_cast<int>(r.decimal(-2000000, 2000000));
        // Both entries of value get the saved displayed camera value.
        for (CameraChannel &ch : camera.channel)
            ch.value[0] = ch.value[1] = static_cast<float>(r.real());
        if (!r.done(24))
            return refuse("ScXYWH", "a value is missing or out of range");
    }
    return true;
}

// Makes sprite s.number with the maker for its kind, commits it, then applies the saved mask,
// transform, colour, blend, anchor, cell and shake. The setters' results are ignored; false comes
// back only when the maker fails or no maker matches the kind.
bool buildSprite(const SavedSprite &s)
{
    int n = s.number;
    SpriteSlot *slot = spriteSlot(n);
    std::memcpy(slot->imageEffects, s.effects, sizeof slot->imageEffects);
    slot->cutX = s.cut[0];
    slot->cutY = s.cut[1];
    slot->cutWidth = s.cut[2];
    slot->cutHeight = s.cut[3];
    // readSprite has already checked the kind, so the result is not tested again.
    uint8_t kind = 0;
    (void)kindKnown(s.kindText, kind);
    int cellCode = s.cellField & 255;
    bool made = false;
    if (kind >= 0x20) {
        // The saved face, size, style and colours are in g_sspFont only for the textSpriteMake
        // call; the previous font is put back right after it.
        TextSpriteFont saved = g_sspFont;
        std::snprintf(g_sspFont.face, sizeof g_sspFont.face, "%s", s.kindText.c_str());
        g_sspFont.size = s.fontSize;
        g_sspFont.style = s.fontStyle;
        for (int i = 0; i < 3; ++i)
            g_sspFont.colors[i] = static_cast<int>(s.fontColor[i]);
        made = textSpriteMake(n, s.file.c_str(), s.flags, 0);
        g_sspFont = saved;
    } else if (kind == KindGroup) {
        made = spriteMakeGroup(n, s.width, s.height, s.flags);
    } else if (kind == KindStand) {
        made = spriteLoadStand(n, s.file.c_str(), s.flags, s.width, s.height, 0, 0);
    } else if (kind == KindImage) {
        made = spriteLoadFile(n, s.file.c_str(), s.flags, cellCode);
    }
    if (!made)
        return false;
    // The new sprite is committed first and the saved properties are applied after it. Scale is
    // saved as a factor and passed as a percentage (1.5 becomes 150), and the Z rotation is
    // negated back to the script's sign.
    commitSprite(n);
    if (!s.mask.empty())
        (void)spriteSetMask(n, s.mask.c_str(), s.maskDirection, s.maskProgress, s.maskVague,
                            s.maskOffset[0], s.maskOffset[1]);
    (void)spriteSetPosition(n, AxisX | AxisY, static_cast<float>(s.x), static_cast<float>(s.y));
    (void)spriteSetScale(n, AxisX | AxisY, static_cast<float>(s.scaleX * 100),
                         static_cast<float>(s.scaleY * 100));
    (void)spriteSetRotation(n, AxisX | AxisY | AxisZ, static_cast<float>(s.rotX),
                            static_cast<float>(s.rotY), static_cast<float>(-s.rotZ));
    (void)spriteSetAlpha(n, s.alpha);
    (void)spriteSetColor(n, s.colorOp, s.color);
    (void)spriteSetBlend(n, s.blend);
    (void)spriteSetAnchor(n, s.anchorX, s.anchorY);
    (void)spriteSetCellIndex(n, s.cellField >> 8);
    // The sprite's own shake axes are restored last, with their rebuilt start stamps.
    shakeRestoreSprite(n, s.shake[0], s.shake[1]);
    return true;
}

} // namespace

void stageSnapshotWrite(std::string &out)
{
    // One timestamp serves every elapsed time in the save.
    uint32_t now = g_platform.ticks();
    const ShakeAxis &x = g_screenShake.x, &y = g_screenShake.y;
    // Stopped screen-shake axes write amplitude and elapsed time 0, and both axes' running states
    // close the line.
    appendFormat(out, "ScQ=%lu, %d,%d, %d,%d, %d,%d, %lu,%lu, %lu,%lu, %g,%g, %d,%d\n",
                 static_cast<unsigned long>(g_screenShake.shakeFlags), x.running ? x.amplitude : 0,
                 y.running ? y.amplitude : 0, x.count, y.count, x.ease, y.ease,
                 x.running ? elapsedSince(now, x.start) : 0ul,
                 y.running ? elapsedSince(now, y.start) : 0ul, static_cast<unsigned long>(x.period),
                 static_cast<unsigned long>(y.period), static_cast<double>(x.offset),
                 static_cast<double>(y.offset), x.running, y.running);
    const CameraChannel *c = g_camera.channel;
    // The camera line gives each field for channels 0 to 3 in turn, and ends with the displayed
    // value of each channel.
    appendFormat(out, "ScXYWH=%d,%d,%d,%d, ", c[0].ease, c[1].ease, c[2].ease, c[3].ease);
    appendFormat(out, "%lu,%lu,%lu,%lu, ", elapsedSince(now, c[0].start),
                 elapsedSince(now, c[1].start), elapsedSince(now, c[2].start),
                 elapsedSince(now, c[3].start));
    appendFormat(out, "%lu,%lu,%lu,%lu, ", static_cast<unsigned long>(c[0].duration),
                 static_cast<unsigned long>(c[1].duration),
                 static_cast<unsigned long>(c[2].duration),
                 static_cast<unsigned long>(c[3].duration));
    appendFormat(out, "%d,%d,%d,%d, %d,%d,%d,%d, ", c[0].from, c[1].from, c[2].from, c[3].from,
                 c[0].change, c[1].change, c[2].change, c[3].change);
    appendFormat(out, "%g,%g,%g,%g\n", static_cast<double>(cameraDisplayed(0)),
                 static_cast<double>(cameraDisplayed(1)), static_cast<double>(cameraDisplayed(2)),
                 static_cast<double>(cameraDisplayed(3)));
    // Every draw list: the stage's, then each group's, in draw order.
    for (int parent = 0; parent < kSpriteCount; ++parent) {
        int count = 0;
        const DrawEntry *e = drawOrderEntries(parent, &count);
        // In group lists an entry equal to the parent itself is skipped; on the stage list every
        // entry is written.
        for (int i = 0; i < count; ++i)
            if (e[i].number != parent || parent == 0)
                writeSprite(out, e[i].number, now);
    }
}

namespace {

// Reads and checks the whole share; false (reported) at the first problem.
bool readStage(std::string_view text, uint32_t now, ScreenShake &shake, ScreenCamera &camera,
               std::vector<SavedSprite> &sprites)
{
    // Checks the camera and shake lines first, then the sprite numbers, then each sprite, and
    // stops at the first refusal.
    SnapshotKeys keys;
    snapshotKeysParse(text, keys);
    if (!readCamera(keys, now, shake, camera))
        return false;
    for (const KeyValue &kv : keys.entries) {
        std::string_view key = kv.key;
        // Only keys made of "Image" followed by digits alone are checked here; keyframe keys carry
        // letters and fall through.
        if (!key.starts_with("Image") || key.size() <= 5)
            continue;
        std::string_view digits = key.substr(5);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        int64_t n = 0;
        // A sprite number at or above kSpriteCount refuses the whole text.
        if (!snapDecimal(digits, 0, kSpriteCount - 1, n))
            return refuse(std::string(key), "the sprite number is past 999");
    }
    // Sprites are read in ascending number order, which is also the order in which they are built.
    for (int n = 0; n < kSpriteCount; ++n) {
        if (!keys.find("Image" + std::to_string(n)))
            continue;
        sprites.emplace_back();
        if (!readSprite(keys, n, now, sprites.back()))
            return false;
    }
    return true;
}

} // namespace

// Runs the same reading as restore into scratch values that are thrown away, so the stage is left
// as it is.
bool stageSnapshotCheck(std::string_view text)
{
    ScreenShake shake;
    ScreenCamera camera;
    std::vector<SavedSprite> sprites;
    return readStage(text, g_platform.ticks(), shake, camera, sprites);
}

bool stageSnapshotRestore(std::string_view text)
{
    uint32_t now = g_platform.ticks();
    ScreenShake shake;
    ScreenCamera camera;
    std::vector<SavedSprite> sprites;
    // A failed read returns before anything on the stage changes.
    if (!readStage(text, now, shake, camera, sprites))
        return false;
    // Everything checked: the stage is rebuilt.
    for (int n = kSpriteCount - 1; n >= 0; --n)
        if (spriteDisplayed(n) || spriteStaged(n))
            spriteDeleteNow(n);
    // Tracks and the camera are reset after the sprites are deleted, then overwritten by the
    // values read.
    tracksReset();
    cameraReset();
    g_screenShake = shake;
    g_camera = camera;
    for (const SavedSprite &s : sprites)
        (void)buildSprite(s);
    // Order, parent, tracks and deleteAtEnd are applied in a second pass after every sprite is
    // built, so a parent with a higher number than its child already exists. A sprite whose build
    // failed is skipped.
    for (const SavedSprite &s : sprites) {
        if (!spriteDisplayed(s.number))
            continue;
        (void)spriteSetOrder(s.number, s.order);
        if (s.parent != 0 && spriteDisplayed(s.parent))
            (void)spriteSetParent(s.number, s.parent);
        for (const SavedKeyframe &f : s.frames)
            (void)trackRestore(s.number, f.prop, f.k);
        spriteSlot(s.number)->deleteAtEnd = s.deleteAtEnd;
    }
    // The final commit makes the restored state the displayed state.
    stageCommit();
    return true;
}
