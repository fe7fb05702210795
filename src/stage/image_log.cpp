/*
 * Records and replays the backlog image log. imageLogRecord walks the draw list of each numbered
 * sprite that has a non-empty list and a displayed instance, then the stage list (parent 0). Each
 * qualifying sprite is packed into one little-endian record by logSprite, and the screen camera is
 * captured. imageLogDraw replays the records onto a cleared canvas of the scaled stage size.
 * drawRecords picks the records whose parent field matches and drawRecord draws each one, filling
 * a group ("a") by recursing into its children. The finished canvas is loaded into the target
 * sprite, which is marked KindImageLog.
 */
#include "stage/image_log.h"

#include "image/image.h"
#include "image/image_cache.h"
#include "image/image_ops.h"
#include "stage/camera.h"
#include "stage/sprite_load.h"
#include "stage/sprite_movie.h"
#include "stage/stage_env.h"
#include "stage/track.h"

#include <cmath>
#include <cstring>

namespace {

// A property's logged value: the final target of its running track, else the sprite's own.
int trackedOr(int prop, int n, int value)
{
    int to = 0;
    return trackTarget(prop, n, &to) ? to : value;
}

// Only visible sprites are logged: slot and displayed instance present, alpha non-zero, the low
// two flag bits clear, no deletion pending or due at an animation's end, and a movie sprite only
// while a movie is bound.
bool qualifies(int n)
{
    const SpriteSlot *slot = spriteSlot(n);
    const Sprite *s = spriteDisplayed(n);
    if (!slot || !s || s->alpha == 0 || (s->flags & 3) != 0)
        return false;
    if ((slot->deleteAtEnd & 2) || (slot->pending & PendingDelete))
        return false;
    if ((spriteKind(*slot) & KindMovie) && !movieOf(n))
        return false;
    return true;
}

// Copies at most 63 bytes and adds a terminating 0, so a 100-character name keeps its first 63
// characters and the 64-byte field stays terminated.
void putText(ImageLogRecord &r, int offset, const char *text)
{
    size_t n = std::strlen(text);
    if (n > 63)
        n = 63;
    std::memcpy(r + offset, text, n);
    r[offset + n] = 0;
}

void logSprite(ImageLogRecord &r, int n)
{
    const SpriteSlot &slot = *spriteSlot(n);
    const Sprite &s = *spriteDisplayed(n);
    // Clearing first leaves every field not written below, such as LogReserved, at zero.
    std::memset(r, 0, kImageLogBytes);
    bool group = spriteKind(slot) == KindGroup;
    // The name "a" is what drawRecord recognises as a group whose children must be drawn again,
    // instead of a file to load.
    putText(r, LogFileName, group ? "a" : slot.fileName);
    putText(r, LogMaskName, slot.maskFileName);
    // Only the low 16 bits are kept; field16 sign-extends them on reading, so x = -5 is stored as
    // 0xFFFB and comes back as -5.
    auto put16 = [&](int offset, int value) {
        imageLogPut(r, offset, 2, static_cast<uint32_t>(value) & 0xFFFF);
    };
    put16(LogX, trackedOr(PropX, n, static_cast<int>(s.x)));
    put16(LogY, trackedOr(PropY, n, static_cast<int>(s.y)));
    // Scales are logged as percentages: 1.5 becomes 150.
    put16(LogScaleX, trackedOr(PropW, n, static_cast<int>(std::lround(s.scaleX * 100.0f))));
    put16(LogScaleY, trackedOr(PropH, n, static_cast<int>(std::lround(s.scaleY * 100.0f))));
    // The % keeps the sign, so -450 is logged as -90.
    put16(LogRotation, trackedOr(PropRZ, n, static_cast<int>(s.rotZ)) % 360);
    put16(LogCut, slot.cutX);
    put16(LogCut + 2, slot.cutY);
    put16(LogCut + 4, slot.cutWidth);
    put16(LogCut + 6, slot.cutHeight);
    put16(LogMaskOffset, slot.maskOffsetX);
    put16(LogMaskOffset + 2, slot.maskOffsetY);
    int width = group ? s.requestedWidth : s.cellWidth;
    int height = group ? s.requestedHeight : s.cellHeight;
    // Packs the cell size and the anchor (read back with & 3): width 200 with anchor 1 gives 801,
    // and drawRecord recovers 801 >> 2 = 200 and 801 & 3 = 1.
    put16(LogSizeX, width * 4 + s.anchorX);
    put16(LogSizeY, height * 4 + s.anchorY);
    int cell = (slot.trackBits & (1 << PropL)) ? 0 : s.cell;
    // Cell in the high byte, cell code in the low byte: cell 3 with code 2 gives 770, and
    // drawRecord reads the cell back as value >> 8.
    put16(LogCell, cell * 256 + s.cellCode);
    r[LogAlpha] = static_cast<uint8_t>(trackedOr(PropA, n, s.alpha));
    r[LogKindBlend] = static_cast<uint8_t>(spriteKind(slot) + 16 * s.blendMode);
    const int *fx = slot.imageEffects;
    // Negative adds 16 and grey adds 8, with the rotate value added below them: negative plus
    // rotate 2 gives 18.
    r[LogEffectBits] = static_cast<uint8_t>(
        8 * (2 * (fx[EffectNegative] != 0) + (fx[EffectGray] != 0)) + fx[EffectRotate]);
    int direction = s.maskDirection, progress = s.maskProgress;
    // A running mask track overrides the sprite's values with its last keyframe, just as trackedOr
    // does for the other properties.
    if (const Keyframe *m = trackLast(PropM, n)) {
        direction = m->extra;
        progress = m->to;
    }
    // Direction sits from bit 20 up, progress in bits 10..19 and vagueness in bits 0..9, each
    // 10-bit part masked to 0..1023.
    imageLogPut(r, LogMask, 4,
                (static_cast<uint32_t>(direction) << 20) +
                    (static_cast<uint32_t>(progress & 0x3FF) << 10) +
                    (static_cast<uint32_t>(s.maskVague) & 0x3FF));
    // The high half holds the sprite's own number, which a group uses to find its children; the
    // low half holds the parent, which drawRecords matches.
    imageLogPut(r, LogNumberParent, 4, static_cast<uint32_t>(n) << 16 | (s.parent & 0xFFFF));
    imageLogPut(
        r, LogColor, 4,
        (static_cast<uint32_t>(s.colorOp) << 24) |
            (static_cast<uint32_t>(trackedOr(PropC, n, static_cast<int>(s.color))) & 0xFFFFFF));
    // Five 4-byte words, brightness/contrast through mosaic, end at 176 + 20 = 196, the record
    // size.
    for (int i = 0; i < 5; ++i)
        imageLogPut(r, LogEffects + 4 * i, 4, static_cast<uint32_t>(fx[EffectBrightContrast + i]));
}

// Straight-alpha "over" of src onto dst at (x, y) with an extra opacity of 0-255.
void blendOver(Image *dst, const Image *src, int x, int y, int opacity)
{
    for (int row = 0; row < src->height; ++row) {
        int dy = y + row;
        if (dy < 0 || dy >= dst->height)
            continue;
        for (int col = 0; col < src->width; ++col) {
            int dx = x + col;
            if (dx < 0 || dx >= dst->width)
                continue;
            uint32_t s = src->pixels[size_t(row) * size_t(src->width) + size_t(col)];
            uint32_t &d = dst->pixels[size_t(dy) * size_t(dst->width) + size_t(dx)];
            // The source alpha is scaled by the opacity: alpha 128 at opacity 128 gives 64. Images
            // that are not 32-bit use the opacity alone.
            uint32_t sa = (s >> 24) * static_cast<uint32_t>(opacity) / 255;
            if (src->bpp != 32)
                sa = static_cast<uint32_t>(opacity);
            if (sa == 0)
                continue;
            uint32_t da = d >> 24;
            // With sa = 128 over da = 255 this gives 128 + 255 * 127 / 255 = 255.
            uint32_t outA = sa + da * (255 - sa) / 255;
            uint32_t out = outA << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
                // Each colour byte (shifts 0, 8, 16) is weighted by its share of coverage and
                // divided by outA to stay straight-alpha, clamped to 255; a zero outA gives 0.
                uint32_t c = outA ? (sc * sa + dc * da * (255 - sa) / 255) / outA : 0;
                out |= (c > 255 ? 255 : c) << shift;
            }
            d = out;
        }
    }
}

int16_t field16(const ImageLogRecord &r, int offset)
{
    return static_cast<int16_t>(imageLogGet(r, offset, 2));
}

// Declared ahead because drawRecord and drawRecords call each other for nested groups.
bool drawRecords(Image *canvas, const ImageLogRecord *records, int parent, int depth);

// One record's picture as the renderer would show it (cut, cell, scale, rotation), placed by
// its anchor; group records draw their children into a canvas of their logged size first.
void drawRecord(Image *canvas, const ImageLogRecord *records, const ImageLogRecord &r, int depth)
{
    // The stage scale applies only to top-level positions; children are placed in their group
    // canvas's own units.
    float scale = g_stageEnv.stageScale > 0 ? g_stageEnv.stageScale : 1.0f;
    int number = static_cast<int>(imageLogGet(r, LogNumberParent, 4) >> 16);
    int anchorX = field16(r, LogSizeX) & 3, anchorY = field16(r, LogSizeY) & 3;
    int cellW = field16(r, LogSizeX) >> 2, cellH = field16(r, LogSizeY) >> 2;
    Image *picture = nullptr;
    char name[65] = {};
    std::memcpy(name, r + LogFileName, 64);
    if (std::strcmp(name, "a") == 0) {
        // Group records at depth 5 are not drawn, which bounds the recursion even when parent
        // numbers form a loop.
        if (depth > 4 || cellW <= 0 || cellH <= 0)
            return;
        picture = createImage(cellW, cellH, 32);
        if (!picture)
            return;
        std::memset(picture->pixels, 0, size_t(cellW) * size_t(cellH) * 4);
        drawRecords(picture, records, number, depth + 1);
    } else {
        if (!name[0] || static_cast<uint8_t>(r[LogKindBlend] & 15) >= 0x20)
            return;
        picture = loadImageCached(name, true, false);
        if (!picture)
            return;
        int cutW = field16(r, LogCut + 4), cutH = field16(r, LogCut + 6);
        // The cut is applied first, then one cell strip is taken from the result, wrapped by the
        // width: with width 300, cellW 100 and cell 4, the strip starts at x = 100.
        if (cutW > 0 && cutH > 0)
            clippingImage2(&picture, field16(r, LogCut), field16(r, LogCut + 2), cutW, cutH);
        int cell = static_cast<int>(imageLogGet(r, LogCell, 2) >> 8);
        if (cellW > 0 && cellW < picture->width)
            clippingImage2(&picture, (cell * cellW) % picture->width, 0, cellW,
                           cellH > 0 ? cellH : picture->height);
    }
    int sx = field16(r, LogScaleX), sy = field16(r, LogScaleY);
    // 100 means unscaled; non-positive percentages are ignored.
    if (picture && (sx != 100 || sy != 100) && sx > 0 && sy > 0)
        resizeImage2(&picture, sx, sy, 0, 2, 1);
    int rotation = field16(r, LogRotation);
    if (picture && rotation != 0)
        rotateImage2(&picture, rotation, 1.0, 1);
    if (!picture)
        return;
    // Anchor 0 keeps the left edge, 1 centres and 2 right-aligns: a 200-wide picture with anchor 1
    // moves 100 to the left.
    int x = static_cast<int>(field16(r, LogX) * (depth == 0 ? scale : 1.0f)) -
            anchorX * picture->width / 2;
    int y = static_cast<int>(field16(r, LogY) * (depth == 0 ? scale : 1.0f)) -
            anchorY * picture->height / 2;
    blendOver(canvas, picture, x, y, r[LogAlpha]);
    freeImage(&picture);
}

bool drawRecords(Image *canvas, const ImageLogRecord *records, int parent, int depth)
{
    bool any = false;
    // Stops at the first record whose first byte is 0, or after kImageLogCount records.
    for (int i = 0; i < kImageLogCount && records[i][0] != 0; ++i) {
        if (static_cast<int>(imageLogGet(records[i], LogNumberParent, 4) & 0xFFFF) != parent)
            continue;
        drawRecord(canvas, records, records[i], depth);
        any = true;
    }
    return any;
}

} // namespace

uint32_t imageLogGet(const ImageLogRecord &record, int offset, int size)
{
    uint32_t v = 0;
    // Reads from the highest byte down, so bytes 34 12 become 0x1234.
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | record[offset + i];
    return v;
}

void imageLogPut(ImageLogRecord &record, int offset, int size, uint32_t value)
{
    for (int i = 0; i < size; ++i)
        record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void imageLogRecord(ImageLogRecord *records, int16_t *camera)
{
    // c counts the written records across all lists and caps the total at kImageLogCount.
    int c = 0;
    auto logList = [&](int parent) {
        int count = 0;
        const DrawEntry *e = drawOrderEntries(parent, &count);
        for (int i = 0; i < count && c < kImageLogCount; ++i)
            if (e[i].number != parent && qualifies(e[i].number))
                logSprite(records[c++], e[i].number);
    };
    // Group lists come first, starting at 1 because list 0 is the stage list, which is logged
    // last.
    for (int n = 1; n < kSpriteCount && c < kImageLogCount; ++n) {
        int count = 0;
        drawOrderEntries(n, &count);
        if (count > 0 && spriteDisplayed(n))
            logList(n);
    }
    logList(0);
    // A full log gets no terminator; readers stop at kImageLogCount.
    if (c < kImageLogCount)
        records[c][0] = 0;
    for (int axis = 0; axis < kCameraChannels; ++axis) {
        const CameraChannel &ch = g_camera.channel[axis];
        // While a camera channel changes, its end value from + change is logged; otherwise the
        // rounded displayed value is.
        int value = ch.change != 0 ? ch.from + ch.change
                                   : static_cast<int>(std::lround(cameraDisplayed(axis)));
        camera[axis] = static_cast<int16_t>(value);
    }
}

bool imageLogDraw(int sprite, const ImageLogRecord *records)
{
    if (!spriteSlot(sprite) || records[0][0] == 0)
        return false;
    float scale = g_stageEnv.stageScale > 0 ? g_stageEnv.stageScale : 1.0f;
    // The stage size times the scale, rounded down to an even number: 1281 at scale 1 gives 1280.
    int w = static_cast<int>(g_stageEnv.logicalWidth * scale / 2) * 2;
    int h = static_cast<int>(g_stageEnv.logicalHeight * scale / 2) * 2;
    Image *canvas = createImage(w, h, 32);
    if (!canvas)
        return false;
    std::memset(canvas->pixels, 0, size_t(w) * size_t(h) * 4);
    drawRecords(canvas, records, 0, 0);
    if (!spriteLoadDecoded(sprite, canvas, "", 0, 0))
        return false;
    // The kind is set only after the load succeeds.
    spriteSlot(sprite)->kindArea[0] = static_cast<char>(KindImageLog);
    return true;
}
