#pragma once
// Placement of small textures on shared atlas pages (internal to src/render/). Sprites drawn
// from one page share a texture unit, so a stage of many small sprites becomes one draw call
// with one texture bind. This file only decides where a rectangle goes; gl_backend.cpp owns
// the GL textures of the pages and copies texels when a page grows.
//
// A page is a square of `size` texels filled in shelves: rows of rectangles of similar height,
// left to right, shelves top to bottom. Released rectangles are kept and handed out again to
// requests they fit without much waste; a page whose rectangles are all released starts empty.

#include <vector>

struct AtlasShelf {
    int y = 0, height = 0;
    int x = 0; // first free column
};

struct AtlasRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct AtlasPageLayout {
    int size = 0;     // width = height in texels
    int shelfTop = 0; // first row below the last shelf
    int live = 0;     // rectangles handed out and not released
    std::vector<AtlasShelf> shelves;
    std::vector<AtlasRect> released;
};

// Textures whose sides are both at most this go onto pages.
constexpr int kAtlasMaxSide = 512;
// Size of a new page; pages double up to the device limit when they fill.
constexpr int kAtlasFirstSize = 512;

void atlasPageInit(AtlasPageLayout &page, int size);
// Finds room for w x h texels at (x, y). False when the page, at its present size, has none.
bool atlasPlace(AtlasPageLayout &page, int w, int h, int &x, int &y);
// Gives a rectangle back (as placed). A page left without rectangles starts empty.
void atlasRelease(AtlasPageLayout &page, int x, int y, int w, int h);
// Doubles the page when that stays within maxSize: every placed rectangle keeps its texel
// position (the caller copies the old texels to the top-left of the new texture).
bool atlasGrow(AtlasPageLayout &page, int maxSize);
