#pragma once
// GLSL 330 sources of the renderer's programs (internal to src/render/).

// Sprites and every other textured quad of a DrawList: texture with optional crossfade partner
// and rule-image mask, vertex alpha, colour operation and the colour preparation that the blend
// modes need. Textures are chosen per vertex among eight units, so quads with different
// textures share one draw call.
// The fragment program is "#version 330 core", the variant's defines, the common part and the
// main. Variants are compiled per batch need, because a software rasteriser executes every
// branch of a shader whatever the data: UNITS (texture units read: 1, 2, 4 or 8), FULL
// (crossfade partners and masks), COLOROP (colour operations), PREP (0 none, 1 premultiply,
// 2 towards white: the blend mode's colour preparation).
extern const char *const kSpriteVertexShader;
extern const char *const kSpriteFragmentCommon;
extern const char *const kSpriteFragmentMain;
// The plain variant, for batches of one texture whose quads need no clamp rectangle, no colour
// operation and no colour preparation (most sprites): it reads the same vertices.
extern const char *const kPlainVertexShader;
extern const char *const kPlainFragmentShader;

// Presentation of the stage into the window, with the output filters' kernels, and the tiled
// wallpaper behind it.
extern const char *const kPresentVertexShader;
extern const char *const kPresentFragmentShader;

// Number of texture units one sprite batch may use.
constexpr int kBatchTextureUnits = 8;
// Sentinel slot: "no texture" for the crossfade partner and the mask.
constexpr int kNoSlot = 255;

// Present shader modes.
enum PresentMode : int {
    kPresentPoint = 0,
    kPresentLinear = 1,
    kPresentSharp = 2,
    kPresentLanczos1 = 3,
    kPresentBiQuad = 4,
    kPresentBiCubic = 5,
    kPresentLanczos2 = 6,
    kPresentWallpaper = 7,
};

// Colour preparations of the blend modes (applied after the colour operation).
enum BlendPrep : int { kPrepNone = 0, kPrepPremultiply = 1, kPrepTowardsWhite = 2 };
