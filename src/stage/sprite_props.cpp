/*
 * Implements the sprite property setters, order and parent changes, the mask command, reload,
 * delete and the queries. Each property setter goes through beginEdit, which rejects numbers
 * without a displayed instance and rebuilds a missing staged copy from the displayed one. endEdit
 * then marks PendingProps. After writing, setters retarget a running track so that it ends at the
 * new value. Getters prefer a track's final target over the stored value.
 */
#include "stage/sprite_props.h"

#include "image/image.h"
#include "image/image_cache.h"
#include "render/draw_list.h"
#include "stage/sprite_geometry.h"
#include "stage/sprite_load.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"
#include "stage/track.h"

#include <cmath>
#include <cstring>

namespace {

// The instances a property command writes: the staged one, and the displayed one while an
// image crossfade runs. Null entries are skipped.
struct Edit {
    Sprite *target[2];
};

// Fails without marking anything pending, so a rejected command leaves the slot's pending bits as
// they were.
bool beginEdit(int n, Edit *e)
{
    Sprite *displayed = spriteDisplayed(n);
    if (!displayed) {
        stageReportSprite(n, stagemsg::kNoImage);
        return false;
    }
    Sprite *staged = spriteStaged(n);
    if (!staged) {
        // A failed load may have left the number without a staged copy: make one.
        staged = spriteAllocate();
        if (!staged)
            return false;
        copySpriteState(staged, displayed);
        spriteSetStaged(n, staged);
    }
    e->target[0] = staged;
    // While an image crossfade runs, both instances are on screen, so the displayed one is written
    // too; otherwise the commit later carries the staged values over.
    e->target[1] = (spriteSlot(n)->pending & PendingBoth) ? displayed : nullptr;
    return true;
}

void endEdit(int n) { spriteSlot(n)->pending |= PendingProps; }

// Truncates toward zero, because tracks hold integers: 12.9 gives 12 and -12.9 gives -12.
int truncated(float v) { return static_cast<int>(v); }

} // namespace

bool spriteSetPosition(int n, int axes, float x, float y)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    // Each non-null target gets the same values and is flagged so that its transform is rebuilt.
    for (Sprite *s : e.target) {
        if (!s)
            continue;
        if (axes & AxisX)
            s->x = x;
        if (axes & AxisY)
            s->y = y;
        s->transformDirty = 1;
    }
    endEdit(n);
    if (axes & AxisX)
        trackRetarget(n, PropX, truncated(x));
    if (axes & AxisY)
        trackRetarget(n, PropY, truncated(y));
    return true;
}

bool spriteSetScale(int n, int axes, float percentX, float percentY)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    for (Sprite *s : e.target) {
        if (!s)
            continue;
        if (axes & AxisX)
            s->scaleX = percentX / 100.0f;
        if (axes & AxisY)
            s->scaleY = percentY / 100.0f;
        s->transformDirty = 1;
    }
    endEdit(n);
    if (axes & AxisX)
        trackRetarget(n, PropW, truncated(percentX));
    if (axes & AxisY)
        trackRetarget(n, PropH, truncated(percentY));
    return true;
}

bool spriteSetRotation(int n, int axes, float rx, float ry, float rz)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    for (Sprite *s : e.target) {
        if (!s)
            continue;
        if (axes & AxisX)
            s->rotX = rx;
        if (axes & AxisY)
            s->rotY = ry;
        // The z angle is stored and retargeted negated, so a script's 30 becomes -30 in both
        // places.
        if (axes & AxisZ)
            s->rotZ = -rz;
        s->transformDirty = 1;
    }
    endEdit(n);
    if (axes & AxisX)
        trackRetarget(n, PropRX, truncated(rx));
    if (axes & AxisY)
        trackRetarget(n, PropRY, truncated(ry));
    if (axes & AxisZ)
        trackRetarget(n, PropRZ, truncated(-rz));
    return true;
}

bool spriteSetAlpha(int n, int alpha)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    for (Sprite *s : e.target) {
        if (s) {
            // Only the low 8 bits are kept: 300 becomes 44, and the track receives the same value.
            s->alpha = alpha & 255;
            spriteApplyAlpha(s);
        }
    }
    endEdit(n);
    trackRetarget(n, PropA, alpha & 255);
    return true;
}

bool spriteSetCellIndex(int n, int cell)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    // Returns success without setting PendingProps or touching a track.
    if (e.target[0]->cellCode == 0)
        return true; // a picture without cells has nothing to switch
    for (Sprite *s : e.target)
        if (s)
            spriteSetCell(s, cell);
    endEdit(n);
    trackRetarget(n, PropL, cell);
    return true;
}

bool spriteSetColor(int n, int colorOp, uint32_t color)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    for (Sprite *s : e.target) {
        if (s) {
            s->colorOp = colorOp;
            s->color = color;
        }
    }
    endEdit(n);
    // The track receives only the low 24 bits of the colour; the instances keep the full value.
    trackRetarget(n, PropC, static_cast<int>(color & 0xFFFFFFu));
    return true;
}

bool spriteSetBlend(int n, int mode)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    // The range is checked after beginEdit, so a sprite without an image is reported as such
    // before a bad mode is.
    if (mode < 0 || mode > 8) {
        stageReportSprite(n, " sp_b: blend mode must be 0-8");
        return false;
    }
    for (Sprite *s : e.target)
        if (s)
            s->blendMode = mode;
    endEdit(n);
    return true;
}

bool spriteSetAnchor(int n, int anchorX, int anchorY)
{
    Edit e;
    if (!beginEdit(n, &e))
        return false;
    for (Sprite *s : e.target) {
        if (s) {
            s->anchorX = anchorX;
            s->anchorY = anchorY;
            spriteBuildGeometry(s);
        }
    }
    endEdit(n);
    return true;
}

// Uses no beginEdit: the order lives in the slot and takes effect when the number is reinserted
// under its current parent.
bool spriteSetOrder(int n, int order)
{
    // A number without an image is in no list: that is the order failure, not a missing image.
    int parent = drawOrderParentOf(n);
    if (parent < 0) {
        stageReportSprite(n, stagemsg::kBadOrder);
        return false;
    }
    spriteSlot(n)->order = order;
    drawOrderInsert(parent, n);
    return true;
}

bool spriteSetParent(int n, int parent)
{
    // The new parent's image is checked first; a sprite without an image is in no list, which
    // is reported as the order failure under its own number.
    if (parent != 0 && !spriteDisplayed(parent)) {
        stageReportSprite(parent, stagemsg::kNoImage);
        return false;
    }
    // A negative drawOrderParentOf means n itself is in no draw list.
    if (drawOrderParentOf(n) < 0 || parent < 0 || parent >= kSpriteCount) {
        stageReportSprite(n, stagemsg::kBadOrder);
        return false;
    }
    // A sprite cannot be drawn into itself or into one of its own descendants.
    for (int p = parent; p > 0; p = drawOrderParentOf(p)) {
        if (p == n) {
            stageReportSprite(n, stagemsg::kBadOrder);
            return false;
        }
    }
    // The parent is written to both instances directly; no pending flag is set.
    for (Sprite *s : {spriteDisplayed(n), spriteStaged(n)}) {
        if (s) {
            s->parent = parent;
            s->transformDirty = 1;
        }
    }
    drawOrderInsert(parent, n);
    return true;
}

bool spriteSetMask(int n, const char *file, int direction, int progress, int vagueness, int offsetX,
                   int offsetY)
{
    // spriteInspected picks the instance the mask is built on; the displayed check still makes a
    // not-yet-shown number fail.
    Sprite *s = spriteInspected(n);
    if (!s || !spriteDisplayed(n)) {
        stageReportSprite(n, stagemsg::kNoImage);
        return false;
    }
    SpriteSlot *slot = spriteSlot(n);
    // An empty name frees every mask texture and forgets the rule file, but leaves the direction,
    // progress and vagueness as they were.
    if (!file[0]) {
        for (TextureId &t : s->tex.mask) {
            renderFreeTexture(t);
            t = kNoTexture;
        }
        slot->maskFileName[0] = 0;
        return true;
    }
    // While fast-forwarding, no texture is built, but the parameters below are still recorded.
    if (!stageFastForwarding()) {
        Image *rule = loadImageCached(file, true, true);
        if (!rule)
            return false;
        // The rule image is needed only to fill the textures, so it is freed whatever the result.
        bool ok = spriteUploadMask(s, rule, offsetX, offsetY);
        freeImage(&rule);
        if (!ok)
            return false;
    }
    s->maskDirection = direction;
    s->maskProgress = progress;
    // Masked to 0..511 after subtracting one: vagueness 1 gives 0, and 0 gives 511.
    s->maskVague = (vagueness - 1) & 511;
    std::strncpy(slot->maskFileName, file, sizeof slot->maskFileName - 1);
    slot->maskOffsetX = offsetX;
    slot->maskOffsetY = offsetY;
    return true;
}

void spriteReload(int n)
{
    SpriteSlot *slot = spriteSlot(n);
    Sprite *s = spriteInspected(n);
    if (!slot || !s || slot->deleteAtEnd || (slot->pending & PendingDelete))
        return;
    char file[128];
    // Copied to a local buffer because the loaders record the file name into this same slot while
    // reading it.
    std::memcpy(file, slot->fileName, sizeof file);
    // Stand pictures reload on their stored canvas size with no fade or delay. Movies and groups
    // are left alone, and every other kind goes back through the plain image loader.
    switch (spriteKind(*slot)) {
    case KindStand:
        spriteLoadStand(n, file, s->flags, s->requestedWidth, s->requestedHeight, 0, 0);
        return;
    case KindMovie:
    case KindGroup:
        return;
    default:
        spriteLoadFile(n, file, s->flags, s->cellCode);
        return;
    }
}

void spriteDelete(int n)
{
    if (spriteDisplayed(n) || spriteStaged(n))
        spriteMarkDelete(n);
}

void spriteSetEffect(int n, int effect, int value)
{
    if (SpriteSlot *slot = spriteSlot(n))
        if (effect >= 0 && effect < 8)
            slot->imageEffects[effect] = value;
}

int spriteExist(int n)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot || (!spriteDisplayed(n) && !spriteStaged(n)))
        return 0;
    // Marked for deletion, whether at the next commit or at the end, counts as existing but on its
    // way out.
    if ((slot->pending & PendingDelete) || slot->deleteAtEnd)
        return 1;
    return 2;
}

namespace {

const Sprite *queried(int n)
{
    const Sprite *s = spriteInspected(n);
    if (!s)
        stageReportSprite(n, stagemsg::kNoImage);
    return s;
}

// Returns the track's final target when a track of prop runs for n, else the given value.
int targetOr(int prop, int n, int value)
{
    int to;
    return trackTarget(prop, n, &to) ? to : value;
}

} // namespace

bool spriteGetPoint(int n, int ax, int ay, int *x, int *y)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    // Offsets the position by half a cell per anchor step. For example, x 100, anchorX 1, ax 0 and
    // cellWidth 64 give 100 + (0 - 1) × 32 = 68.
    int px = targetOr(PropX, n, truncated(s->x));
    int py = targetOr(PropY, n, truncated(s->y));
    *x = px + (ax - s->anchorX) * (s->cellWidth / 2);
    *y = py + (ay - s->anchorY) * (s->cellHeight / 2);
    return true;
}

bool spriteGetScale(int n, int *percentX, int *percentY)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *percentX = targetOr(PropW, n, static_cast<int>(std::lround(s->scaleX * 100.0f)));
    *percentY = targetOr(PropH, n, static_cast<int>(std::lround(s->scaleY * 100.0f)));
    return true;
}

bool spriteGetAlpha(int n, int *alpha)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *alpha = targetOr(PropA, n, s->alpha);
    return true;
}

bool spriteGetImageOffset(int n, int *x, int *y)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *x = s->imageOffsetX;
    *y = s->imageOffsetY;
    return true;
}

bool spriteGetRequestedSize(int n, int *w, int *h)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *w = s->requestedWidth;
    *h = s->requestedHeight;
    return true;
}

bool spriteGetSize(int n, int *w, int *h)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *w = s->cellWidth;
    *h = s->cellHeight;
    // In resolution mode 2 the size is reported in stage units: a 640-wide cell with altScale 2.0
    // reads as 320.
    if (s->resolutionMode == 2 && g_stageEnv.altScale > 0) {
        *w = static_cast<int>(std::lround(s->cellWidth / g_stageEnv.altScale));
        *h = static_cast<int>(std::lround(s->cellHeight / g_stageEnv.altScale));
    }
    return true;
}

bool spriteGetCellCode(int n, int *cellCode)
{
    const Sprite *s = queried(n);
    if (!s)
        return false;
    *cellCode = s->cellCode;
    return true;
}
