#pragma once
// Texture tiling and tile geometry of sprites: pure arithmetic on the Sprite record, no device.

#include "stage/sprite.h"

struct StageEnv;

// How an image of W × H pixels is split into textures.
struct TileLayout {
    int cellCols, cellRows;
    int cellWidth, cellHeight;
    int limitWidth, limitHeight; // pixels per full tile
    int cols, rows;              // tile grid
    int textureWidth[kMaxTiles]; // per tile (row-major: index = row * cols + col)
    int textureHeight[kMaxTiles];
    int pixelWidth[kMaxTiles];
    int pixelHeight[kMaxTiles];
};

// Computes the tiling of a W × H image with cell layout cellCode under the texture limits of
// env. False when more than 64 tiles would be needed (cols and rows are still filled in, for
// the "Sprite Size Over" message).
bool spriteComputeLayout(int width, int height, int cellCode, const StageEnv &env, TileLayout *out);

// Copies the layout's sizes into an instance (tile sizes, cell sizes, counts, texture size of
// the first tile) and lays out the geometry.
void spriteApplyLayout(Sprite *s, const TileLayout &layout, int cellCode);

// Lays out every tile quad from the sizes, anchor and cell of the instance (positions in tile
// units, anchor at the origin) and rewrites the vertex colours; sets transformDirty.
void spriteBuildGeometry(Sprite *s);

// Shows cell i of an image split into cells (cells run down each column first); nothing for an
// instance without cells or for an index outside the grid.
void spriteSetCell(Sprite *s, int cell);

// Smallest power of two >= v (v >= 1).
int spriteNextPow2(int v);
