#pragma once
// The sprite table: 1000 numbered sprites, each with a displayed and a staged instance.
//
// Commands write the staged instance and mark what changed in the slot's `pending` bits; a
// commit (`commitSprite`) makes the change visible at once. The renderer draws the displayed
// instance; transitions draw both. Animation tracks, the crossfade and the camera are the
// exception and write both instances every frame.

#include <cstdint>

struct Image;
struct Keyframe;

constexpr int kSpriteCount = 1000;
constexpr int kMaxTiles = 64;

// `pending` bits of a slot.
enum : int {
    PendingProps = 0x1,
    PendingNew = 0x10,
    PendingReplaced = 0x30,
    PendingBoth = 0x40,
    PendingDelete = 0x100,
};

// `kind` of a slot (the first byte of its kind area).
enum SpriteKind : uint8_t {
    KindImage = 0,
    KindStand = 1,
    KindMovie = 2,
    KindGroup = 4,
    KindImageLog = 8,
};

// Animatable properties in tick order; the value is the bit of the slot's `trackBits`.
enum TrackProp : int {
    PropX,
    PropY,
    PropW,
    PropH,
    PropRX,
    PropRY,
    PropRZ,
    PropA,
    PropL,
    PropC,
    PropM,
    PropS,
    kTrackCount
};

// Texture handle of the renderer; 0 is "no texture".
using TextureId = uint32_t;

// One vertex of a tile quad: position in tile units (anchor at the origin, a full texture is 2
// units wide and high, y up), diffuse colour (alpha in the top byte), image and mask coordinates.
struct SpriteVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
    float u2, v2;
};

// Geometry of one tile: its texture size, the image pixels it holds, and its quad in the order
// top-left, bottom-left, top-right, bottom-right.
struct SpriteTile {
    int textureWidth, textureHeight;
    int pixelWidth, pixelHeight;
    SpriteVertex v[4];
};

// Textures an instance owns. Never copied between instances: `imageWidth` × `imageHeight` and
// the tile grid say what the textures were made for, so a same-size image can reuse them.
struct SpriteTextures {
    TextureId tile[kMaxTiles];
    TextureId mask[kMaxTiles];
    TextureId renderTarget; // groups: the render target their children are drawn into
    int imageWidth, imageHeight;
    int cols, rows;
};

// One periodic displacement axis (screen shakes and sprite shakes).
struct ShakeAxis {
    int amplitude; // pixels; 0: not shaking
    int count;     // periods still to play; 0 (or negative): endless
    int ease;
    int shape; // 0 bump, other values swing (as given)
    uint32_t start;
    uint32_t period;
    float offset;
    int running; // 0 none, 1 bump, 2 swing
};

struct Sprite {
    SpriteTextures tex;
    int flags;
    int blendMode;
    int colorOp;
    int parent;
    int maskVague;
    int alpha;
    int cell;
    uint32_t color;
    int maskDirection;
    int maskProgress;
    float x, y;
    float scaleX, scaleY;
    float rotX, rotY, rotZ; // rotZ holds the negated script angle
    int anchorX, anchorY;
    int cellWidth, cellHeight;
    int tileCols, tileRows, tileCount;
    int textureWidth, textureHeight;
    int imageOffsetX, imageOffsetY;
    int requestedWidth, requestedHeight;
    int cellCode;
    int resolutionMode;
    int limitWidth, limitHeight; // tile limits the geometry was laid out with
    SpriteTile tiles[kMaxTiles];
    Image *retained;    // decoded pixels the textures came from (owned)
    float matrix[4][4]; // the transform drawn with, valid while transformDirty is clear
    int transformDirty;
};

struct SpriteSlot {
    int current; // index (0/1) of the displayed instance in the low 30 bits
    int pending;
    char fileName[128];
    char maskFileName[128];
    char kindArea[40]; // kindArea[0] is `kind`; text sprites keep their font face here
    int fontSize, fontStyle, fontColor[3];
    int maskOffsetX, maskOffsetY;
    int order;
    int cutX, cutY, cutWidth, cutHeight;
    int deleteAtEnd; // bit 1: an animation will delete the sprite at its end
    int crossfade;   // non-zero (odd, 1/256 steps) while an sp_st crossfade runs
    int trackBits;
    Keyframe *trackCurrent[kTrackCount];
    ShakeAxis shakeX, shakeY;
    int imageEffects[8]; // survive deletion
};

// ImageEffects indices, in the order they are applied.
enum : int {
    EffectNegative,
    EffectGray,
    EffectRotate,
    EffectBrightContrast,
    EffectColor,
    EffectHsl,
    EffectBlur,
    EffectMosaic,
};

void spriteInit();
void spriteShutdown();

// nullptr outside 0..999.
SpriteSlot *spriteSlot(int n);
Sprite *spriteDisplayed(int n);
Sprite *spriteStaged(int n);
// The instance queries inspect: the staged one while the sprite is new, else the displayed one.
Sprite *spriteInspected(int n);
inline uint8_t spriteKind(const SpriteSlot &s) { return static_cast<uint8_t>(s.kindArea[0]); }

// Allocates (zero-filled) and frees instances; allocation failure reports "Sprite Create".
Sprite *spriteAllocate();
// Releases textures, render target and retained pixels of an instance, and frees it.
void spriteFree(Sprite *s);
// Releases the textures (and render target) of an instance; the geometry stays.
void spriteReleaseTextures(Sprite *s);
void spriteReleaseRetained(Sprite *s);
// Makes `s` the staged instance of n, freeing any previous staged instance.
void spriteSetStaged(int n, Sprite *s);
void spriteSetDisplayed(int n, Sprite *s);

// Default properties (stage centre, opaque, normal blending, anchor at the centre); the image
// layout (tiles, cells) is left as it is, since it belongs to the picture.
void initSpriteDefaults(Sprite *s, int flags);
// Copies the properties a replaced picture inherits (flags excluded): parent, alpha, blend,
// cell, colour operation and colour, anchor, position, scales, rotations, mask settings.
void copySpriteProps(Sprite *dst, const Sprite *src);
// Copies every drawable property (never texture handles) and marks the target dirty.
void copySpriteState(Sprite *dst, const Sprite *src);
// Rewrites the diffuse colour of every vertex from `alpha`.
void spriteApplyAlpha(Sprite *s);

// Commits one sprite / every sprite in every draw list.
void commitSprite(int n);
void commitAllSprites();
// Deletes n completely at once (as a commit with PendingDelete).
void spriteDeleteNow(int n);
// Exchanges displayed and staged instance.
void spriteFlip(int n);
// Marks the sprite for deletion at the next commit (used by tracks and movies).
void spriteMarkDelete(int n);

// Draw order. drawKey = order * 1024 + number (order 0: the number). Lists iterate from the
// largest key to the smallest, so larger keys are further back.
struct DrawEntry {
    int64_t key;
    int number;
};
int64_t spriteDrawKey(int order, int n);
// Inserts n under its current key into parent's list (removing it from any list first).
void drawOrderInsert(int parent, int n);
// Removes n from the list it is in; false when it is in none.
bool drawOrderRemove(int n);
// The list of a parent, largest key first; count 0 when it has none.
const DrawEntry *drawOrderEntries(int parent, int *count);
// The parent whose list holds n, or -1.
int drawOrderParentOf(int n);
