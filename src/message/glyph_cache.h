#pragma once
// Composed glyph cells (internal to src/message/): a glyph with its edge and colours, cropped
// to the pixels it covers inside its cell, kept per face, size, style, colours and code.
// Layers pin the cells their slots show; unpinned cells are evicted least recently used first
// once the cache holds kGlyphCacheLimit of them.

#include "render/draw_list.h"

#include <cstdint>
#include <vector>

struct GlyphFace;

struct GlyphCellKey {
    const GlyphFace *face = nullptr;
    int pixelSize = 0;
    int style = 0;
    uint32_t colour1 = 0, colour2 = 0, colour3 = 0;
    bool color16 = false;
    int code = 0;
    bool operator==(const GlyphCellKey &) const = default;
};

struct GlyphCell {
    GlyphCellKey key;
    int refs = 0;                 // slots showing it
    int x = 0, y = 0;             // top-left of the covered pixels inside the cell
    int width = 0, height = 0;    // 0: the glyph covers nothing
    std::vector<uint32_t> pixels; // width * height, 0xAARRGGBB (straight alpha)
    TextureId texture = kNoTexture;
    uint32_t generation = 0; // renderGeneration when the texture was made
    uint64_t stamp = 0;      // last use
};

// The cell for a key, or null when it is not cached. Counts a hit or a miss.
GlyphCell *glyphCellFind(const GlyphCellKey &key);
// Adds a cell (the caller fills it); evicts unpinned cells beyond the limit first.
GlyphCell *glyphCellAdd(const GlyphCellKey &key);
void glyphCellPin(GlyphCell *cell);
void glyphCellUnpin(GlyphCell *cell);
// The cell's texture, made (on an atlas page) and uploaded on first use; kNoTexture for an
// empty cell or without a renderer.
TextureId glyphCellTexture(GlyphCell *cell);
// Drops every cell (pinned ones only when `all`), releasing their textures.
void glyphCellsFlush(bool all);
