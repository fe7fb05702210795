#pragma once
// Glyph layers: a font (face, pixel size, style bits, three colours) with a fixed-capacity list
// of laid-out characters. Four layers are module state: the text and ruby layers of the message
// window, and the string font and string ruby font that text sprites render with.
//
// Glyphs are rasterised with FreeType, composed with their edge and gradient into a cell of
// cellSize x cellSize pixels, and kept in a bounded process-wide cache keyed by face, pixel
// size, style, colours and code: a character shown again costs a lookup. Each character keeps
// its own record (position, code, reveal time, four vertices with a diffuse colour); drawing a
// layer appends one draw item per revealed character whose glyph lives on a shared atlas page,
// so the renderer batches a whole layer into one draw call.
//
// Text is Shift_JIS throughout. Every failure is reported through the runtime's reporter
// (ReportError) and the layer goes on: characters whose glyph cannot be made are drawn empty,
// a face that cannot be opened is replaced by the default face.

#include "render/draw_list.h"

#include <cstdint>
#include <string>
#include <vector>

struct GlyphCell; // a composed glyph in the cache (glyph_cache.h)
struct GlyphFace; // an open face (glyph_face.h)

// Style bits.
constexpr int kStyleBold = 1;
constexpr int kStyleEdge1 = 2;    // edge mode bit 1
constexpr int kStyleEdge2 = 4;    // edge mode bit 2
constexpr int kStyleGradient = 8; // vertical two-colour gradient (colour1 at the top)
constexpr int kStyleAntiAlias = 16;

constexpr int kAddedFontSlots = 9;

// One corner of a character's quad: pre-transformed position, diffuse colour, texture
// coordinates. Corners are in strip order left-top, right-top, left-bottom, right-bottom.
struct GlyphVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t diffuse = 0xFFFFFFFFu; // ARGB; the alpha byte is the character's visibility
    float u = 0, v = 0;
};
static_assert(sizeof(GlyphVertex) == 28, "a glyph vertex is 28 bytes");

struct CString {
    // ---- font ----
    char faceName[256] = {};                    // Shift_JIS face name or font file name
    char addedFonts[kAddedFontSlots][256] = {}; // addFontFile paths (text layer only)
    GlyphFace *face = nullptr;                  // shared, owned by the face registry
    int pixelSize = 0;                          // em height in pixels
    int cellSize = 0;                           // smallest power of two >= pixelSize + bold + 4
    int baseline = 0;                           // pixels from the top of a cell to the baseline
    int style = 0;                              // bits 0-4 (kStyle*)
    uint32_t colour1 = 0xFFFFFF, colour2 = 0xFFFFFF, colour3 = 0x000000; // 0xRRGGBB
    uint32_t gradient[256] = {};   // glyph colour per pixel row of a cell (0xRRGGBB)
    bool color16 = false;          // glyph pixels keep 4 bits per channel (ColorMode 1)
    bool created = false;          // Create succeeded and Release has not run
    bool overflowReported = false; // a SetChar beyond capacity was reported since Clear

    // ---- characters ----
    int capacity = 0;               // character slots
    int count = 0;                  // characters laid out on the current page
    int revealedCount = 0;          // characters drawn (the first revealedCount)
    int revealBase = 0;             // first character of the current reveal
    int fadeIndex = 0;              // first visible character whose fade-in has not finished
    std::vector<int> PausePoint;    // character indices the reveal pauses before (text layer)
    std::vector<int> rubyBase;      // per ruby character, its base character's index (ruby layer)
    int originX = 0, originY = 0;   // window origin, stage pixels
    int shiftX = 0, shiftY = 0;     // extra shift (shiftY from setMessSXY)
    float offsetX = 0, offsetY = 0; // offset of the last re-placement

    std::vector<int> pX, pY;             // laid-out position of each character, stage pixels
    std::vector<uint16_t> pCode;         // Shift_JIS code: lead * 256 + trail (lead 0: single byte)
    std::vector<int> pTime;              // ms time each character became visible (the reveal's)
    std::vector<GlyphVertex> pVertexB;   // capacity * 4 corners
    std::vector<GlyphVertex *> pVertex;  // pVertex[i] = &pVertexB[i * 4]
    std::vector<GlyphCell *> g_pTexture; // each slot's glyph (a pinned cache entry), or null

    // Initialises the layer: face (Shift_JIS name or font file), pixel size (> 0), style bits
    // 0-4, capacity (>= 0 slots) and the 16-bit flag. Colours start white, white, black.
    // Releases what the layer held before. A face that cannot be opened is reported and the
    // default face is used. False (after reporting) only when memory for the slots runs out;
    // the layer is then empty with capacity 0.
    bool Create(const char *faceSjis, int size, int styleBits, int slots, bool sixteenBit);
    // Changes face, pixel size and style, keeping the laid-out characters. A size or bold
    // change drops every slot's glyph (shown empty until ReSetChar or the slot is laid out
    // again); other changes keep them. No-op on a layer that was never created.
    void SetFont(const char *faceSjis, int size, int styleBits);
    // Sets the three colours (0xRRGGBB; higher bits ignored) and rebuilds the gradient. Slots
    // keep their glyphs until re-laid out or ReSetChar.
    void SetColor(uint32_t c1, uint32_t c2, uint32_t c3);
    // Lays out one character at (x, y) stage pixels (relative to the origin): code = lead *
    // 256 + trail (lead 0 for a single-byte character). Code 0 and the full-width space are
    // not added. "、" and "。" append count + 1 to PausePoint pointWait times. On a full layer
    // nothing is added ("CString::SetChar Over " + capacity, reported once until Clear). True
    // when the character was added. The glyph comes from the cache or is rasterised into it.
    bool SetChar(int x, int y, int lead, int trail, int pointWait = 4);
    // Rasterises every laid-out character again with the current font and colours; appends
    // the pause points of "、" and "。" once more (as SetChar does).
    void ReSetChar(int pointWait = 4);
    // Empties the layer: count, revealedCount, revealBase, fadeIndex = 0, PausePoint and
    // rubyBase emptied. Slots keep nothing pinned.
    void Clear();
    // Recomputes every quad with offset (dx, dy) stage pixels and stores the offset.
    void RePlace(float dx, float dy);
    // RePlace, only when (dx, dy) differs from the stored offset.
    void MoveTo(float dx, float dy);
    // Sets character i's diffuse colour (ARGB) on its four corners; i outside 0..count-1 is
    // ignored. The reveal uses it for the fade (alpha = visibility).
    void SetDiffuse(int i, uint32_t argb);
    // Appends the revealed characters (0 .. revealedCount - 1) to `out` as pixel quads of the
    // stage (one item per visible character). Uploads glyphs to the renderer on first use.
    // Nothing is appended for an empty layer or without a renderer.
    void Draw(DrawList &out);
    // Draws one line of text into a caller's pixel buffer of width x height B,G,R,A pixels,
    // `pitch` bytes per row: clears `clearBytes` bytes first (0: none), then every character
    // but the ASCII space and the full-width space at x = byte index * pixelSize / 2, y = 0.
    // Pixels outside the buffer are never written.
    void RenderLine(uint8_t *target, int pitch, int width, int height, const char *textSjis,
                    int clearBytes);
    // Draws multi-line text with ruby ("{base/ruby}") into a caller's buffer: advance =
    // spacing + pixelSize per two columns, rows gap + pixelSize apart, form feed (0x0C) starts
    // a row, 0x01 and the space advance one column without drawing. Ruby characters are drawn
    // with rubyFont's monochrome rasteriser half a size above the row.
    void RenderBlock(uint8_t *target, int pitch, int width, int height, const char *textSjis,
                     int clearBytes, int spacing, int gap, CString &rubyFont);
    // Draws one glyph with its edge at (x, y) of a B,G,R,A buffer (composition as the layer's
    // style says; `mono` forces the monochrome rasteriser). Only pixels inside are written.
    void rasteriser(uint8_t *target, int pitch, int width, int height, int code, int x, int y,
                    bool mono = false);
    // Frees everything the layer holds and returns it to its start state (added font
    // registrations of the text layer are kept process-wide; see glyphAddFontFile).
    void Release();
};

// ---- the four layers (module state) ----

enum class GlyphLayerId : int { Text = 0, Ruby = 1, StringFont = 2, StringRuby = 3 };

CString &glyphLayer(GlyphLayerId id);
inline CString &glyphTextLayer() { return glyphLayer(GlyphLayerId::Text); }
inline CString &glyphRubyLayer() { return glyphLayer(GlyphLayerId::Ruby); }
inline CString &glyphStringFont() { return glyphLayer(GlyphLayerId::StringFont); }
inline CString &glyphStringRubyFont() { return glyphLayer(GlyphLayerId::StringRuby); }

// setMessCreate's layer part: creates the text layer (textCapacity slots, pixelSize, style),
// the ruby layer (rubyCapacity, pixelSize >> 1, style bits 0-3), the string font and the string
// ruby font (0 slots, pixelSize and pixelSize >> 1, the whole style). color16: ColorMode 1.
// False when a layer could not be created (reported).
bool glyphLayersCreate(int textCapacity, int rubyCapacity, const char *faceSjis, int pixelSize,
                       int style, bool color16);
// Hands the message window's font to the text and ruby layers (the ruby layer gets half the
// size and style bits 0-3) and the colours to both. Layers not created are left alone.
void glyphLayersConfigure(const char *faceSjis, int pixelSize, int style, uint32_t colour1,
                          uint32_t colour2, uint32_t colour3);
// Empties the text and ruby layers (clearMess).
void glyphLayersClear();
// Sets the origin and shift of both message layers and re-places them with (0, 0).
void glyphLayersSetOrigin(int originX, int originY, int shiftX, int shiftY);
// True once glyphLayersCreate has run (the message layers exist).
bool glyphLayersCreated();

// The frame composition's message-layer builder: MoveTo(offset) and Draw of the text layer,
// then the ruby layer. Installed with the renderer by glyphInit.
void glyphBuildMessageLayers(DrawList &out, float offsetX, float offsetY);

// ---- text sprites ----

// The backlog layout logsp renders with, in authored pixels: the stored log width in
// full-width characters (setMessLog's first argument plus 2), the extra advance per full-width
// character and the extra space between rows. Starts as 25, 0, 2.
struct GlyphLogLayout {
    int widthChars = 25;
    int charSpacing = 0;
    int lineGap = 2;
};
void glyphSetLogLayout(const GlyphLogLayout &layout);
const GlyphLogLayout &glyphLogLayout();

// ---- fonts ----

// addFontFile: makes a font file (a Shift_JIS path; relative to the game folder) usable by
// its family names for this process, every face of a collection included (matched by the
// names in each face's name table). Records the path in the first free of the nine slots
// (none when all are used; the font is still usable). A missing file is reported as
// "FT_New_Face " + path, a file that is not a font as "FT_Err_Unknown_File_Format " + path
// (with errorc: the caller's command names itself); false then, and nothing changes.
bool glyphAddFontFile(const char *pathSjis);
// getFontListNum: rebuilds the font list from the installed families (scalable, with
// Japanese coverage; names starting with a letter, a Japanese character or "@"; filter bit 0
// drops "@" names, bit 1 keeps only fixed-pitch families) and returns its length.
int glyphFontListNum(int filter);
// getFontListStr: the Shift_JIS family name at index of the last list, "" outside it.
std::string glyphFontListStr(int index);

// Maps a Shift_JIS code (lead * 256 + trail) to the code point the face is asked for (0 for
// codes without one).
uint32_t glyphCodePoint(int code);

// ---- the glyph cache ----

struct GlyphCacheStats {
    uint64_t hits = 0, misses = 0, evictions = 0;
    uint32_t entries = 0;         // composed cells held
    uint32_t coverageEntries = 0; // FreeType bitmaps held
};
GlyphCacheStats glyphCacheStats();
// Drops every unpinned cached glyph (tests and benchmarks use it to start cold).
void glyphCacheFlush();
// Most composed cells the cache keeps (pinned cells may exceed it until unpinned).
constexpr uint32_t kGlyphCacheLimit = 4096;

// ---- module life ----
void glyphInit();     // installs the message-layer builder and the text-sprite renderer
void glyphReset();    // releases every layer, forgets the font list; fonts stay registered
void glyphShutdown(); // glyphReset, then frees the cache, faces and FreeType
