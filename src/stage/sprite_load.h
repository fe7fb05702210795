#pragma once
// Turning images into sprites: texture tiling and upload, completing the staged instance, the
// image loader of sp / sp_cut / sp_reload, stand pictures (sp_st) and groups (spg).

#include "stage/sprite.h"

struct Image;

// Step 1 of every load: a sprite on its way out is deleted completely; otherwise a movie bound
// to the number is stopped and unbound, and a running stand-picture crossfade is finished.
void spritePrepareLoad(int n);

// Uploads img into the textures of s (reusing them when they were made for an image of the
// same size and tiling), lays out the tiles for cellCode and records the image offset. On
// failure ("Sprite Size Over", texture creation) s keeps its previous textures and false is
// returned. Does not take ownership of img. share false keeps the textures the sprite's own
// (a movie rewrites them with every frame), never taken from or offered to other sprites.
bool spriteUploadImage(Sprite *s, const Image *img, int cellCode, int flags, bool share = true);

// Builds the rule-image textures of s: the rule placed at (offsetX, offsetY) over the sprite's
// image area, split into the same tiles as the image. False when a texture cannot be made.
bool spriteUploadMask(Sprite *s, const Image *rule, int offsetX, int offsetY);

// Makes sure n has a staged instance (allocating one zero-filled; nullptr after reporting
// "Sprite Create").
Sprite *spriteEnsureStaged(int n);

// Step 6 of loading: completes the staged instance of n after its image changed, according to
// `pending` (new number, re-creation after a pending delete, replacement). False only when the
// copy for a new number cannot be allocated (reported).
bool spriteCompleteStaged(int n, int flags);

// sp / sp_cut / sp_reload: loads file ("name" or "name?base", a differential image) through
// the image cache (not with flag bit 2) into n with flags and cellCode, using the slot's cut
// rectangle and ImageEffects. While fast-forwarding nothing is decoded and a 1 × 1 placeholder
// is staged. False when the image could not be loaded (the loader has reported; the slot is
// unchanged).
bool spriteLoadFile(int n, const char *file, int flags, int cellCode);

// Loads img (taking ownership) into n as sp would after decoding: cut rectangle, effects,
// upload, completion. fileName is recorded; kind becomes 0. highRes: img is the
// high-resolution variant, so the cut rectangle is scaled like that of a stage-resolution
// picture.
bool spriteLoadDecoded(int n, Image *img, const char *fileName, int flags, int cellCode,
                       bool highRes = false);

// sp_st: stand picture on a canvas, with optional crossfade and delay.
bool spriteLoadStand(int n, const char *file, int flags, int canvasWidth, int canvasHeight,
                     int fadeMs, int delayMs);
// The load of a stand picture onto the staged instance (shared by sp_st and the S track).
// Reports size mismatches; false when nothing changed.
bool spriteStandLoadPicture(int n, const char *file, int flags, int canvasWidth, int canvasHeight);

// spg: makes n a group with a render target of width × height (flags as spg takes them).
bool spriteMakeGroup(int n, int width, int height, int flags);

// Places img centred horizontally and bottom-aligned on a transparent canvas of w × h; null
// when the canvas cannot be allocated.
Image *spriteStandCanvas(const Image *img, int canvasWidth, int canvasHeight);

// Blends two images of the same size into out: old + (new - old) * position / 256 per channel.
void spriteBlendImages(const Image *oldImage, const Image *newImage, int position, Image *out);

struct SpriteEffects;
// The load-time effects a slot records, in the form the image operations take.
SpriteEffects spriteSlotEffects(const SpriteSlot &slot);
