/*
 * Works out how a sprite picture is cut into textures that fit the device's limits, and turns that
 * layout plus the instance's cell, anchor and alpha into quad vertices per tile.
 * spriteComputeLayout fills a TileLayout from the picture size, the cell code and StageEnv.
 * spriteApplyLayout copies the layout into the Sprite and calls spriteBuildGeometry, which
 * spriteSetCell also calls whenever the shown cell changes. The cell code packs the cell grid,
 * with the low 4 bits holding rows minus one and the bits above holding columns minus one. No
 * renderer calls are made; only sizes and vertex data are written, and transformDirty is set.
 */
#include "stage/sprite_geometry.h"

#include "stage/stage_env.h"

#include <algorithm>

// The cap at 1 << 30 keeps the shift from overflowing; v of 1 or less gives 1, 300 gives 512, and
// 512 stays 512.
int spriteNextPow2(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

namespace {

// Odd sizes go up by one and even sizes stay: 301 becomes 302 and 300 stays 300.
int roundEven(int v) { return (v + 1) & ~1; }

// Per axis: the limit, the tile count and each tile's texture and pixel extent.
struct AxisLayout {
    // Pixels per full tile on this axis, never below 1.
    int limit;
    // Number of tiles along this axis.
    int count;
};

AxisLayout axisLayout(int size, int cells, int limit, int deviceMax, int pow2Size)
{
    AxisLayout a;
    // A picture split into several cells and larger than the limit gets the device maximum as its
    // limit instead.
    a.limit = (cells > 1 && size > limit) ? deviceMax : limit;
    if (a.limit <= 0)
        a.limit = 1;
    // The split is decided against the padded power-of-two size, because that is what a single
    // texture would need; the count is a ceiling division, so size 3000 with limit 1024 and padded
    // size 4096 gives 3 tiles.
    a.count = a.limit < pow2Size ? (size + a.limit - 1) / a.limit : 1;
    return a;
}

} // namespace

bool spriteComputeLayout(int width, int height, int cellCode, const StageEnv &env, TileLayout *out)
{
    TileLayout &l = *out;
    // For cellCode 0x32 this gives 3 + 1 = 4 columns and 2 + 1 = 3 rows; the cell sizes below drop
    // any remainder, so a width of 100 over 3 columns gives 33.
    l.cellCols = ((cellCode >> 4) & 0xFFFFFFF) + 1;
    l.cellRows = (cellCode & 15) + 1;
    l.cellWidth = width / l.cellCols;
    l.cellHeight = height / l.cellRows;
    // A positive textureLimit overrides the device maximum on both axes.
    int limitW = env.textureLimit > 0 ? env.textureLimit : env.maxTextureWidth;
    int limitH = env.textureLimit > 0 ? env.textureLimit : env.maxTextureHeight;
    int pw = spriteNextPow2(width), ph = spriteNextPow2(height);
    if (env.squareTextures)
        pw = ph = std::max(pw, ph);
    AxisLayout ax = axisLayout(width, l.cellCols, limitW, env.maxTextureWidth, pw);
    AxisLayout ay = axisLayout(height, l.cellRows, limitH, env.maxTextureHeight, ph);
    l.limitWidth = ax.limit;
    l.limitHeight = ay.limit;
    l.cols = ax.count;
    l.rows = ay.count;
    // The product is taken in 64 bits so huge tile counts cannot wrap; cols and rows are already
    // set when false is returned.
    if (static_cast<int64_t>(l.cols) * l.rows > kMaxTiles)
        return false;
    // With one tile the texture is the padded power-of-two size, or else the size rounded to even;
    // for example 301 × 200 becomes 302 × 200, or 302 × 302 with square textures.
    if (l.cols * l.rows == 1) {
        int tw, th;
        if (env.pow2Textures) {
            tw = pw;
            th = ph;
        } else {
            tw = roundEven(width);
            th = roundEven(height);
            if (env.squareTextures)
                tw = th = std::max(tw, th);
        }
        l.textureWidth[0] = tw;
        l.textureHeight[0] = th;
        l.pixelWidth[0] = width;
        l.pixelHeight[0] = height;
        return true;
    }
    for (int k = 0; k < l.rows; ++k) {
        for (int i = 0; i < l.cols; ++i) {
            int t = k * l.cols + i;
            // Only the last column and row take the remainder and a power-of-two texture: width
            // 3000 with limit 1024 gives a last tile of 3000 − 2048 = 952 pixels in a 1024
            // texture, while inner tiles are limit-sized in both respects.
            int pxW = i == l.cols - 1 ? width - i * l.limitWidth : l.limitWidth;
            int pxH = k == l.rows - 1 ? height - k * l.limitHeight : l.limitHeight;
            int tw = i == l.cols - 1 ? spriteNextPow2(pxW) : l.limitWidth;
            int th = k == l.rows - 1 ? spriteNextPow2(pxH) : l.limitHeight;
            if (env.squareTextures)
                tw = th = std::max(tw, th);
            l.textureWidth[t] = tw;
            l.textureHeight[t] = th;
            l.pixelWidth[t] = pxW;
            l.pixelHeight[t] = pxH;
        }
    }
    return true;
}

void spriteApplyLayout(Sprite *s, const TileLayout &l, int cellCode)
{
    s->cellCode = cellCode;
    s->cellWidth = l.cellWidth;
    s->cellHeight = l.cellHeight;
    s->tileCols = l.cols;
    s->tileRows = l.rows;
    s->tileCount = l.cols * l.rows;
    s->limitWidth = l.limitWidth;
    s->limitHeight = l.limitHeight;
    // Only the first cols × rows entries are copied; tile 0's texture size then becomes the
    // sprite's own texture size, which spriteBuildGeometry divides positions by.
    for (int t = 0; t < s->tileCount; ++t) {
        s->tiles[t].textureWidth = l.textureWidth[t];
        s->tiles[t].textureHeight = l.textureHeight[t];
        s->tiles[t].pixelWidth = l.pixelWidth[t];
        s->tiles[t].pixelHeight = l.pixelHeight[t];
    }
    s->textureWidth = l.textureWidth[0];
    s->textureHeight = l.textureHeight[0];
    spriteBuildGeometry(s);
}

namespace {

// One axis of one tile quad: the part of the visible span [view0, view0 + viewLen) that the tile
// [tile0, tile0 + tileLen) covers, as positions relative to the visible span's start and as
// texture coordinates of a texture texLen wide.
struct Span {
    float p0, p1; // pixels from the visible start
    float t0, t1; // texture coordinates
};

// For view0 64, viewLen 32, tile0 0, tileLen 100 and texLen 128, the overlap is [64, 96), giving
// positions 0–32 and texture coordinates 0.5–0.75.
Span axisSpan(int view0, int viewLen, int tile0, int tileLen, int texLen)
{
    int a = std::max(view0, tile0);
    int b = std::min(view0 + viewLen, tile0 + tileLen);
    // A tile that misses the visible span gets an empty span at a rather than a negative length.
    if (b < a)
        b = a;
    Span s;
    s.p0 = static_cast<float>(a - view0);
    s.p1 = static_cast<float>(b - view0);
    s.t0 = static_cast<float>(a - tile0) / texLen;
    s.t1 = static_cast<float>(b - tile0) / texLen;
    return s;
}

} // namespace

void spriteBuildGeometry(Sprite *s)
{
    int cellCols = ((s->cellCode >> 4) & 0xFFFFFFF) + 1;
    int cellRows = (s->cellCode & 15) + 1;
    int64_t cellCount = static_cast<int64_t>(cellCols) * cellRows;
    // A cell index outside the grid falls back to cell 0.
    int cell = (s->cell >= 0 && s->cell < cellCount) ? s->cell : 0;
    // Cells run down each column first: with 3 rows, cell 5 is column 1, row 2.
    int cellCol = cell / cellRows, cellRow = cell % cellRows;
    float texW = static_cast<float>(s->textureWidth > 0 ? s->textureWidth : 1);
    float texH = static_cast<float>(s->textureHeight > 0 ? s->textureHeight : 1);
    // The anchor counts half cells: anchorX of 1 with cellWidth 64 puts the origin 32 pixels in.
    float anchorX = s->anchorX * s->cellWidth / 2.0f;
    float anchorY = s->anchorY * s->cellHeight / 2.0f;
    bool wholeX = s->tileCols == 1 && cellCols == 1;
    bool wholeY = s->tileRows == 1 && cellRows == 1;
    // Alpha's low byte goes to the top byte over white, so an alpha of 128 gives 0x80FFFFFF.
    uint32_t diffuse = (static_cast<uint32_t>(s->alpha & 255) << 24) | 0xFFFFFFu;
    for (int k = 0; k < s->tileRows; ++k) {
        for (int i = 0; i < s->tileCols; ++i) {
            SpriteTile &tile = s->tiles[k * s->tileCols + i];
            int tw = tile.textureWidth > 0 ? tile.textureWidth : 1;
            int th = tile.textureHeight > 0 ? tile.textureHeight : 1;
            // A single tile without cells spans its whole texture (padding is transparent).
            Span sx = wholeX ? axisSpan(0, tw, 0, tw, tw)
                             : axisSpan(cellCol * s->cellWidth, s->cellWidth, i * s->limitWidth,
                                        tile.pixelWidth, tw);
            Span sy = wholeY ? axisSpan(0, th, 0, th, th)
                             : axisSpan(cellRow * s->cellHeight, s->cellHeight, k * s->limitHeight,
                                        tile.pixelHeight, th);
            // Positions are measured from the anchor and scaled so that one texture width spans 2
            // units; y is negated, so pixels further down get more negative values.
            float x0 = (sx.p0 - anchorX) * 2 / texW, x1 = (sx.p1 - anchorX) * 2 / texW;
            float y0 = -(sy.p0 - anchorY) * 2 / texH, y1 = -(sy.p1 - anchorY) * 2 / texH;
            // Each quad's corners are written in the order (x0,y0), (x0,y1), (x1,y0), (x1,y1),
            // with matching texture coordinates.
            const float px[4] = {x0, x0, x1, x1};
            const float py[4] = {y0, y1, y0, y1};
            const float pu[4] = {sx.t0, sx.t0, sx.t1, sx.t1};
            const float pv[4] = {sy.t0, sy.t1, sy.t0, sy.t1};
            for (int c = 0; c < 4; ++c) {
                SpriteVertex &v = tile.v[c];
                v.x = px[c];
                v.y = py[c];
                v.z = 0;
                v.diffuse = diffuse;
                // The second set of texture coordinates gets the same values as the first.
                v.u = v.u2 = pu[c];
                v.v = v.v2 = pv[c];
            }
        }
    }
    s->transformDirty = 1;
}

void spriteSetCell(Sprite *s, int cell)
{
    // Code 0 means a 1 × 1 grid, so there is no other cell to choose.
    if (s->cellCode == 0)
        return;
    // The cell count is taken in 64 bits because the column field can hold up to 28 bits.
    int64_t count =
        static_cast<int64_t>(((s->cellCode >> 4) & 0xFFFFFFF) + 1) * ((s->cellCode & 15) + 1);
    if (cell < 0 || cell >= count)
        return;
    s->cell = cell;
    spriteBuildGeometry(s);
}
