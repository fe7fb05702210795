#pragma once
// Faces and their FreeType bitmaps (internal to src/message/). A face is opened once per file
// and face index and shared by every layer; each pixel size gets its own FreeType size object,
// so layers of different sizes never re-size a face under each other. The coverage bitmaps
// FreeType renders are cached per face, size, bold and rasteriser, bounded.

#include <cstdint>
#include <string>
#include <vector>

struct GlyphFace {
    int id = 0;                                // small number naming the face in cache keys
    std::string fileUtf8;                      // the font file
    int index = 0;                             // face index in a collection
    void *ft = nullptr;                        // FT_Face
    std::vector<std::pair<int, void *>> sizes; // pixel size -> FT_Size
};

// A rendered glyph: coverage 0-255 per pixel (monochrome renders hold 0 or 255), placed at
// (left, -top) from the pen position on the baseline.
struct GlyphBitmap {
    int left = 0, top = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> coverage; // width * height
};

// Resolves a Shift_JIS face name: a font file (a name with ':' as given, any other name
// relative to the game folder), then the added fonts by the names in their name tables, then
// fontconfig (exact family, else the Japanese fallback, reported once per name). A file that
// cannot be opened is reported ("FT_Err_Unknown_File_Format " / "FT_New_Face " + name) and the
// default face is used. Null only when no face at all can be opened.
GlyphFace *glyphFaceOpen(const char *faceSjis);
// The default face ("ＭＳ ゴシック" through fontconfig), opened once; null without any font.
GlyphFace *glyphDefaultFace();

// Baseline of a face at a pixel size: pixels from the top of a glyph box to the baseline.
int glyphFaceBaseline(GlyphFace *face, int pixelSize);

// The bitmap of a code point (0 allowed: the face's glyph for it) at a pixel size, emboldened
// by 37/64 pixel when bold, anti-aliased (embedded bitmaps excluded) or monochrome. A code
// point the face lacks is taken from a face that has it (fontconfig's choice) when one
// exists. Cached; the pointer stays valid until glyphFaceCacheFlush or glyphFacesShutdown.
// Null when nothing can be rendered (an empty glyph is returned as a zero-size bitmap).
const GlyphBitmap *glyphRender(GlyphFace *face, int pixelSize, bool bold, bool antiAlias,
                               uint32_t codePoint);

// Registers a font file (UTF-8 path): every face's family names from its name table become
// names glyphFaceOpen finds, and fontconfig learns the file. False when FreeType cannot open
// it (nothing is recorded then); `ftError` holds FreeType's error code.
bool glyphFaceRegisterFile(const std::string &pathUtf8, int &ftError);
// Forgets the names registered by glyphFaceRegisterFile (fontconfig keeps the files).
void glyphFaceForgetFiles();

uint32_t glyphFaceCacheSize();
void glyphFaceCacheFlush();
// Names reported as not found are reported again after this.
void glyphFaceForgetReports();
// Closes every face and the FreeType library.
void glyphFacesShutdown();

// Internal hooks of the glyph module (glyph_fonts.cpp).
void glyphInstallTextSprites();
void glyphResetTextSprites();
void glyphFontListClear();
