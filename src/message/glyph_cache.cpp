// The composed-glyph cache.

#include "message/glyph_cache.h"

#include "message/glyph_face.h"
#include "message/glyph_layer.h"
#include "render/render.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Starts from the scaled face pointer. Each remaining field is then folded in by xor followed by a
// multiply. Size is paired with style and colour3 with the color16 flag, so the five mixes cover
// every key field. A final shift-xor brings high bits into the low bits the buckets use.
struct KeyHash {
    size_t operator()(const GlyphCellKey &k) const
    {
        uint64_t h = reinterpret_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
        mix(static_cast<uint64_t>(k.pixelSize) << 8 | static_cast<uint64_t>(k.style));
        mix(k.colour1);
        mix(k.colour2);
        mix(static_cast<uint64_t>(k.colour3) << 1 | k.color16);
        mix(static_cast<uint64_t>(k.code));
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Each GlyphCell sits behind a unique_ptr, so its address does not change when the map rehashes.
// The pointers handed to layers therefore stay put until the cell is erased.
std::unordered_map<GlyphCellKey, std::unique_ptr<GlyphCell>, KeyHash> s_cells;
// Shared use counter: every find hit and every add takes the next value, so a smaller stamp means
// an older use.
uint64_t s_stamp = 0;
GlyphCacheStats s_stats;

// The texture is freed only if it belongs to the renderer's current generation and the renderer is
// up. Otherwise the handle is just forgotten, since an older generation's textures are no longer
// the renderer's.
void freeTexture(GlyphCell &cell)
{
    if (cell.texture != kNoTexture && cell.generation == renderGeneration() && renderReady())
        renderFreeTexture(cell.texture);
    cell.texture = kNoTexture;
}

void evict()
{
    if (s_cells.size() < kGlyphCacheLimit)
        return;
    // Removes the least recently used quarter of the unpinned cells in one pass, so the scan
    // is paid once per many additions.
    std::vector<std::pair<uint64_t, const GlyphCellKey *>> order;
    // Pinned cells (refs > 0) are never candidates. When most cells are pinned, fewer than a
    // quarter (possibly none) go, and the map can stay at or above the limit.
    for (auto &[key, cell] : s_cells)
        if (cell->refs == 0)
            order.emplace_back(cell->stamp, &cell->key);
    size_t drop = std::min(order.size(), static_cast<size_t>(kGlyphCacheLimit / 4));
    // nth_element moves the `drop` smallest stamps to the front without sorting the rest; the
    // pairs compare by stamp first.
    std::nth_element(order.begin(), order.begin() + static_cast<ptrdiff_t>(drop), order.end());
    // The keys are copied out before any erase, because erasing a cell frees the key the pointers
    // in `order` refer to.
    std::vector<GlyphCellKey> keys;
    for (size_t i = 0; i < drop; ++i)
        keys.push_back(*order[i].second);
    for (const GlyphCellKey &k : keys) {
        auto it = s_cells.find(k);
        freeTexture(*it->second);
        s_cells.erase(it);
        ++s_stats.evictions;
    }
}

} // namespace

GlyphCell *glyphCellFind(const GlyphCellKey &key)
{
    auto it = s_cells.find(key);
    if (it == s_cells.end()) {
        ++s_stats.misses;
        return nullptr;
    }
    ++s_stats.hits;
    // A hit refreshes the stamp, so the cell counts as just used when evict picks the oldest.
    it->second->stamp = ++s_stamp;
    return it->second.get();
}

GlyphCell *glyphCellAdd(const GlyphCellKey &key)
{
    // Eviction runs before the insert, so the new cell is never among the candidates.
    evict();
    // If a cell already exists under this key, it is reused with its refs, texture and pixels;
    // cellFor resets the contents itself.
    auto &slot = s_cells[key];
    if (!slot)
        slot = std::make_unique<GlyphCell>();
    slot->key = key;
    slot->stamp = ++s_stamp;
    return slot.get();
}

void glyphCellPin(GlyphCell *cell)
{
    if (cell)
        ++cell->refs;
}

void glyphCellUnpin(GlyphCell *cell)
{
    if (cell && cell->refs > 0)
        --cell->refs;
}

TextureId glyphCellTexture(GlyphCell *cell)
{
    if (!cell || cell->width == 0 || !renderReady())
        return kNoTexture;
    // A stored texture from an older render generation is not reused; a new one is made and
    // uploaded.
    if (cell->texture != kNoTexture && cell->generation == renderGeneration())
        return cell->texture;
    cell->texture = renderCreateTexture(cell->width, cell->height, false);
    // The generation is recorded even when creation or upload fails. The texture is then
    // kNoTexture, so the next call tries again.
    cell->generation = renderGeneration();
    if (cell->texture == kNoTexture)
        return kNoTexture;
    // Rows are width * 4 bytes because each pixel is one 32-bit value.
    if (!writeTexture2(cell->texture, reinterpret_cast<const uint8_t *>(cell->pixels.data()),
                       cell->width * 4, 0, cell->width, cell->height, cell->width, cell->height)) {
        renderFreeTexture(cell->texture);
        cell->texture = kNoTexture;
    }
    return cell->texture;
}

void glyphCellsFlush(bool all)
{
    for (auto it = s_cells.begin(); it != s_cells.end();) {
        // Without `all`, pinned cells stay, textures included.
        if (all || it->second->refs == 0) {
            freeTexture(*it->second);
            it = s_cells.erase(it);
        } else {
            ++it;
        }
    }
}

GlyphCacheStats glyphCacheStats()
{
    GlyphCacheStats s = s_stats;
    // Entry counts are read live at call time; the hit, miss and eviction counters accumulate
    // across calls.
    s.entries = static_cast<uint32_t>(s_cells.size());
    s.coverageEntries = glyphFaceCacheSize();
    return s;
}
