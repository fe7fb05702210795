// Glyph layers: layout, rasterising with edges and gradient, the four layers, drawing.

#include "message/glyph_layer.h"

#include "base/codepage.h"
#include "base/report.h"
#include "message/glyph_cache.h"
#include "message/glyph_face.h"
#include "platform/font_lookup.h"
#include "render/render.h"
#include "stage/stage_env.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The four layers glyphLayer hands out, chosen by the id masked with & 3.
CString s_layers[4];
bool s_layersCreated = false;

// over[d][a]: alpha of coverage a laid over alpha d; ratio[a][A]: share of the new colour in a
// pixel of combined alpha A (M = 255).
uint8_t s_over[256][256];
uint8_t s_ratio[256][256];
bool s_tablesBuilt = false;

// Built once and reused. Create, rasteriser and glyphInit each call this, so whichever runs first
// builds the tables.
void buildTables()
{
    if (s_tablesBuilt)
        return;
    for (int d = 0; d < 256; ++d)
        for (int a = 0; a < 256; ++a)
            s_over[d][a] = static_cast<uint8_t>(a == 0 ? d : a + d * (255 - a) / 255);
    for (int a = 0; a < 256; ++a)
        for (int A = 0; A < 256; ++A)
            s_ratio[a][A] = static_cast<uint8_t>(A == 0 ? a : std::min(255, 255 * a / A));
    s_tablesBuilt = true;
}

struct Offset {
    int8_t dx, dy;
};
// Edge pixels set around each glyph pixel, by edge mode, for the anti-aliased rasteriser.
constexpr Offset kEdge1[] = {{2, 1}, {1, 2}, {2, 2}};
// Mode 1 sets three pixels down-right of the glyph pixel, like a shadow. Mode 2 sets all eight
// neighbours. Mode 3 rings the 2x2 block at the pixel, except its upper-right and lower-left
// corners.
constexpr Offset kEdge2[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr Offset kEdge3[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {2, 0},
                             {-1, 1},  {2, 1},  {0, 2},  {1, 2},  {2, 2}};

int cellSizeFor(int pixelSize, int bold)
{
    // The smallest power of two at least pixelSize + bold + 4. Size 24 without bold needs 28 and
    // gets 32; size 12 needs 16 and gets 16.
    int need = pixelSize + bold + 4, cell = 1;
    while (cell < need)
        cell <<= 1;
    return cell;
}

uint32_t quantise16(uint32_t argb)
{
    // 4 bits per channel, widened back so that 0xF becomes 0xFF.
    uint32_t out = 0;
    // For example, 0x8C3A7F12 becomes 0x88337711.
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((argb >> shift) & 0xF0) | ((argb >> (shift + 4)) & 0x0F)) << shift;
    return out;
}

// Pause-point characters "、" and "。".
bool isPauseCode(int code) { return code == 0x8141 || code == 0x8142; }

} // namespace

uint32_t glyphCodePoint(int code)
{
    if (code < 256) {
        // ASCII up to 0x7E passes through, and 0xA1-0xDF map in order from U+FF61, so 0xB1 gives
        // U+FF71. Any other single byte gives 0.
        if (code >= 0 && code <= 0x7E)
            return static_cast<uint32_t>(code);
        if (code >= 0xA1 && code <= 0xDF)
            return static_cast<uint32_t>(0xFF61 + code - 0xA1);
        return 0;
    }
    // These codes are mapped here rather than by the table.
    switch (code) {
    case 0x81CA:
        return 0x00AC;
    case 0xFAA0:
        return 0x5FB7;
    case 0xFAA1:
        return 0x5FDE;
    default:
        break;
    }
    // Mapped in order through kSuits: 0x83B9 gives its third entry.
    if (code >= 0x83B7 && code <= 0x83BE) {
        static constexpr uint32_t kSuits[] = {0x2664, 0x2660, 0x2662, 0x2666,
                                              0x2661, 0x2665, 0x2667, 0x2663};
        return kSuits[code - 0x83B7];
    }
    // This range gives 0 without consulting the table.
    if (code >= 0xF040 && code <= 0xF9FC)
        return 0;
    return cp932ToUnicode(static_cast<uint16_t>(code));
}

// ---- CString ----

bool CString::Create(const char *faceSjis, int size, int styleBits, int slots, bool sixteenBit)
{
    // Saved because Release resets the whole object, addedFonts included.
    char added[kAddedFontSlots][256];
    std::memcpy(added, addedFonts, sizeof added); // registrations outlive a re-creation
    // Release unpins every cell the old slots held before the reset.
    Release();
    std::memcpy(addedFonts, added, sizeof added);
    buildTables();
    std::strncpy(faceName, faceSjis ? faceSjis : "", sizeof faceName - 1);
    style = styleBits & 31;
    pixelSize = std::max(1, size);
    cellSize = cellSizeFor(pixelSize, style & kStyleBold);
    color16 = sixteenBit;
    // Called after pixelSize is set, because the gradient rows depend on it.
    SetColor(0xFFFFFF, 0xFFFFFF, 0x000000);
    face = glyphFaceOpen(faceName);
    baseline = glyphFaceBaseline(face, pixelSize);
    // Negative slot counts become 0. The string-font layers are created with 0 slots and only
    // render into images.
    capacity = std::max(0, slots);
    pX.assign(static_cast<size_t>(capacity), 0);
    pY.assign(static_cast<size_t>(capacity), 0);
    pCode.assign(static_cast<size_t>(capacity), 0);
    pTime.assign(static_cast<size_t>(capacity), 0);
    // Each slot owns four consecutive vertices in pVertexB. pVertex points at them, so placeQuad
    // and SetDiffuse reach a slot's quad directly.
    pVertexB.assign(static_cast<size_t>(capacity) * 4, GlyphVertex{});
    pVertex.assign(static_cast<size_t>(capacity), nullptr);
    g_pTexture.assign(static_cast<size_t>(capacity), nullptr);
    for (int i = 0; i < capacity; ++i) {
        GlyphVertex *v = &pVertexB[static_cast<size_t>(i) * 4];
        pVertex[static_cast<size_t>(i)] = v;
        // Texture corners: vertex 0 is (0,0) top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
        v[1].u = 1;
        v[2].v = 1;
        v[3].u = v[3].v = 1;
    }
    count = revealedCount = revealBase = fadeIndex = 0;
    created = true;
    return true;
}

void CString::SetFont(const char *faceSjis, int size, int styleBits)
{
    // Does nothing before Create.
    if (!created)
        return;
    int oldBold = style & kStyleBold;
    style = styleBits & 31;
    // The face is reopened only when the name differs from the current one.
    if (faceSjis && std::strncmp(faceSjis, faceName, sizeof faceName - 1) != 0) {
        std::strncpy(faceName, faceSjis, sizeof faceName - 1);
        faceName[sizeof faceName - 1] = 0;
        face = glyphFaceOpen(faceName);
    }
    size = std::max(1, size);
    // A new size or bold change makes every held cell wrong for its slot, so all slots are
    // unpinned and emptied. A face, style or colour change alone keeps the old cells until
    // ReSetChar refills them.
    if (size != pixelSize || (style & kStyleBold) != oldBold) {
        for (GlyphCell *&cell : g_pTexture) {
            glyphCellUnpin(cell);
            cell = nullptr;
        }
        pixelSize = size;
        cellSize = cellSizeFor(pixelSize, style & kStyleBold);
    }
    // Re-applied so the gradient follows the new pixel size.
    SetColor(colour1, colour2, colour3);
    baseline = glyphFaceBaseline(face, pixelSize);
}

void CString::SetColor(uint32_t c1, uint32_t c2, uint32_t c3)
{
    colour1 = c1 & 0xFFFFFF;
    colour2 = c2 & 0xFFFFFF;
    colour3 = c3 & 0xFFFFFF;
    // Rows up to the pixel size (at most 256) go linearly from colour1 at the top toward colour2,
    // channel by channel; later rows are plain colour2. For a channel from 255 to 0 over 16 rows,
    // row 8 gets 255 - 2040/16 = 128.
    int rows = std::min(pixelSize, 256);
    for (int r = 0; r < 256; ++r) {
        uint32_t out = colour2;
        if (r < rows) {
            out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int a = static_cast<int>((colour1 >> shift) & 255);
                int b = static_cast<int>((colour2 >> shift) & 255);
                out |= static_cast<uint32_t>(a - r * (a - b) / pixelSize) << shift;
            }
        }
        gradient[r] = out;
    }
}

namespace {

// Composes a rendered glyph with its edge at pen box (x, y) of a B,G,R,A buffer. Checked: some
// pixel of the glyph or its edge may fall outside the buffer; unchecked callers made sure
// none does.
template <bool Checked>
void compose(const CString &s, const GlyphBitmap &bm, bool aa, uint8_t *target, int pitch,
             int width, int height, int x, int y)
{
    // b is the style's bold bit value, and e is 1 with kStyleEdge2. Both push the glyph right and
    // down inside its pen box.
    int b = s.style & kStyleBold;
    int e = (s.style & kStyleEdge2) ? 1 : 0;
    int x0 = x + b + bm.left + e;
    // The bitmap's bearings place it relative to the pen on the baseline, which lies `baseline`
    // below the box top.
    int y0 = y + e + s.baseline + b - bm.top;
    auto inside = [&](int px, int py) {
        // In the unchecked instance `inside` is constantly true.
        return !Checked || (px >= 0 && py >= 0 && px < width && py < height);
    };
    auto at = [&](int px, int py) {
        // pitch is in bytes and each pixel is one 32-bit word.
        return reinterpret_cast<uint32_t *>(target + static_cast<ptrdiff_t>(py) * pitch) + px;
    };
    const uint32_t edge = s.colour3;
    // Style bits 1-2 select the edge mode, and 0 means no edge.
    int mode = (s.style >> 1) & 3;
    if (mode != 0) {
        const Offset *offsets = mode == 1 ? kEdge1 : mode == 2 ? kEdge2 : kEdge3;
        int offsetCount = mode == 1 ? 3 : mode == 2 ? 8 : 10;
        // Monochrome edges fill whole blocks: from (lo, lo) to (hi, hi) inclusive.
        int lo = mode == 1 ? 0 : -1, hi = mode == 2 ? 1 : 2;
        // pitch / 4 turns the byte pitch into pixels, so the unchecked path needs one add per
        // offset.
        ptrdiff_t linear[10]; // the offsets as steps in the buffer
        for (int k = 0; k < offsetCount; ++k)
            linear[k] = offsets[k].dy * static_cast<ptrdiff_t>(pitch / 4) + offsets[k].dx;
        // The edge is laid under the whole glyph first. The glyph pass then paints over it and
        // blends its anti-aliased rim against the edge colour.
        for (int gy = 0; gy < bm.height; ++gy) {
            const uint8_t *row = &bm.coverage[static_cast<size_t>(gy) * bm.width];
            for (int gx = 0; gx < bm.width; ++gx) {
                int a = row[gx];
                if (a == 0)
                    continue;
                int px = x0 + gx, py = y0 + gy;
                if (!aa) {
                    // Monochrome edges fill a square with the opaque edge colour: 0..2 for mode 1,
                    // -1..1 for mode 2 and -1..2 for mode 3.
                    for (int dy = lo; dy <= hi; ++dy)
                        for (int dx = lo; dx <= hi; ++dx)
                            if (inside(px + dx, py + dy))
                                *at(px + dx, py + dy) = edge | 0xFF000000u;
                    continue;
                }
                if constexpr (!Checked) {
                    uint32_t *p = at(px, py);
                    for (int k = 0; k < offsetCount; ++k) {
                        uint32_t &q = p[linear[k]];
                        // The edge colour is written with its alpha raised by the coverage over
                        // what is already there, and full coverage gives 255. Alpha 128 under
                        // coverage 128 becomes 191.
                        q = edge | (a == 255 ? 255u : s_over[q >> 24][a]) << 24;
                    }
                    continue;
                }
                for (int k = 0; k < offsetCount; ++k) {
                    int ex = px + offsets[k].dx, ey = py + offsets[k].dy;
                    if (!inside(ex, ey))
                        continue;
                    uint32_t *p = at(ex, ey);
                    uint32_t alpha = a == 255 ? 255u : s_over[*p >> 24][a];
                    *p = edge | alpha << 24;
                }
            }
        }
    }
    // The gradient applies only when the style asks for it and the two colours differ.
    bool gradientOn = (s.style & kStyleGradient) && s.colour1 != s.colour2;
    for (int gy = 0; gy < bm.height; ++gy) {
        int py = y0 + gy;
        if (Checked && (py < 0 || py >= height))
            continue;
        // The gradient row is the pixel's distance below the pen box top, clamped to the table.
        uint32_t colour = gradientOn ? s.gradient[std::clamp(py - y, 0, 255)] : s.colour1;
        const uint8_t *row = &bm.coverage[static_cast<size_t>(gy) * bm.width];
        uint32_t *line = at(0, py);
        for (int gx = 0; gx < bm.width; ++gx) {
            int a = row[gx];
            int px = x0 + gx;
            if (a == 0 || (Checked && (px < 0 || px >= width)))
                continue;
            uint32_t &p = line[px];
            int d = static_cast<int>(p >> 24);
            // Monochrome or full coverage writes the opaque glyph colour, replacing any edge.
            if (!aa || a == 255) {
                p = colour | 0xFF000000u;
                continue;
            }
            // On a transparent pixel the glyph colour takes the coverage as alpha.
            if (d == 0) {
                p = colour | static_cast<uint32_t>(a) << 24;
                continue;
            }
            // Over a coloured pixel, the new alpha is over[d][a]. The colour is blended from the
            // edge colour toward the glyph colour by share/256, taking the underlying colour to be
            // the edge colour.
            int A = d == 255 ? 255 : s_over[d][a];
            int share = d == 255 ? a : s_ratio[a][A];
            uint32_t out = static_cast<uint32_t>(A) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                int g = static_cast<int>((colour >> shift) & 255);
                int c = static_cast<int>((edge >> shift) & 255);
                // For example, glyph 255, edge 0 and share 128 give 255 * 128 / 256 = 127.
                out |= static_cast<uint32_t>(c + (g - c) * share / 256) << shift;
            }
            p = out;
        }
    }
}

// The rectangle of a glyph's pixels and its edge (offsets -1 to +2 around every glyph pixel)
// for a pen box at (0, 0).
void glyphExtent(const CString &s, const GlyphBitmap &bm, int &left, int &top, int &right,
                 int &bottom)
{
    int b = s.style & kStyleBold;
    int e = (s.style & kStyleEdge2) ? 1 : 0;
    // One pixel of margin before the bitmap and three after cover the edge offsets from -1 to +2.
    // A 10x12 bitmap gives a 13x15 rectangle.
    left = b + bm.left + e - 1;
    top = e + s.baseline + b - bm.top - 1;
    right = left + bm.width + 3;
    bottom = top + bm.height + 3;
}

} // namespace

void CString::rasteriser(uint8_t *target, int pitch, int width, int height, int code, int x, int y,
                         bool mono)
{
    buildTables();
    // `mono` forces monochrome even for an anti-aliased style; renderRuby uses it.
    bool aa = (style & kStyleAntiAlias) && !mono;
    const GlyphBitmap *bm =
        glyphRender(face, pixelSize, (style & kStyleBold) != 0, aa, glyphCodePoint(code));
    // A glyph with no pixels draws nothing.
    if (!bm || bm->width == 0 || bm->height == 0)
        return;
    int left, top, right, bottom;
    glyphExtent(*this, *bm, left, top, right, bottom);
    // The unchecked compose is used only when the whole extent lies inside the buffer.
    if (x + left >= 0 && y + top >= 0 && x + right <= width && y + bottom <= height)
        compose<false>(*this, *bm, aa, target, pitch, width, height, x, y);
    else
        compose<true>(*this, *bm, aa, target, pitch, width, height, x, y);
}

namespace {

// The composed cell of a code for a layer's font: from the cache, or rasterised into it. The
// cell keeps only the rectangle the glyph and its edge can cover, clipped to the cell.
GlyphCell *cellFor(CString &s, int code)
{
    // The key holds everything that changes the composed pixels. Layers with the same face, size,
    // style and colours therefore share cells.
    GlyphCellKey key{s.face,    s.pixelSize, s.style,   s.colour1,
                     s.colour2, s.colour3,   s.color16, code};
    if (GlyphCell *cell = glyphCellFind(key))
        return cell;
    bool aa = (s.style & kStyleAntiAlias) != 0;
    const GlyphBitmap *bm =
        glyphRender(s.face, s.pixelSize, (s.style & kStyleBold) != 0, aa, glyphCodePoint(code));
    // A cell is added even for an empty glyph, so later lookups hit and draw nothing.
    GlyphCell *cell = glyphCellAdd(key);
    cell->pixels.clear();
    // glyphCellAdd may return an existing cell, so its contents are reset here.
    cell->x = cell->y = cell->width = cell->height = 0;
    if (!bm || bm->width == 0 || bm->height == 0)
        return cell;
    int left, top, right, bottom;
    glyphExtent(s, *bm, left, top, right, bottom);
    // Clipping to 0..cellSize keeps the stored rectangle inside the square quad placeQuad sets up.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, s.cellSize);
    bottom = std::min(bottom, s.cellSize);
    if (right <= left || bottom <= top)
        return cell;
    cell->x = left;
    cell->y = top;
    cell->width = right - left;
    cell->height = bottom - top;
    cell->pixels.assign(static_cast<size_t>(cell->width) * cell->height, 0);
    // Rendering the pen box at (-left, -top) puts the rectangle's top-left at the buffer's origin.
    s.rasteriser(reinterpret_cast<uint8_t *>(cell->pixels.data()), cell->width * 4, cell->width,
                 cell->height, code, -left, -top);
    // 16-bit layers have their cells quantised once, here. color16 is part of the key, so these
    // cells never serve 32-bit layers.
    if (s.color16)
        for (uint32_t &p : cell->pixels)
            p = quantise16(p);
    return cell;
}

void placeQuad(CString &s, int i)
{
    float scale = g_stageEnv.stageScale;
    int b = s.style & kStyleBold, e = (s.style & kStyleEdge2) ? 1 : 0;
    GlyphVertex *v = s.pVertex[static_cast<size_t>(i)];
    // The slot position plus layer offset, origin and shift is scaled and rounded to a whole
    // pixel. It is then moved half a pixel up-left, and back by edge plus bold to match the shift
    // compose applies inside the cell. For x 10 at scale 1.5 with nothing else: floor(15.5) - 0.5
    // = 14.5.
    float left = std::floor(scale * (static_cast<float>(s.pX[static_cast<size_t>(i)]) + s.offsetX +
                                     static_cast<float>(s.originX + s.shiftX)) +
                            0.5f) -
                 0.5f - static_cast<float>(e + b);
    float top = std::floor(scale * (static_cast<float>(s.pY[static_cast<size_t>(i)]) + s.offsetY +
                                    static_cast<float>(s.originY + s.shiftY)) +
                           0.5f) -
                0.5f - static_cast<float>(e + b);
    // The quad spans the full cell; Draw narrows it to the rectangle the cell stores.
    float right = left + static_cast<float>(s.cellSize);
    float bottom = top + static_cast<float>(s.cellSize);
    v[0].x = left;
    v[0].y = top;
    v[1].x = right;
    v[1].y = top;
    v[2].x = left;
    v[2].y = bottom;
    v[3].x = right;
    v[3].y = bottom;
}

// Rasterises slot i's code into its glyph (the slot keeps a pinned cache cell).
void fillSlot(CString &s, int i)
{
    GlyphCell *cell = cellFor(s, s.pCode[static_cast<size_t>(i)]);
    GlyphCell *&slot = s.g_pTexture[static_cast<size_t>(i)];
    // The slot already holds its pin on this cell.
    if (slot == cell)
        return;
    // The new cell is pinned and the old one unpinned, so each slot keeps one reference to the
    // cell it shows.
    glyphCellPin(cell);
    glyphCellUnpin(slot);
    slot = cell;
}

// Draws the ruby text starting at text[j] (after "/") over the base from baseColumn to column
// of the row at y; returns the position after its "}" (or the end of the text).
int renderRuby(const CString &base, uint8_t *target, int pitch, int width, int height,
               const unsigned char *text, int j, int baseColumn, int column, int y, int advance,
               CString &ruby)
{
    // Counts the ruby characters up to '}' or the end of text. A lead byte followed by a byte
    // counts as one character.
    int k = j, chars = 0;
    while (text[k] && text[k] != '}') {
        k += sjisIsLead(text[k]) && text[k + 1] ? 2 : 1;
        ++chars;
    }
    // The spare width is split into chars + 1 gaps: one before each character and one after the
    // last.
    int n = chars + 1;
    // Columns are half-advance units. The ruby font is half size, so the ruby width is a quarter
    // advance per byte.
    int x0 = (advance * baseColumn) >> 1;
    int baseWidth = ((advance * column) >> 1) - x0;
    int rubyWidth = (advance * (k - j)) >> 2;
    int half = advance >> 1;
    int gap = 0, x = 0;
    // A ruby exactly half the base width starts a quarter advance in, with half-advance gaps. A
    // wider ruby is centred and overhangs both sides. Otherwise the spare width is spread evenly.
    // With advance 24, a 4-column base (48 px) and a 4-byte ruby (24 px), the first case applies:
    // gap 12, start x0 + 6.
    if (baseWidth == 2 * rubyWidth) {
        gap = half;
        x = x0 + (advance >> 2);
    } else if (baseWidth < rubyWidth) {
        x = x0 - ((rubyWidth - baseWidth) >> 1);
    } else {
        gap = (baseWidth - rubyWidth) / n;
        x = x0 + gap;
    }
    // The ruby row sits half the base pixel size above the base row.
    int rubyY = y - (base.pixelSize >> 1);
    for (int p = j; p < k;) {
        if (sjisIsLead(text[p]) && text[p + 1]) {
            int code = text[p] * 256 + text[p + 1];
            p += 2;
            if (code == 0x8140)
                continue; // skipped without advancing
            // Ruby is always rasterised monochrome.
            ruby.rasteriser(target, pitch, width, height, code, x, rubyY, true);
            x += half + gap;
        } else {
            ruby.rasteriser(target, pitch, width, height, text[p], x, rubyY, true);
            x += (advance >> 2) + gap;
            ++p;
        }
    }
    // Steps past the '}' when there is one, so the caller continues after it.
    return text[k] ? k + 1 : k;
}

} // namespace

bool CString::SetChar(int x, int y, int lead, int trail, int pointWait)
{
    // The code is lead * 256 + trail, each masked to a byte.
    int code = (lead & 255) * 256 + (trail & 255);
    if (!created)
        return false;
    // When full, the character is dropped; the overflow is reported once until Clear.
    if (count >= capacity) {
        if (!overflowReported)
            ReportError("CString::SetChar Over " + std::to_string(capacity));
        overflowReported = true;
        return false;
    }
    // The code is stored before the check, but count does not advance for 0 or 0x8140. The next
    // character then overwrites that slot.
    pCode[static_cast<size_t>(count)] = static_cast<uint16_t>(code);
    if (code == 0 || code == 0x8140)
        return false;
    // Each pause character appends pointWait copies of its one-based position. For example,
    // pointWait 2 at slot 4 appends 5 twice.
    if (isPauseCode(code))
        PausePoint.insert(PausePoint.end(), static_cast<size_t>(std::max(0, pointWait)), count + 1);
    pX[static_cast<size_t>(count)] = x;
    pY[static_cast<size_t>(count)] = y;
    placeQuad(*this, count);
    fillSlot(*this, count);
    ++count;
    return true;
}

void CString::ReSetChar(int pointWait)
{
    // Refills every slot against the current font and colours, for example after SetFont emptied
    // them. PausePoint is appended to here, not cleared.
    for (int i = 0; i < count; ++i) {
        if (isPauseCode(pCode[static_cast<size_t>(i)]))
            PausePoint.insert(PausePoint.end(), static_cast<size_t>(std::max(0, pointWait)), i + 1);
        fillSlot(*this, i);
    }
}

void CString::Clear()
{
    // The glyphs stay cached; a page laid out again in the same font finds them there.
    for (int i = 0; i < count; ++i) {
        glyphCellUnpin(g_pTexture[static_cast<size_t>(i)]);
        g_pTexture[static_cast<size_t>(i)] = nullptr;
    }
    // Positions and codes remain in their arrays, but count 0 hides them.
    count = revealedCount = revealBase = fadeIndex = 0;
    overflowReported = false;
    PausePoint.clear();
    rubyBase.clear();
}

void CString::RePlace(float dx, float dy)
{
    // The offset is shared by all slots; every quad is recomputed from its stored position.
    offsetX = dx;
    offsetY = dy;
    for (int i = 0; i < count; ++i)
        placeQuad(*this, i);
}

void CString::MoveTo(float dx, float dy)
{
    if (dx != offsetX || dy != offsetY)
        RePlace(dx, dy);
}

void CString::SetDiffuse(int i, uint32_t argb)
{
    // Out-of-range indexes are ignored. Draw reads the alpha of vertex 0 to decide whether the
    // slot shows.
    if (i < 0 || i >= count)
        return;
    GlyphVertex *v = pVertex[static_cast<size_t>(i)];
    for (int k = 0; k < 4; ++k)
        v[k].diffuse = argb;
}

void CString::Draw(DrawList &out)
{
    // Nothing is drawn until some slots are revealed.
    if (!created || count == 0 || revealedCount <= 0 || !renderReady())
        return;
    float m[4][4];
    renderPixelMatrix(renderStageWidth(), renderStageHeight(), m);
    // revealedCount beyond count is clamped.
    int shown = std::min(revealedCount, count);
    for (int i = 0; i < shown; ++i) {
        GlyphCell *cell = g_pTexture[static_cast<size_t>(i)];
        const GlyphVertex *v = pVertex[static_cast<size_t>(i)];
        uint32_t alpha = v[0].diffuse >> 24;
        // Slots with no cell or zero alpha are skipped, and empty cells yield no texture below.
        if (!cell || alpha == 0)
            continue;
        // Textures are made lazily on a cell's first draw.
        TextureId texture = glyphCellTexture(cell);
        if (texture == kNoTexture)
            continue;
        DrawItem &item = out.add(1);
        std::memcpy(item.m, m, sizeof m);
        item.alpha = static_cast<uint8_t>(alpha);
        item.filter = DrawFilter::Point;
        DrawTile &tile = out.tiles[item.firstTile];
        tile.texture = texture;
        // The renderer maps pixel centres itself: the half-pixel of the stored corners goes.
        tile.left = v[0].x + 0.5f + static_cast<float>(cell->x);
        tile.top = v[0].y + 0.5f + static_cast<float>(cell->y);
        tile.right = tile.left + static_cast<float>(cell->width);
        tile.bottom = tile.top + static_cast<float>(cell->height);
    }
}

void CString::RenderLine(uint8_t *target, int pitch, int width, int height, const char *textSjis,
                         int clearBytes)
{
    if (!target)
        return;
    if (clearBytes > 0)
        std::memset(target, 0, static_cast<size_t>(clearBytes));
    if (!textSjis)
        return;
    auto text = reinterpret_cast<const unsigned char *>(textSjis);
    // Each byte advances half the pixel size, so a double-byte character takes a full size. At
    // size 24, the character at byte 3 starts at x 36.
    for (int i = 0; text[i];) {
        int code = text[i], length = 1;
        if (sjisIsLead(text[i]) && text[i + 1]) {
            code = text[i] * 256 + text[i + 1];
            length = 2;
        }
        // Spaces and code 0x8140 advance without drawing.
        if (code != ' ' && code != 0x8140)
            rasteriser(target, pitch, width, height, code, (i * pixelSize) >> 1, 0);
        i += length;
    }
}

void CString::RenderBlock(uint8_t *target, int pitch, int width, int height, const char *textSjis,
                          int clearBytes, int spacing, int gap, CString &rubyFont)
{
    if (!target)
        return;
    if (clearBytes > 0)
        std::memset(target, 0, static_cast<size_t>(clearBytes));
    if (!textSjis)
        return;
    auto text = reinterpret_cast<const unsigned char *>(textSjis);
    // advance is the pixel size plus spacing, and one column is half an advance.
    int advance = spacing + pixelSize;
    // The first row starts at the gap, never negative. baseColumn -1 means no ruby base is open.
    int column = 0, y = std::max(gap, 0), baseColumn = -1;
    for (int i = 0; text[i];) {
        unsigned char c = text[i];
        if (sjisIsLead(c) && text[i + 1]) {
            int code = c * 256 + text[i + 1];
            if (code != 0x8140)
                rasteriser(target, pitch, width, height, code, (advance * column) >> 1, y);
            column += 2;
            i += 2;
            continue;
        }
        ++i;
        // Control byte 0x01 and space advance one column, and 0x0C starts the next row.
        if (c == 0x01 || c == ' ') {
            column += 1;
        } else if (c == 0x0C) {
            column = 0;
            y += gap + pixelSize;
        } else if (c == '{') {
            baseColumn = column;
        } else if (c == '}') {
            baseColumn = -1;
        } else if (c == '/' && baseColumn >= 0) {
            i = renderRuby(*this, target, pitch, width, height, text, i, baseColumn, column, y,
                           advance, rubyFont);
            baseColumn = -1;
        } else {
            // Any other single byte is drawn one column wide.
            rasteriser(target, pitch, width, height, c, (advance * column) >> 1, y);
            column += 1;
        }
    }
}

void CString::Release()
{
    // Cells are unpinned before the reset so the cache's refs stay balanced. The assignment then
    // drops every vector and flag, which is why Create saves addedFonts first.
    for (GlyphCell *&cell : g_pTexture) {
        glyphCellUnpin(cell);
        cell = nullptr;
    }
    *this = CString{};
}

// ---- the four layers ----

CString &glyphLayer(GlyphLayerId id) { return s_layers[static_cast<int>(id) & 3]; }

bool glyphLayersCreate(int textCapacity, int rubyCapacity, const char *faceSjis, int pixelSize,
                       int style, bool color16)
{
    // Every layer is created even if an earlier one fails; ok combines the results.
    bool ok = glyphTextLayer().Create(faceSjis, pixelSize, style, textCapacity, color16);
    // Ruby layers use half the pixel size, and the ruby slot layer keeps only the low four style
    // bits.
    ok = glyphRubyLayer().Create(faceSjis, pixelSize >> 1, style & 15, rubyCapacity, color16) && ok;
    // The string fonts get no slots; they only render text-sprite images.
    ok = glyphStringFont().Create(faceSjis, pixelSize, style, 0, color16) && ok;
    ok = glyphStringRubyFont().Create(faceSjis, pixelSize >> 1, style, 0, color16) && ok;
    s_layersCreated = true;
    return ok;
}

void glyphLayersConfigure(const char *faceSjis, int pixelSize, int style, uint32_t colour1,
                          uint32_t colour2, uint32_t colour3)
{
    CString &text = glyphTextLayer(), &ruby = glyphRubyLayer();
    // Layers not yet created are left alone. SetColor comes after SetFont because SetFont
    // re-applies the old colours.
    if (text.created) {
        text.SetFont(faceSjis, pixelSize, style);
        text.SetColor(colour1, colour2, colour3);
    }
    if (ruby.created) {
        ruby.SetFont(faceSjis, pixelSize >> 1, style & 15);
        ruby.SetColor(colour1, colour2, colour3);
    }
}

void glyphLayersClear()
{
    glyphTextLayer().Clear();
    glyphRubyLayer().Clear();
}

void glyphLayersSetOrigin(int originX, int originY, int shiftX, int shiftY)
{
    for (CString *s : {&glyphTextLayer(), &glyphRubyLayer()}) {
        s->originX = originX;
        s->originY = originY;
        s->shiftX = shiftX;
        s->shiftY = shiftY;
        // The layer offset is reset to 0 and every quad re-placed; the next
        // glyphBuildMessageLayers moves them to its offset.
        s->RePlace(0, 0);
    }
}

bool glyphLayersCreated() { return s_layersCreated; }

void glyphBuildMessageLayers(DrawList &out, float offsetX, float offsetY)
{
    for (CString *s : {&glyphTextLayer(), &glyphRubyLayer()}) {
        // MoveTo re-places the quads only when the offset changed.
        s->MoveTo(offsetX, offsetY);
        s->Draw(out);
    }
}

// ---- module life ----

void glyphInit()
{
    // Builds the blending tables and installs both hooks: the message layer builder and the
    // text-sprite renderer.
    buildTables();
    renderSetMessageLayerBuilder(glyphBuildMessageLayers);
    glyphInstallTextSprites();
}

void glyphReset()
{
    // Releases the four layers and the per-game font state. Faces, FreeType and both caches stay
    // loaded.
    for (CString &s : s_layers)
        s.Release();
    s_layersCreated = false;
    glyphFaceForgetReports();
    glyphFaceForgetFiles();
    glyphFontListClear();
    glyphSetLogLayout(GlyphLogLayout{});
}

void glyphShutdown()
{
    // Layers release their pins first, then the hooks go. Next all cells and their textures are
    // flushed, since cell keys point at faces. Faces and FreeType close after that, and the
    // platform lookup last.
    glyphReset();
    glyphResetTextSprites();
    renderSetMessageLayerBuilder(nullptr);
    glyphCellsFlush(true);
    glyphFacesShutdown();
    platformFontShutdown();
}

void glyphCacheFlush()
{
    // Only unpinned cells go, so glyphs on screen keep their cells; every coverage bitmap is
    // dropped.
    glyphCellsFlush(false);
    glyphFaceCacheFlush();
}
