/*
 * Keeps the sprite table: one slot and two instance pointers per number, with the low 30 bits of a
 * slot's current choosing the displayed instance and the other one staged. commitSprite reads the
 * pending bits and takes one of three paths. It copies the staged state into the displayed
 * instance for a property-only change, deletes the sprite together with its draw-list children, or
 * copies the state and then flips so the staged instance becomes displayed. Draw lists are
 * per-parent vectors sorted by descending key, with a reverse index (parent + 1, key) that lets
 * drawOrderRemove find an entry by binary search. spriteInit must run before use, and
 * spriteShutdown frees every instance and list.
 */
#include "stage/sprite.h"
#include "stage/buttons.h"

#include "stage/camera.h"
#include "stage/sprite_movie.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"
#include "stage/track.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

SpriteSlot s_slots[kSpriteCount];
// Two instances per number; currentIndex chooses which one is displayed.
Sprite *s_inst[kSpriteCount][2];

// Draw order: per parent a list sorted by key, largest first; per sprite the parent whose list
// holds it, plus one (0: none, so that the zero-filled start state is consistent), and its key.
std::vector<DrawEntry> *s_order[kSpriteCount];
int s_orderParent[kSpriteCount];
int64_t s_orderKey[kSpriteCount];

bool validNumber(int n) { return n >= 0 && n < kSpriteCount; }

// The upper two bits of current are masked off here and preserved by spriteFlip.
int currentIndex(int n) { return s_slots[n].current & 0x3FFFFFFF; }

} // namespace

void spriteInit()
{
    std::memset(s_slots, 0, sizeof s_slots);
    std::memset(s_inst, 0, sizeof s_inst);
    for (int n = 0; n < kSpriteCount; ++n) {
        s_order[n] = nullptr;
        s_orderParent[n] = 0;
        s_orderKey[n] = 0;
    }
}

void spriteShutdown()
{
    for (int n = 0; n < kSpriteCount; ++n) {
        tracksDropSprite(n);
        for (Sprite *&s : s_inst[n]) {
            spriteFree(s);
            s = nullptr;
        }
        delete s_order[n];
        s_order[n] = nullptr;
        s_orderParent[n] = 0;
    }
}

SpriteSlot *spriteSlot(int n) { return validNumber(n) ? &s_slots[n] : nullptr; }

Sprite *spriteDisplayed(int n) { return validNumber(n) ? s_inst[n][currentIndex(n)] : nullptr; }

Sprite *spriteStaged(int n) { return validNumber(n) ? s_inst[n][1 - currentIndex(n)] : nullptr; }

Sprite *spriteInspected(int n)
{
    if (!validNumber(n))
        return nullptr;
    // A new sprite has its content only in the staged instance until it is committed.
    return (s_slots[n].pending & PendingNew) ? spriteStaged(n) : spriteDisplayed(n);
}

Sprite *spriteAllocate()
{
    Sprite *s = new (std::nothrow) Sprite();
    if (!s)
        stageReport(stagemsg::kSpriteCreate);
    return s;
}

void spriteFree(Sprite *s)
{
    if (!s)
        return;
    spriteReleaseTextures(s);
    spriteReleaseRetained(s);
    delete s;
}

void spriteSetStaged(int n, Sprite *s)
{
    Sprite *&slot = s_inst[n][1 - currentIndex(n)];
    // Passing the pointer already stored keeps it from freeing itself.
    if (slot != s)
        spriteFree(slot);
    slot = s;
}

void spriteSetDisplayed(int n, Sprite *s)
{
    Sprite *&slot = s_inst[n][currentIndex(n)];
    if (slot != s)
        spriteFree(slot);
    slot = s;
}

void spriteApplyAlpha(Sprite *s)
{
    // The alpha's low byte goes above a white colour: alpha 128 gives 0x80FFFFFF.
    uint32_t diffuse = (static_cast<uint32_t>(s->alpha & 255) << 24) | 0xFFFFFFu;
    int count = s->tileCount < kMaxTiles ? s->tileCount : kMaxTiles;
    for (int t = 0; t < count; ++t)
        for (SpriteVertex &v : s->tiles[t].v)
            v.diffuse = diffuse;
}

void initSpriteDefaults(Sprite *s, int flags)
{
    s->flags = flags;
    s->blendMode = 1;
    s->colorOp = 0;
    s->parent = 0;
    s->maskVague = 0;
    s->alpha = 255;
    s->cell = 0;
    s->color = 0;
    s->maskDirection = 0;
    s->maskProgress = 0;
    // Integer division: a logical width of 1279 places x at 639.
    s->x = static_cast<float>(g_stageEnv.logicalWidth / 2);
    s->y = static_cast<float>(g_stageEnv.logicalHeight / 2);
    s->scaleX = s->scaleY = 1.0f;
    s->rotX = s->rotY = s->rotZ = 0.0f;
    s->anchorX = s->anchorY = 1;
    s->resolutionMode = 1;
    s->transformDirty = 1;
    spriteApplyAlpha(s);
}

void copySpriteProps(Sprite *dst, const Sprite *src)
{
    dst->parent = src->parent;
    dst->alpha = src->alpha;
    dst->blendMode = src->blendMode;
    dst->cell = src->cell;
    dst->colorOp = src->colorOp;
    dst->color = src->color;
    dst->anchorX = src->anchorX;
    dst->anchorY = src->anchorY;
    dst->x = src->x;
    dst->y = src->y;
    dst->scaleX = src->scaleX;
    dst->scaleY = src->scaleY;
    dst->rotX = src->rotX;
    dst->rotY = src->rotY;
    dst->rotZ = src->rotZ;
    dst->maskDirection = src->maskDirection;
    dst->maskProgress = src->maskProgress;
    dst->maskVague = src->maskVague;
    dst->transformDirty = 1;
}

void copySpriteState(Sprite *dst, const Sprite *src)
{
    if (!dst || !src || dst == src)
        return;
    dst->flags = src->flags;
    copySpriteProps(dst, src);
    dst->textureWidth = src->textureWidth;
    dst->textureHeight = src->textureHeight;
    dst->tileCols = src->tileCols;
    dst->tileRows = src->tileRows;
    dst->tileCount = src->tileCount;
    dst->imageOffsetX = src->imageOffsetX;
    dst->imageOffsetY = src->imageOffsetY;
    dst->requestedWidth = src->requestedWidth;
    dst->requestedHeight = src->requestedHeight;
    // The cell layout travels with the geometry: a later sp_l on the staged copy must lay out
    // the same cells the displayed picture has.
    dst->cellWidth = src->cellWidth;
    dst->cellHeight = src->cellHeight;
    dst->cellCode = src->cellCode;
    dst->resolutionMode = src->resolutionMode;
    dst->limitWidth = src->limitWidth;
    dst->limitHeight = src->limitHeight;
    // Tiles are copied byte for byte, diffuse colours included, while tex is not touched, so each
    // instance keeps its own texture handles.
    std::memcpy(dst->tiles, src->tiles, sizeof dst->tiles);
    dst->transformDirty = 1;
}

void spriteFlip(int n)
{
    if (!validNumber(n))
        return;
    SpriteSlot &s = s_slots[n];
    // Only the index bit changes; the upper bits of current survive.
    s.current = (s.current & ~0x3FFFFFFF) | (1 - currentIndex(n));
}

void spriteMarkDelete(int n)
{
    if (validNumber(n))
        s_slots[n].pending |= PendingDelete;
}

static void deleteSprite(int n)
{
    if (n != 0) {
        // Children first, so a group takes everything drawn into it along.
        int count = 0;
        const DrawEntry *e = drawOrderEntries(n, &count);
        // The numbers are copied out because each child's deletion erases it from this very list,
        // which would invalidate e.
        std::vector<int> children;
        for (int i = 0; i < count; ++i)
            children.push_back(e[i].number);
        for (int child : children) {
            if (child == n)
                continue;
            // Committing with PendingDelete deletes the child through deleteSprite, so
            // grandchildren go the same way.
            s_slots[child].pending |= PendingDelete;
            commitSprite(child);
        }
    }
    tracksDropSprite(n);
    shakeDropSprite(n);
    movieUnbind(n);
    buttonSpriteDeleted(n);
    if (g_stageHooks.spriteDeleted)
        g_stageHooks.spriteDeleted(n);
    for (Sprite *&s : s_inst[n]) {
        spriteFree(s);
        s = nullptr;
    }
    // imageEffects is saved and restored around the zeroing, so it is the only part of the slot
    // that survives; pending, kind and trackBits are cleared.
    int effects[8];
    std::memcpy(effects, s_slots[n].imageEffects, sizeof effects);
    std::memset(&s_slots[n], 0, sizeof s_slots[n]);
    std::memcpy(s_slots[n].imageEffects, effects, sizeof effects);
    drawOrderRemove(n);
    // A now-empty list of its own is freed, except the stage list 0.
    if (n != 0 && s_order[n] && s_order[n]->empty()) {
        delete s_order[n];
        s_order[n] = nullptr;
    }
}

void spriteDeleteNow(int n)
{
    if (validNumber(n))
        deleteSprite(n);
}

void commitSprite(int n)
{
    if (!validNumber(n))
        return;
    SpriteSlot &s = s_slots[n];
    int pending = s.pending;
    if (pending == 0)
        return;
    if (pending & PendingDelete) {
        deleteSprite(n);
        return;
    }
    // While a crossfade runs, a PendingBoth commit is held back with pending left set, so a later
    // commit retries it.
    if ((pending & PendingBoth) && s.crossfade != 0)
        return;
    Sprite *displayed = spriteDisplayed(n);
    Sprite *staged = spriteStaged(n);
    // Only a pure property change skips the flip; any other combination of bits swaps the
    // instances.
    if (pending == PendingProps) {
        copySpriteState(displayed, staged);
    } else if (staged) {
        // The state is copied before the flip, so the old displayed instance, which becomes
        // staged, starts from the picture now shown.
        if (spriteKind(s) == KindStand && displayed)
            spriteReleaseTextures(displayed);
        copySpriteState(displayed, staged);
        spriteFlip(n);
    }
    // Pending is cleared even when no staged instance existed.
    s.pending = 0;
}

void commitAllSprites()
{
    for (int n = 0; n < kSpriteCount; ++n)
        if (s_slots[n].pending)
            commitSprite(n);
}

int64_t spriteDrawKey(int order, int n)
{
    // Order 3 for sprite 5 gives 3077; order 0 gives 5. Since numbers stay below 1024, any
    // positive order sorts behind every order-0 sprite.
    return order != 0 ? static_cast<int64_t>(order) * 1024 + n : n;
}

void drawOrderInsert(int parent, int n)
{
    if (!validNumber(parent) || !validNumber(n))
        return;
    // Removing first keeps a sprite in at most one list.
    drawOrderRemove(n);
    if (!s_order[parent])
        s_order[parent] = new std::vector<DrawEntry>();
    std::vector<DrawEntry> &list = *s_order[parent];
    int64_t key = spriteDrawKey(s_slots[n].order, n);
    auto at = std::lower_bound(list.begin(), list.end(), key,
                               [](const DrawEntry &e, int64_t k) { return e.key > k; });
    list.insert(at, DrawEntry{key, n});
    // Stored plus one so that 0 means "in no list".
    s_orderParent[n] = parent + 1;
    s_orderKey[n] = key;
}

bool drawOrderRemove(int n)
{
    if (!validNumber(n) || s_orderParent[n] == 0)
        return false;
    std::vector<DrawEntry> *list = s_order[s_orderParent[n] - 1];
    s_orderParent[n] = 0;
    if (!list)
        return false;
    // The key saved at insertion is searched, so a changed slot order still finds the old entry.
    int64_t key = s_orderKey[n];
    auto at = std::lower_bound(list->begin(), list->end(), key,
                               [](const DrawEntry &e, int64_t k) { return e.key > k; });
    if (at == list->end() || at->number != n)
        return false;
    list->erase(at);
    return true;
}

const DrawEntry *drawOrderEntries(int parent, int *count)
{
    *count = 0;
    if (!validNumber(parent) || !s_order[parent])
        return nullptr;
    *count = static_cast<int>(s_order[parent]->size());
    // The pointer is valid only until the list next changes.
    return s_order[parent]->data();
}

// A sprite in no list gives 0 - 1 = -1.
int drawOrderParentOf(int n) { return validNumber(n) ? s_orderParent[n] - 1 : -1; }
