/*
 * Loads pictures into the staged instance of a sprite number and keeps the textures behind them. A
 * load takes the named picture from the decoder or the image cache, applies the slot's cut
 * rectangle and load-time effects, and uploads it as tile textures through spriteComputeLayout.
 * The image is kept as retained, and spriteCompleteStaged then ties the staged instance to the
 * displayed one and the slot's pending state. Small pictures with identical pixels share one
 * counted texture set, held in two file-level maps and keyed by a 128-bit hash. Stand pictures are
 * placed on a fixed canvas and may crossfade under standCrossfadeStep, groups get a render target,
 * and fast-forwarding stages 1 × 1 placeholders without decoding.
 */
#include "stage/sprite_load.h"

#include "base/numtext.h"
#include "image/image.h"
#include "image/image_cache.h"
#include "image/image_ops.h"
#include "platform/platform.h"
#include "render/draw_list.h"
#include "stage/sprite_geometry.h"
#include "stage/sprite_movie.h"
#include "stage/stage_draw.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"
#include "stage/track.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Decimal text for report messages, such as the tile counts in the size-over report.
std::string decimal(int v)
{
    char b[16];
    return itoa10(v, b);
}

// Names longer than 127 bytes are cut and the result is always terminated; a null name becomes
// empty.
void copyName(char (&to)[128], const char *from)
{
    std::strncpy(to, from ? from : "", sizeof to - 1);
    to[sizeof to - 1] = 0;
}

// Each freed handle is reset to kNoTexture, which the sharing checks look for.
void releaseTextureSet(TextureId *tiles, int count)
{
    for (int t = 0; t < count; ++t) {
        renderFreeTexture(tiles[t]);
        tiles[t] = kNoTexture;
    }
}

// ---- shared texture sets ----
// Sprites that show the same picture (the same pixels in the same tiling) share one set of
// tile textures: one upload, one copy in memory, and a software rasteriser reads the same
// texels for all of them instead of a thousand copies. A set is found by a 128-bit hash of
// its pixels and layout, counts its sprites, and is freed with the last of them. Its textures
// are never rewritten: a sprite loading another picture into a shared set gets new textures.
// Only pictures up to kSharedPixels are hashed, which bounds the hashing cost of a load.

constexpr int64_t kSharedPixels = 512 * 512;

// Two 64-bit halves; keys are equal only when both halves match.
struct SetKey {
    uint64_t a = 0, b = 0;
    bool operator==(const SetKey &o) const { return a == o.a && b == o.b; }
};

struct SetKeyHash {
    // Only half a feeds the bucket hash, since it has already been through finalMix.
    size_t operator()(const SetKey &k) const { return static_cast<size_t>(k.a); }
};

struct SharedSet {
    // The tile handles of the set and the number of sprites using it.
    TextureId tiles[kMaxTiles] = {};
    int sprites = 0;
};

// Sets by picture key.
std::unordered_map<SetKey, SharedSet, SetKeyHash> s_sharedSets;
// The reverse lookup, keyed by a set's first tile handle, so tile[0] alone tells whether a
// sprite's textures are shared.
std::unordered_map<TextureId, SetKey> s_sharedByFirstTile;

// r must lie in 1–63; the callers only pass constants in that range.
uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Xor-shift and multiply steps that spread each input bit over the whole word before it is used in
// a key.
uint64_t finalMix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dull;
    x ^= x >> 33;
    return x;
}

// Four independent lanes of multiply-and-rotate over 8-byte words, folded two ways.
SetKey hashBytes(const uint8_t *p, size_t n, uint64_t seed)
{
    const uint64_t mul[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                             0xd6e8feb86659fd93ull};
    uint64_t lane[4] = {seed ^ mul[0], seed + mul[1], rotl(seed, 17) ^ mul[2], ~seed ^ mul[3]};
    size_t i = 0;
    // Each round consumes 32 bytes, one 8-byte word per lane.
    for (; i + 32 <= n; i += 32)
        for (int j = 0; j < 4; ++j) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * j, 8);
            lane[j] = rotl((lane[j] ^ w) * mul[j], 29);
        }
    // The last 0–31 bytes go into tail as up to four zero-padded words; with n = 45, tail starts
    // from bytes 32–39 and then folds in bytes 40–44.
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i > 8 ? 8 : n - i);
    for (size_t k = i + 8; k < n; k += 8) { // at most three more words
        uint64_t w = 0;
        std::memcpy(&w, p + k, n - k > 8 ? 8 : n - k);
        tail = rotl(tail * mul[1], 23) ^ w;
    }
    SetKey key;
    // Adding n keeps inputs that differ only by trailing zero bytes apart, since the padding alone
    // would not.
    key.a =
        finalMix(lane[0] + rotl(lane[1], 13) + rotl(lane[2], 29) + rotl(lane[3], 47) + tail + n);
    key.b = finalMix(lane[3] ^ rotl(lane[2], 19) ^ rotl(lane[1], 37) ^ rotl(lane[0], 53) ^
                     (tail * mul[3]) ^ (n * mul[0]));
    return key;
}

SetKey setKeyOf(const Image *img, const TileLayout &l, bool mip)
{
    // The layout goes into the seed: the same pixels tiled otherwise are other textures.
    uint64_t seed = static_cast<uint64_t>(img->width) * 0x100000001b3ull ^
                    static_cast<uint64_t>(img->height) << 20 ^
                    static_cast<uint64_t>(l.cols * 64 + l.rows) << 40 ^ (mip ? 1ull << 63 : 0);
    int count = l.cols * l.rows;
    // Each tile's texture size is mixed in as well, so the same picture padded differently gets
    // another key.
    for (int t = 0; t < count; ++t)
        seed = finalMix(seed ^ (static_cast<uint64_t>(l.textureWidth[t]) << 32 |
                                static_cast<uint32_t>(l.textureHeight[t])));
    seed = finalMix(seed ^ static_cast<uint64_t>(l.limitWidth) << 32 ^
                    static_cast<uint64_t>(l.limitHeight));
    // Pixels are 4 bytes each, so width × height × 4 bytes are hashed.
    return hashBytes(reinterpret_cast<const uint8_t *>(img->pixels),
                     static_cast<size_t>(img->width) * img->height * 4, seed);
}

bool isSharedSet(const TextureId *tiles)
{
    return tiles[0] != kNoTexture && s_sharedByFirstTile.count(tiles[0]) != 0;
}

// The shared set for the key, counted once more; null when there is none. A set whose
// textures the renderer no longer knows (it was shut down and started again under the
// sprites) is forgotten: texture handles are never reused, so the check is exact.
const SharedSet *acquireSharedSet(const SetKey &key)
{
    auto it = s_sharedSets.find(key);
    if (it == s_sharedSets.end())
        return nullptr;
    int width = 0, height = 0;
    renderTextureSize(it->second.tiles[0], width, height);
    if (width == 0) {
        s_sharedByFirstTile.erase(it->second.tiles[0]);
        s_sharedSets.erase(it);
        return nullptr;
    }
    // The count is raised before returning, so the caller's adoption already holds its reference.
    ++it->second.sprites;
    return &it->second;
}

// Offers a sprite's own set (just uploaded, counted for that sprite) for sharing.
void registerSharedSet(const SetKey &key, const TextureId *tiles)
{
    // The first set registered for a key wins; a later identical upload stays the sprite's own.
    if (s_sharedSets.count(key) != 0 || tiles[0] == kNoTexture)
        return;
    SharedSet &set = s_sharedSets[key];
    std::memcpy(set.tiles, tiles, sizeof set.tiles);
    // The count starts at 1 for the sprite whose own textures become the set.
    set.sprites = 1;
    s_sharedByFirstTile[tiles[0]] = key;
}

// Lets go of a sprite's tile textures: a shared set loses a sprite (and is freed with its
// last one), an own set is freed.
void releaseTileSet(TextureId *tiles)
{
    auto owner =
        tiles[0] != kNoTexture ? s_sharedByFirstTile.find(tiles[0]) : s_sharedByFirstTile.end();
    // Tiles not found in the reverse map are the sprite's own and are all freed.
    if (owner == s_sharedByFirstTile.end()) {
        releaseTextureSet(tiles, kMaxTiles);
        return;
    }
    auto set = s_sharedSets.find(owner->second);
    if (set != s_sharedSets.end() && --set->second.sprites <= 0) {
        releaseTextureSet(set->second.tiles, kMaxTiles);
        s_sharedSets.erase(set);
        s_sharedByFirstTile.erase(owner);
    }
    // The sprite's handles are cleared in every case, so it no longer names a set it has let go
    // of.
    for (int t = 0; t < kMaxTiles; ++t)
        tiles[t] = kNoTexture;
}

// Rounds to nearest with halves away from zero: 3 × 0.5 gives 2, and 100 × 1.5 gives 150.
int scaled(int v, float factor) { return static_cast<int>(std::lround(v * factor)); }

// A staged instance prepared for a placeholder (fast-forward): 1 × 1, no texture.
void stagePlaceholder(Sprite *s, int cellCode)
{
    s->requestedWidth = s->requestedHeight = 1;
    TileLayout l;
    StageEnv env = g_stageEnv;
    if (spriteComputeLayout(1, 1, cellCode, env, &l))
        spriteApplyLayout(s, l, cellCode);
}

// The picture a sprite command names: "file", or "file?base" for a differential image drawn
// onto base (the layer's own base name when base is empty). From the image cache unless flag
// bit 2 is set; the high-resolution variant when there is one (*highRes is then set). Null
// after the image module has reported.
Image *loadSpritePicture(const char *file, int flags, bool *highRes)
{
    // "a.png?b.png" splits into path "a.png" and base "b.png"; without '?', base stays empty.
    std::string_view path(file), base;
    // '?' (0x3F) is below every Shift_JIS trail byte, so a plain search cannot split a character.
    if (size_t mark = path.find('?'); mark != std::string_view::npos) {
        base = path.substr(mark + 1);
        path = path.substr(0, mark);
    }
    // Flag value 4 bypasses the image cache.
    const bool useCache = !(flags & 4);
    int resolution = 1;
    Image *img = loadImageCached(path, useCache, true, &resolution);
    // A failed differential composition also yields null.
    if (!img || !composeDifferential(path, base, &img, useCache))
        return nullptr;
    *highRes = resolution == 2;
    return img;
}

// The slot's load-time effects, applied to *img in their fixed order; *img may be replaced.
// False when an operation failed (it has printed its diagnostic).
bool applySlotEffects(const SpriteSlot &slot, Image **img)
{
    return imageApplySpriteEffects(img, spriteSlotEffects(slot));
}

} // namespace

// Prepares a number for a new picture: a number marked for deletion at the end is deleted now and
// nothing else happens; otherwise any movie is unbound and a running stand fade is ended first.
void spritePrepareLoad(int n)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return;
    if (slot->deleteAtEnd) {
        spriteDeleteNow(n);
        return;
    }
    movieUnbind(n);
    if (slot->crossfade) {
        // A new picture ends a running stand-picture fade: the picture being faded in is
        // shown, and the new one goes into the other instance.
        trackDrop(PropS, n);
        spriteFlip(n);
        slot->crossfade = 0;
        slot->pending &= 0xF0F;
        // The displayed instance after the flip is marked so its transform is rebuilt.
        if (Sprite *shown = spriteDisplayed(n))
            shown->transformDirty = 1;
    }
}

// Returns the existing staged instance, or allocates one; null when allocation fails, with the
// staged pointer left unset.
Sprite *spriteEnsureStaged(int n)
{
    Sprite *s = spriteStaged(n);
    if (s)
        return s;
    s = spriteAllocate();
    if (s)
        spriteSetStaged(n, s);
    return s;
}

bool spriteUploadImage(Sprite *s, const Image *img, int cellCode, int flags, bool share)
{
    stageSyncRenderer();
    TileLayout l;
    // The report ends with the tile columns and rows, for example ",3,25".
    if (!spriteComputeLayout(img->width, img->height, cellCode, g_stageEnv, &l)) {
        stageReport(std::string(stagemsg::kSizeOver) + decimal(l.cols) + "," + decimal(l.rows));
        return false;
    }
    int count = l.cols * l.rows;
    // Mipmaps need flag value 64 and device support; mip is part of the key, so mipmapped and
    // plain sets never match.
    bool mip = (flags & 64) && g_stageEnv.mipmaps;
    // Only pictures of at most 512 × 512 = 262144 pixels are hashed and shared.
    bool shareable = share && static_cast<int64_t>(img->width) * img->height <= kSharedPixels;
    // Takes over a set of tile textures holding the picture (the sprite's own are released).
    auto adopt = [&](const TextureId *tiles) {
        // Whatever set the sprite held, own or shared, is released before the new handles are
        // copied in.
        spriteReleaseTextures(s);
        std::memcpy(s->tex.tile, tiles, sizeof s->tex.tile);
        s->tex.imageWidth = img->width;
        s->tex.imageHeight = img->height;
        s->tex.cols = l.cols;
        s->tex.rows = l.rows;
    };
    // Every successful path ends here: the layout is applied to the sprite and the picture's
    // offsets are copied.
    auto finish = [&]() {
        spriteApplyLayout(s, l, cellCode);
        s->imageOffsetX = img->left;
        s->imageOffsetY = img->top;
        return true;
    };
    SetKey key;
    if (shareable) {
        key = setKeyOf(img, l, mip);
        if (const SharedSet *set = acquireSharedSet(key)) {
            adopt(set->tiles); // after the acquisition: the old set may be this very one
            return finish();
        }
    }
    // A sprite's own textures of the right sizes are rewritten in place; a shared set never.
    bool reuse = s->tex.tile[0] != kNoTexture && !isSharedSet(s->tex.tile) &&
                 s->tex.imageWidth == img->width && s->tex.imageHeight == img->height &&
                 s->tex.cols == l.cols && s->tex.rows == l.rows;
    TextureId made[kMaxTiles] = {};
    const TextureId *target = s->tex.tile;
    if (!reuse) {
        for (int t = 0; t < count; ++t) {
            made[t] = renderCreateTexture(l.textureWidth[t], l.textureHeight[t], mip);
            // When creation fails partway, only the t textures already made are freed.
            if (made[t] == kNoTexture) {
                releaseTextureSet(made, t);
                return false;
            }
        }
        target = made;
    }
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(img->pixels);
    int stride = img->width * 4;
    for (int k = 0; k < l.rows; ++k) {
        for (int i = 0; i < l.cols; ++i) {
            int t = k * l.cols + i;
            // A single tile takes the whole image; otherwise each tile copies its pixel block
            // starting at column i × limitWidth and row k × limitHeight.
            bool ok = count == 1
                          ? writeTexture2(target[t], bytes, stride, 0, img->width, img->height,
                                          l.textureWidth[0], l.textureHeight[0])
                          : writeTexture3(target[t], bytes, stride, i * l.limitWidth,
                                          k * l.limitHeight, l.pixelWidth[t], l.pixelHeight[t],
                                          l.textureWidth[t], l.textureHeight[t]);
            if (!ok) {
                // Newly made textures are freed on a failed write.
                if (!reuse)
                    releaseTextureSet(made, count);
                return false;
            }
            if (mip)
                renderBuildMipmaps(target[t]);
        }
    }
    if (!reuse)
        adopt(made);
    // Registered after adoption, so the set's handles are the ones the sprite now holds.
    if (shareable)
        registerSharedSet(key, s->tex.tile);
    return finish();
}

// Places the rule image at the offset on a transparent area the size of the sprite's picture and
// uploads it with the sprite's current tiling, so each mask tile lines up with its picture tile;
// with offsetX −10, rule column 10 lands on x 0.
bool spriteUploadMask(Sprite *s, const Image *rule, int offsetX, int offsetY)
{
    stageSyncRenderer();
    int w = s->tex.imageWidth, h = s->tex.imageHeight;
    if (w <= 0 || h <= 0 || s->tileCount <= 0)
        return false;
    Image *area = createImage(w, h, 32);
    if (!area) {
        stageReport(stagemsg::kNoImageMemory);
        return false;
    }
    std::memset(area->pixels, 0, static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < rule->height; ++row) {
        int y = offsetY + row;
        if (y < 0 || y >= h)
            continue;
        for (int col = 0; col < rule->width; ++col) {
            int x = offsetX + col;
            if (x >= 0 && x < w)
                area->pixels[static_cast<size_t>(y) * w + x] =
                    rule->pixels[static_cast<size_t>(row) * rule->width + col];
        }
    }
    TextureId made[kMaxTiles] = {};
    bool ok = true;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(area->pixels);
    // Creation and writing stop at the first failure.
    for (int k = 0; k < s->tileRows && ok; ++k) {
        for (int i = 0; i < s->tileCols && ok; ++i) {
            int t = k * s->tileCols + i;
            const SpriteTile &tile = s->tiles[t];
            made[t] = renderCreateTexture(tile.textureWidth, tile.textureHeight, false);
            ok = made[t] != kNoTexture &&
                 (s->tileCount == 1
                      ? writeTexture2(made[t], bytes, w * 4, 0, w, h, tile.textureWidth,
                                      tile.textureHeight)
                      : writeTexture3(made[t], bytes, w * 4, i * s->limitWidth, k * s->limitHeight,
                                      tile.pixelWidth, tile.pixelHeight, tile.textureWidth,
                                      tile.textureHeight));
        }
    }
    freeImage(&area);
    if (!ok) {
        // Entries never created are still zero from the initialiser.
        releaseTextureSet(made, kMaxTiles);
        return false;
    }
    // The old mask is freed only once the new one has been written in full.
    releaseTextureSet(s->tex.mask, kMaxTiles);
    std::memcpy(s->tex.mask, made, sizeof made);
    return true;
}

// Accepts null; shared tiles go through releaseTileSet, and the size fields are zeroed so the next
// upload cannot take the reuse path.
void spriteReleaseTextures(Sprite *s)
{
    if (!s)
        return;
    releaseTileSet(s->tex.tile);
    releaseTextureSet(s->tex.mask, kMaxTiles);
    renderFreeTexture(s->tex.renderTarget);
    s->tex.renderTarget = kNoTexture;
    s->tex.imageWidth = s->tex.imageHeight = 0;
    s->tex.cols = s->tex.rows = 0;
}

void spriteReleaseRetained(Sprite *s)
{
    if (s && s->retained)
        freeImage(&s->retained);
}

bool spriteCompleteStaged(int n, int flags)
{
    SpriteSlot *slot = spriteSlot(n);
    Sprite *staged = spriteStaged(n);
    Sprite *displayed = spriteDisplayed(n);
    // On the first load, the staged instance gets defaults and is copied into a new displayed
    // instance, which is drawn at order 0; if that copy cannot be allocated, the staged pointer is
    // cleared and false is returned.
    if (!displayed) {
        initSpriteDefaults(staged, flags);
        spriteBuildGeometry(staged);
        Sprite *copy = spriteAllocate();
        if (!copy) {
            stageReportSprite(n, stagemsg::kSpSettingMemory);
            spriteSetStaged(n, nullptr);
            return false;
        }
        copySpriteState(copy, staged);
        spriteSetDisplayed(n, copy);
        slot->order = 0;
        drawOrderInsert(0, n);
        slot->pending = PendingNew;
        return true;
    }
    if (slot->pending & PendingDelete) {
        // Re-created in place: the deletion is cancelled and the number starts afresh.
        tracksDropSprite(n);
        initSpriteDefaults(staged, flags);
        spriteBuildGeometry(staged);
        slot->order = 0;
        slot->deleteAtEnd = 0;
        drawOrderInsert(0, n);
        slot->pending = PendingReplaced;
        return true;
    }
    // In every other case the staged instance only takes the new flags before the pending state is
    // checked.
    staged->flags = flags;
    if (slot->pending & 0x10)
        return true;
    if (slot->pending != PendingProps)
        copySpriteProps(staged, displayed);
    spriteBuildGeometry(staged);
    slot->pending = PendingReplaced;
    return true;
}

// Takes ownership of img: it is freed on every failure and becomes the staged instance's retained
// picture on success.
bool spriteLoadDecoded(int n, Image *img, const char *fileName, int flags, int cellCode,
                       bool highRes)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot || !img) {
        freeImage(&img);
        return false;
    }
    // Clipping happens only when both cut sizes are nonzero.
    if (slot->cutWidth != 0 && slot->cutHeight != 0) {
        int x = slot->cutX, y = slot->cutY, w = slot->cutWidth, h = slot->cutHeight;
        // The rectangle is given in authored pixels. With flag bit 1 the picture is at the
        // alternative factor's size; the high-resolution variant is drawn at the render size,
        // larger by the stage scale.
        if (((flags & 2) || highRes) && g_stageEnv.stageScale > 1) {
            // With stage scale 2 and flag value 2 the factor is altScale, so at 1.5 an x of 10
            // becomes 15; an x of −1 is kept for centring.
            float f = (flags & 2) ? g_stageEnv.altScale : g_stageEnv.stageScale;
            x = x == -1 ? -1 : scaled(x, f);
            y = scaled(y, f);
            w = scaled(w, f);
            h = scaled(h, f);
        }
        // As with every clipping, a size of zero or less means the picture's own.
        if (w <= 0)
            w = img->width;
        if (h <= 0)
            h = img->height;
        if (x == -1)
            x = (img->width - w) / 2;
        if (!clippingImage2(&img, x, y, w, h)) {
            freeImage(&img);
            return false;
        }
    }
    if (!applySlotEffects(*slot, &img)) {
        freeImage(&img);
        return false;
    }
    // If this load allocated the staged instance and the upload fails, the number's staged pointer
    // is cleared again.
    bool fresh = spriteStaged(n) == nullptr;
    Sprite *staged = spriteEnsureStaged(n);
    if (!staged || !spriteUploadImage(staged, img, cellCode, flags)) {
        if (fresh && staged)
            spriteSetStaged(n, nullptr);
        freeImage(&img);
        return false;
    }
    // The previous retained picture is freed and the new one kept; the crossfade blends read these
    // retained pictures.
    spriteReleaseRetained(staged);
    staged->retained = img;
    if (!spriteCompleteStaged(n, flags))
        return false;
    // Mode 2 only with flag value 2 and a stage scale above 1; otherwise 1.
    spriteStaged(n)->resolutionMode = (flags & 2) && g_stageEnv.stageScale > 1 ? 2 : 1;
    copyName(slot->fileName, fileName);
    std::memset(slot->kindArea, 0, sizeof slot->kindArea);
    slot->kindArea[0] = static_cast<char>(KindImage);
    return true;
}

bool spriteLoadFile(int n, const char *file, int flags, int cellCode)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return false;
    spritePrepareLoad(n);
    // Fast-forwarding decodes nothing: a newly staged instance gets a 1 × 1 placeholder and
    // kindArea is left all zero.
    if (stageFastForwarding()) {
        bool fresh = spriteStaged(n) == nullptr;
        Sprite *staged = spriteEnsureStaged(n);
        if (!staged)
            return false;
        if (fresh)
            stagePlaceholder(staged, cellCode);
        if (!spriteCompleteStaged(n, flags))
            return false;
        copyName(slot->fileName, file);
        std::memset(slot->kindArea, 0, sizeof slot->kindArea);
        return true;
    }
    bool highRes = false;
    Image *img = loadSpritePicture(file, flags, &highRes);
    if (!img)
        return false;
    return spriteLoadDecoded(n, img, file, flags, cellCode, highRes);
}

// Centres the picture horizontally and aligns it to the bottom of a transparent canvas, clipping
// whatever falls outside; a 300 × 400 picture on 640 × 480 lands at (170, 80), which left and top
// record.
Image *spriteStandCanvas(const Image *img, int canvasWidth, int canvasHeight)
{
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return nullptr;
    Image *canvas = createImage(canvasWidth, canvasHeight, 32);
    if (!canvas)
        return nullptr;
    std::memset(canvas->pixels, 0, static_cast<size_t>(canvasWidth) * canvasHeight * 4);
    int ox = (canvasWidth - img->width) / 2;
    int oy = canvasHeight - img->height;
    for (int row = 0; row < img->height; ++row) {
        int y = oy + row;
        if (y < 0 || y >= canvasHeight)
            continue;
        for (int col = 0; col < img->width; ++col) {
            int x = ox + col;
            if (x >= 0 && x < canvasWidth)
                canvas->pixels[static_cast<size_t>(y) * canvasWidth + x] =
                    img->pixels[static_cast<size_t>(row) * img->width + col];
        }
    }
    canvas->left = ox;
    canvas->top = oy;
    return canvas;
}

bool spriteStandLoadPicture(int n, const char *file, int flags, int canvasWidth, int canvasHeight)
{
    SpriteSlot *slot = spriteSlot(n);
    Sprite *displayed = spriteDisplayed(n);
    // A number already showing a picture must keep its canvas size unless it is being deleted; the
    // report differs while a fade runs.
    if (displayed && displayed->tileCount > 0 && !(slot->pending & PendingDelete) &&
        (displayed->cellWidth != canvasWidth || displayed->cellHeight != canvasHeight)) {
        stageReportSprite(n, slot->crossfade ? stagemsg::kStSizeFading : stagemsg::kStSize);
        return false;
    }
    Image *canvas = nullptr;
    if (!stageFastForwarding()) {
        bool highRes = false;
        Image *img = loadSpritePicture(file, flags, &highRes);
        if (!img)
            return false;
        // The picture is resized by altScale only when the displayed instance was loaded in
        // resolution mode 2.
        if ((flags & 2) && g_stageEnv.stageScale > 1 && displayed &&
            displayed->resolutionMode == 2) {
            double f = g_stageEnv.altScale;
            if (!resizeImage2(&img, f, f, 2, 1, 1)) {
                freeImage(&img);
                return false;
            }
        }
        canvas = spriteStandCanvas(img, canvasWidth, canvasHeight);
        freeImage(&img);
        if (!canvas) {
            stageReport(std::string(file) + " loadImage3" + decimal(canvasWidth) + "," +
                        decimal(canvasHeight) + stagemsg::kNoMemorySpaced);
            return false;
        }
        // The canvas takes the slot's effects like any picture loaded into the number.
        if (!applySlotEffects(*slot, &canvas)) {
            freeImage(&canvas);
            return false;
        }
    }
    if (slot->crossfade)
        spriteFlip(n); // the newest picture goes into the instance not being faded out
    bool fresh = spriteStaged(n) == nullptr;
    Sprite *staged = spriteEnsureStaged(n);
    if (!staged) {
        freeImage(&canvas);
        return false;
    }
    if (canvas) {
        if (!spriteUploadImage(staged, canvas, 0, flags)) {
            if (fresh)
                spriteSetStaged(n, nullptr);
            freeImage(&canvas);
            return false;
        }
        spriteReleaseRetained(staged);
        staged->retained = canvas;
    } else if (fresh) {
        stagePlaceholder(staged, 0);
    }
    if (!spriteCompleteStaged(n, flags))
        return false;
    copyName(slot->fileName, file);
    std::memset(slot->kindArea, 0, sizeof slot->kindArea);
    slot->kindArea[0] = static_cast<char>(KindStand);
    // Both instances record the canvas size as their requested size.
    for (Sprite *s : {spriteStaged(n), spriteDisplayed(n)}) {
        if (s) {
            s->requestedWidth = canvasWidth;
            s->requestedHeight = canvasHeight;
        }
    }
    return true;
}

bool spriteLoadStand(int n, const char *file, int flags, int canvasWidth, int canvasHeight,
                     int fadeMs, int delayMs)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return false;
    if (slot->deleteAtEnd)
        spriteDeleteNow(n);
    Keyframe k{};
    // 256 is the full fade position, the same scale standCrossfadeStep counts positions in.
    k.to = 256;
    k.plays = 1;
    k.duration = fadeMs;
    k.loadFlags = flags;
    k.canvasWidth = canvasWidth;
    k.canvasHeight = canvasHeight;
    // The last byte stays zero from k{}, so the copied name is always terminated.
    std::strncpy(k.fileName, file, sizeof k.fileName - 1);
    // With a delay, only the keyframe is queued, with extra 0; standCrossfadeStep loads the
    // picture once the start time passes.
    if (delayMs != 0 && !stageFastForwarding()) {
        k.start = g_platform.ticks() + static_cast<uint32_t>(delayMs);
        k.extra = 0;
        return trackAppendStand(n, k) != nullptr;
    }
    if (!spriteStandLoadPicture(n, file, flags, canvasWidth, canvasHeight))
        return false;
    if (fadeMs != 0 && !stageFastForwarding()) {
        k.start = g_platform.ticks();
        // extra 1 marks the picture as already loaded, so the step only fades.
        k.extra = 1;
        if (!trackAppendStand(n, k))
            return false;
        slot->crossfade = 1;
        slot->pending = PendingBoth;
        return true;
    }
    if (trackExists(PropS, n) && !trackFirst(PropS, n))
        trackDrop(PropS, n);
    return true;
}

bool spriteMakeGroup(int n, int width, int height, int flags)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return false;
    spritePrepareLoad(n);
    int mode = 1;
    // Flag value 8 scales the size by the stage scale and gives mode 0; flag value 4 with a stage
    // scale above 1 uses altScale and gives mode 2. With stage scale 2 and flag 8, 320 becomes
    // 640.
    if (flags & 8) {
        width = scaled(width, g_stageEnv.stageScale);
        height = scaled(height, g_stageEnv.stageScale);
        mode = 0;
    } else if ((flags & 4) && g_stageEnv.stageScale > 1) {
        width = scaled(width, g_stageEnv.altScale);
        height = scaled(height, g_stageEnv.altScale);
        mode = 2;
    }
    // A size that is zero or negative after scaling creates nothing.
    if (width <= 0 || height <= 0)
        return false;
    stageSyncRenderer();
    int tw = width, th = height;
    // Flag value 1, or a device that needs power-of-two textures, pads the target to powers of
    // two.
    if ((flags & 1) || g_stageEnv.pow2Textures) {
        tw = spriteNextPow2(width);
        th = spriteNextPow2(height);
    }
    TextureId target = renderCreateTarget(tw, th);
    if (target == kNoTexture)
        return false;
    Sprite *staged = spriteEnsureStaged(n);
    if (!staged) {
        renderFreeTexture(target);
        return false;
    }
    spriteReleaseTextures(staged);
    spriteReleaseRetained(staged);
    staged->tex.renderTarget = target;
    // One tile is laid out by hand: the pixel extent is the requested size and the texture extent
    // is the possibly padded target size.
    TileLayout l{};
    l.cellCols = l.cellRows = 1;
    l.cellWidth = width;
    l.cellHeight = height;
    l.limitWidth = tw;
    l.limitHeight = th;
    l.cols = l.rows = 1;
    l.textureWidth[0] = tw;
    l.textureHeight[0] = th;
    l.pixelWidth[0] = width;
    l.pixelHeight[0] = height;
    spriteApplyLayout(staged, l, 0);
    staged->requestedWidth = width;
    staged->requestedHeight = height;
    staged->imageOffsetX = staged->imageOffsetY = 0;
    if (!spriteCompleteStaged(n, flags))
        return false;
    staged = spriteStaged(n);
    staged->resolutionMode = mode;
    // Groups have no file name, which sp_gn then returns as empty.
    slot->fileName[0] = 0;
    std::memset(slot->kindArea, 0, sizeof slot->kindArea);
    slot->kindArea[0] = static_cast<char>(KindGroup);
    return true;
}

// Mixes each byte linearly, from the old picture at position 0 to the new one at 256; with bytes
// 200 and 100 at position 128, 200 + (−100 × 128) / 256 = 150. The pixel count comes from out, so
// all three images must have its size.
void spriteBlendImages(const Image *oldImage, const Image *newImage, int position, Image *out)
{
    size_t count = static_cast<size_t>(out->width) * out->height;
    const uint8_t *a = reinterpret_cast<const uint8_t *>(oldImage->pixels);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(newImage->pixels);
    uint8_t *o = reinterpret_cast<uint8_t *>(out->pixels);
    for (size_t i = 0; i < count * 4; ++i)
        o[i] = static_cast<uint8_t>(a[i] + (b[i] - a[i]) * position / 256);
}

// Advances one stand keyframe and returns true once it is finished, so the caller can drop it;
// false means the keyframe goes on.
bool standCrossfadeStep(int n, Keyframe *k, uint32_t now)
{
    SpriteSlot *slot = spriteSlot(n);
    if (slot->deleteAtEnd || (slot->pending & PendingDelete))
        return false;
    // The signed difference keeps the comparison right when the tick counter wraps.
    if (static_cast<int32_t>(now - k->start) < 0)
        return false; // a delayed switch that has not started yet
    if (k->extra == 0) {
        k->extra = 1;
        if (!spriteStandLoadPicture(n, k->fileName, k->loadFlags, k->canvasWidth, k->canvasHeight))
            return true; // reported; the switch is given up rather than retried every frame
        slot->pending = PendingBoth;
        slot->crossfade = 1;
    }
    int elapsed = static_cast<int32_t>(now - k->start);
    if (elapsed < k->duration) {
        // Position runs from 1 to 255 and is kept odd, so a nonzero crossfade marks a running
        // fade; at 250 of 1000 ms it is 64 | 1 = 65, and an unchanged position skips the redraw.
        int position = static_cast<int>(static_cast<int64_t>(elapsed) * 256 / k->duration) | 1;
        if (position == slot->crossfade)
            return false;
        slot->crossfade = position;
        // Without pixel shaders, the blended picture is uploaded into the displayed instance,
        // whose retained picture stays the unblended old one for the next step.
        if (!g_stageEnv.pixelShaders) {
            Sprite *shown = spriteDisplayed(n);
            Sprite *next = spriteStaged(n);
            Image *blend = nullptr;
            if (shown && next && shown->retained && next->retained &&
                shown->retained->width == next->retained->width &&
                shown->retained->height == next->retained->height)
                blend = createImage(shown->retained->width, shown->retained->height, 32);
            if (!blend) {
                // When no blend is possible, the duration is set to 0 and crossfade is cleared.
                k->duration = 0;
                slot->crossfade = 0;
                return false;
            }
            spriteBlendImages(shown->retained, next->retained, position, blend);
            blend->left = shown->retained->left;
            blend->top = shown->retained->top;
            Image *keep = shown->retained;
            shown->retained = nullptr;
            spriteUploadImage(shown, blend, shown->cellCode, shown->flags);
            shown->retained = keep;
            freeImage(&blend);
        }
        return false;
    }
    // At the end the instances are flipped so the new picture is displayed, and it takes over the
    // old instance's alpha.
    if (slot->crossfade != 0) {
        Sprite *old = spriteDisplayed(n);
        spriteFlip(n);
        slot->pending &= 0xF0F;
        slot->crossfade = 0;
        if (Sprite *shown = spriteDisplayed(n)) {
            shown->transformDirty = 1;
            if (old)
                shown->alpha = old->alpha;
            spriteApplyAlpha(shown);
        }
    }
    return true;
}

// Copies the slot's effect values into the record that imageApplySpriteEffects takes; the negative
// and grey values become booleans and the rest pass through.
SpriteEffects spriteSlotEffects(const SpriteSlot &slot)
{
    const int *e = slot.imageEffects;
    SpriteEffects effects{};
    effects.negative = e[EffectNegative] != 0;
    effects.grey = e[EffectGray] != 0;
    effects.flip = e[EffectRotate];
    effects.brightnessContrast = e[EffectBrightContrast];
    effects.colour = e[EffectColor];
    effects.hsl = e[EffectHsl];
    effects.blur = e[EffectBlur];
    effects.mosaic = e[EffectMosaic];
    return effects;
}
