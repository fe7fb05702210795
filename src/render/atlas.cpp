// Shelf packing of atlas pages.

#include "render/atlas.h"

#include <cstddef>

namespace {

// Shelf heights are rounded up so that pictures of nearly the same height share a shelf.
int shelfHeight(int h) { return (h + 7) & ~7; }

} // namespace

void atlasPageInit(AtlasPageLayout &page, int size)
{
    page = AtlasPageLayout{};
    page.size = size;
}

bool atlasPlace(AtlasPageLayout &page, int w, int h, int &x, int &y)
{
    if (w <= 0 || h <= 0 || w > page.size || h > page.size)
        return false;
    // A released rectangle that fits with at most half its area wasted.
    for (std::size_t i = 0; i < page.released.size(); ++i) {
        const AtlasRect &r = page.released[i];
        if (r.w >= w && r.h >= h && r.w * r.h <= 2 * w * h) {
            x = r.x;
            y = r.y;
            page.released[i] = page.released.back();
            page.released.pop_back();
            ++page.live;
            return true;
        }
    }
    // The lowest shelf tall enough (but not much taller) with room left.
    AtlasShelf *best = nullptr;
    for (AtlasShelf &s : page.shelves)
        if (s.height >= h && s.height <= shelfHeight(h) * 3 / 2 + 8 && page.size - s.x >= w &&
            (!best || s.height < best->height))
            best = &s;
    if (!best) {
        int sh = shelfHeight(h);
        if (sh > page.size)
            sh = h;
        if (page.size - page.shelfTop < sh)
            return false;
        page.shelves.push_back(AtlasShelf{page.shelfTop, sh, 0});
        page.shelfTop += sh;
        best = &page.shelves.back();
    }
    x = best->x;
    y = best->y;
    best->x += w;
    ++page.live;
    return true;
}

void atlasRelease(AtlasPageLayout &page, int x, int y, int w, int h)
{
    if (page.live > 0)
        --page.live;
    if (page.live == 0) {
        atlasPageInit(page, page.size);
        return;
    }
    page.released.push_back(AtlasRect{x, y, w, h});
}

bool atlasGrow(AtlasPageLayout &page, int maxSize)
{
    if (page.size * 2 > maxSize)
        return false;
    page.size *= 2;
    return true;
}
