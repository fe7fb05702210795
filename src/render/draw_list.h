#pragma once
// Plain records through which the stage, the message window and the transitions tell the
// renderer what to draw, and the texture functions they use to fill those records. Nothing here
// names a graphics API: render/gl_backend.cpp alone turns these records into GL calls.
//
// Conventions used throughout:
// - Pixels handed to the renderer are 32-bit B,G,R,A bytes (the Image layout), rows top to
//   bottom, `strideBytes` apart. Textures and render targets keep row 0 at the top.
// - A DrawItem places its tiles with a 4x4 matrix in row-vector form, as the sprite transform is
//   written: clip = (x, y, 0, 1) x m, i.e. clip[j] = x*m[0][j] + y*m[1][j] + m[3][j] (row 2
//   is unused because local z is 0). Clip space is x right, y UP, depth 0..1, divided by w;
//   clip (-1, +1) is the top-left corner of the target. Nothing is clipped by depth.
// - One texel covers one target pixel when a quad of 2 units spans a texture of the target's
//   size at scale 1: the renderer maps pixel centres exactly, with no half-pixel shift.
//
// Thread rules: everything here is for the interpreter thread, except writeTexture2 and
// writeTexture3, which movie workers may call from their own threads (the upload is queued and
// performed before the next frame is drawn).

#include <cstdint>
#include <vector>

// A texture or render-target texture. 0 is "none". Handles are never reused while the process
// runs, so a stale handle is detected (and ignored with a report) instead of drawing the wrong
// picture.
using TextureId = uint32_t;
constexpr TextureId kNoTexture = 0;

// The fixed targets of the renderer, usable wherever a TextureId names a target or a texture.
// kTargetStage is the stage picture (never cleared by the renderer); kTargetSecond is the second
// picture transitions and motion blur need; kTargetScratch is a third stage-sized picture for
// drawers that must read one picture while writing another (mosaic). All three are W x H.
constexpr TextureId kTargetStage = 0xFFFFFFF1u;
constexpr TextureId kTargetSecond = 0xFFFFFFF2u;
constexpr TextureId kTargetScratch = 0xFFFFFFF3u;

// Sampling of a draw item's texture.
enum class DrawFilter : uint8_t { Linear = 0, Point = 1 };

// One textured rectangle of a sprite (one tile), in the item's local units. For a sprite these
// are tile units (a full texture is 2 units wide, the anchor is the origin, y grows upwards);
// for a pixel quad (renderPixelMatrix) they are target pixels with y growing downwards.
struct DrawTile {
    TextureId texture = kNoTexture;  // colour source (the displayed instance's tile)
    TextureId texture2 = kNoTexture; // crossfade partner (the staged instance's tile), if any
    TextureId mask = kNoTexture;     // rule image tile (blue channel = rule value), if any
    float left = 0, top = 0, right = 0, bottom = 0; // corners in local units
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;           // texture (and texture2) coords, v0 = top edge
    float mu0 = 0, mv0 = 0, mu1 = 1, mv1 = 1;       // mask texture coords
};

// One sprite (or one full-stage quad of a transition): how its tiles are placed and mixed.
struct DrawItem {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    uint32_t firstTile = 0; // index into DrawList::tiles
    uint32_t tileCount = 0;
    uint8_t alpha = 255;   // vertex alpha: multiplies the texture alpha
    uint8_t blendMode = 1; // 0 opaque, 1 alpha, 2 add, 3 subtract, 4 multiply, 5 screen,
                           // 6 lighten, 7 darken, 8 exclusion; others are drawn as 1
    uint8_t colorOp = 0;   // texture-stage operation code applied with `color` (0 none, 4
                           // multiply, 5 x2, 6 x4, 7 add, 8 signed add, 9 signed add x2,
                           // 10 subtract, 11 smooth add, 12-16 and 18-21, 24 as the usual
                           // texture-stage operations)
    uint32_t color = 0;    // ARGB operand of colorOp
    DrawFilter filter = DrawFilter::Linear;
    // Rule-image mask (tiles with a mask): with m the rule value 0-255,
    // a = clamp(255 * (maskThreshold - m) / maskVague, 0, 255) in integers (truncating), and
    // 255 - a when maskDirection is 0; maskVague 0 gives a = 255 everywhere. The item's alpha is
    // multiplied by a / 255. For sp_mask use renderMaskThreshold(vague, progress).
    uint8_t maskDirection = 1;
    int16_t maskVague = 0;   // 0-511
    float maskThreshold = 0; // t, in rule levels (fractions allowed: a smooth edge)
    // Crossfade (tiles with texture2): the picture is texture mixed towards texture2 by
    // crossfade / 256. 0 draws texture alone.
    uint16_t crossfade = 0;
    // The texture's own alpha is taken as 1: stage pictures (the second and scratch targets)
    // hold whatever alpha their sprites left, which must not weigh a transition's blend.
    bool opaqueSource = false;
};

// Everything drawn into one target, in order (first item at the back).
struct DrawList {
    TextureId target = kTargetStage; // a fixed target or a render-target texture
    bool clear = false;              // clear the target to transparent black first
    std::vector<DrawItem> items;
    std::vector<DrawTile> tiles;

    void reset(TextureId to, bool clearFirst)
    {
        target = to;
        clear = clearFirst;
        items.clear();
        tiles.clear();
    }
    // Appends an item with room for tileCount tiles and returns it; its tiles are
    // tiles[item.firstTile ...]. The reference is valid until the next add.
    DrawItem &add(uint32_t tileCount)
    {
        DrawItem &item = items.emplace_back();
        item.firstTile = static_cast<uint32_t>(tiles.size());
        item.tileCount = tileCount;
        tiles.resize(tiles.size() + tileCount);
        return item;
    }
};

// What the stage gives the renderer for one picture of the stage (drawStage): group lists first
// (each into its group's render target, cleared), then `back` (keys >= 0), then the message
// window layers when `messageLayers` is set, offset by (messageOffsetX, messageOffsetY) stage
// pixels, then `front` (keys < 0). The renderer sets back.target and front.target itself.
// The record is reused from frame to frame; builders reset what they fill.
struct StageFrame {
    std::vector<DrawList> groups;
    uint32_t groupCount = 0; // lists in use: groups[0 .. groupCount)
    DrawList back;
    DrawList front;
    bool messageLayers = false;
    float messageOffsetX = 0, messageOffsetY = 0;

    // A cleared list for the next group target (reuses earlier allocations).
    DrawList &addGroup(TextureId target)
    {
        if (groupCount == groups.size())
            groups.emplace_back();
        DrawList &list = groups[groupCount++];
        list.reset(target, true);
        return list;
    }
};

// Builders the other modules install. Each may be null (nothing of that kind is drawn).
// afterPicture: draw the staged (after) picture of a transition instead of the displayed one.
using StageBuilder = void (*)(StageFrame &frame, bool afterPicture);
// Appends the message window layers, already offset by (offsetX, offsetY), to `out`.
using MessageLayerBuilder = void (*)(DrawList &out, float offsetX, float offsetY);
// The per-frame update (shakes, camera, movies, tracks) run at the start of every frame.
using FrameTick = void (*)();

void renderSetStageBuilder(StageBuilder builder);
void renderSetMessageLayerBuilder(MessageLayerBuilder builder);
void renderSetFrameTick(FrameTick tick);

// ---- sprite geometry helpers (pure functions, no device needed) ----

// Inputs of the sprite transform once offsets, camera and stage scale have been applied:
// the stage (or group) position in pixels, scales, rotations in degrees (rotZ as stored, i.e.
// already negated), the size of the sprite's first tile texture, and the half size of the
// target it is drawn into.
struct SpriteTransform {
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotX = 0, rotY = 0, rotZ = 0;
    int textureWidth = 1, textureHeight = 1;
    float halfWidth = 1, halfHeight = 1; // target width / 2, height / 2
};

// Computes the item matrix of a sprite: tile units -> clip of the target. Cache it while
// transformDirty is clear.
void renderSpriteMatrix(const SpriteTransform &t, float m[4][4]);

// Matrix for quads given in target pixels (x right, y down, origin at the top-left corner of a
// width x height target): a DrawTile with left=0, top=0, right=width, bottom=height covers the
// whole target texel for texel.
void renderPixelMatrix(int width, int height, float m[4][4]);

// The rule threshold t of a sprite mask: (vague + 255) * progress / 512, progress 0-512.
int32_t renderMaskThreshold(int vague, int progress);

// ---- device facts (valid after the renderer is initialised) ----

struct RenderCaps {
    int maxTextureWidth = 0; // the device's own limits
    int maxTextureHeight = 0;
    int textureLimit = 0; // effective tile limit L for sprite textures (TextureMax rule)
    bool pow2 = false;    // textures must have power-of-two sizes
    bool square = false;  // textures must be square
    bool mipmap = false;  // mipmapped sprite textures allowed
    bool shaders = true;  // pixel shader path in use
    bool color16 = false; // 16-bit colour mode: textures keep 4 bits per channel
};
const RenderCaps &renderCaps();

// ---- textures ----

// Creates a sprite texture of width x height (transparent black), with a full mip chain when
// `mipmaps` is set and mipmapping is enabled. Returns kNoTexture after reporting
// "CreateTexture " + the reason.
TextureId renderCreateTexture(int width, int height, bool mipmaps);
// Creates a render-target texture (group sprites) cleared to transparent black. Returns
// kNoTexture after reporting "CreateTexture RenderTarget " + the reason.
TextureId renderCreateTarget(int width, int height);
// Releases a texture or render target; kNoTexture and fixed targets are ignored.
void renderFreeTexture(TextureId texture);
// Size of a texture or target (0, 0 for an unknown handle).
void renderTextureSize(TextureId texture, int &width, int &height);
// Rebuilds levels 1.. of a mipmapped texture from level 0.
void renderBuildMipmaps(TextureId texture);

// Both upload functions have C linkage: plug-ins call them by name (with the textures the
// plug-in device record hands out).
extern "C" {
// Uploads a whole image (width x height B,G,R,A pixels, rows strideBytes apart) into `level`
// of a textureWidth x textureHeight texture: the image at the top-left, the rest of each row
// and the rows below it transparent black. For level n, width and height are the image size
// already shifted right by n. Reports "writeTexture2 ..." and returns false on failure.
bool writeTexture2(TextureId texture, const uint8_t *pixels, int strideBytes, int level, int width,
                   int height, int textureWidth, int textureHeight);
// Uploads the width x height rectangle at (srcX, srcY) of an image (pixels points at the
// image's first row) into level 0 of a textureWidth x textureHeight tile texture, padded with
// transparent black like writeTexture2. Reports "writeTexture3 ..." and returns false on
// failure.
bool writeTexture3(TextureId texture, const uint8_t *pixels, int strideBytes, int srcX, int srcY,
                   int width, int height, int textureWidth, int textureHeight);
}

// ---- drawing ----

// Draws one list into its target now (clearing it first when asked). Used by transition
// drawers and tests; frames use renderFrame. Returns false when the target is unknown or no
// device exists.
bool renderSubmit(const DrawList &list);
// Composes the stage picture into `target` (drawStage): asks the stage builder for the groups
// and lists of the displayed (or, with afterPicture, the staged) state and draws them.
bool renderDrawStage(TextureId target, bool afterPicture);

// Per-frame counters of the last frame, for benchmarks and tests.
struct RenderStats {
    uint32_t drawCalls = 0;
    uint32_t textureBinds = 0;
    uint32_t quads = 0;
};
const RenderStats &renderLastStats();
void renderResetStats();
