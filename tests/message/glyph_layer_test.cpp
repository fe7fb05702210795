// Glyph layers without a renderer: layout records, code mapping, faces, edges and colours of
// the composed glyphs, the glyph cache.

#include "base/report.h"
#include "message/glyph_cache.h"
#include "message/glyph_face.h"
#include "message/glyph_layer.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr char kGothic[] = "\x82l\x82r \x83S\x83V\x83"
                           "b\x83N"; // ＭＳ ゴシック

// Fixture that points the report log at a fresh temporary game folder and brings the glyph system
// up before each test and down after it, so log() sees only the reports made during the current
// test.
class GlyphLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // log() reads Information.txt from this same folder, so the two paths must stay in step.
        reportSetLogFolder(dir.path() + "/");
        reportSetShowBoxes(false);
        reportSetEcho(false);
        // Every test using the fixture creates layers after this call. TearDown shuts the glyph
        // system down before echo is switched back on.
        glyphInit();
    }
    void TearDown() override
    {
        glyphShutdown();
        reportSetEcho(true);
    }
    std::string log() const
    {
        // If nothing was reported the file may not exist. The stream then fails to open, nothing
        // is copied and log() returns an empty string, which tests compare against "".
        std::ifstream in(dir.path() + "/Information.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A pixel of slot i's composed glyph at cell coordinates (x, y); 0 outside what it covers.
    static uint32_t cellPixel(const CString &s, int i, int x, int y)
    {
        // A null slot means the character was not stored (a space, or a cleared slot), and reads
        // as 0.
        const GlyphCell *c = s.g_pTexture[static_cast<size_t>(i)];
        // Coordinates are in cell space. The composed glyph occupies only the rectangle at (c->x,
        // c->y) of size width x height inside the cell.
        if (!c || x < c->x || y < c->y || x >= c->x + c->width || y >= c->y + c->height)
            return 0;
        // Row-major lookup relative to the glyph's origin. For example, with c->x = 3, c->y = 5
        // and width 10, cell pixel (13, 7) is index 2 * 10 + 10 = 30.
        return c->pixels[static_cast<size_t>(y - c->y) * c->width + (x - c->x)];
    }
    // Temporary folder holding the log file and any font files a test writes.
    TempGameDir dir;
};

// The table covers single bytes passed through unchanged (including 0x5C and 0x7E), half-width
// katakana 0xA1..0xDF mapped to 0xFF61..0xFF9F, and unmapped single bytes that give 0. It also
// covers double-byte codes, where the rows from 0xF040 to 0xF9FC give 0.
TEST(GlyphCodePoint, MapsShiftJisCodesAsTheFaceIsAsked)
{
    struct Case {
        int code;
        uint32_t cp;
    } cases[] = {
        {0x41, 0x41},     {0x5C, 0x5C},     {0x7E, 0x7E},     {0x7F, 0},        {0xA0, 0},
        {0xA1, 0xFF61},   {0xDF, 0xFF9F},   {0xE0, 0},        {0x82A0, 0x3042}, {0x8140, 0x3000},
        {0x81CA, 0x00AC}, {0x83B7, 0x2664}, {0x83BE, 0x2663}, {0xFAA0, 0x5FB7}, {0xFAA1, 0x5FDE},
        {0xF040, 0},      {0xF9FC, 0},      {0x88EA, 0x4E00},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glyphCodePoint(c.code), c.cp) << std::hex << c.code;
}

// The threshold is visible in the table. At style 0 sizes 26 and 28 fit a 32 cell and 29 needs 64.
// With style bit 0 set, 27 still fits but 28 does not, so that bit costs exactly one more pixel of
// room.
TEST_F(GlyphLayerTest, CellSizeIsThePowerOfTwoAboveSizeBoldAndMargin)
{
    struct Case {
        int size, style, cell;
    } cases[] = {{26, 0, 32}, {28, 0, 32}, {29, 0, 64}, {28, 1, 64}, {27, 1, 32}, {12, 30, 16}};
    CString s;
    for (const Case &c : cases) {
        // One CString is created again for each case and released only once at the end.
        ASSERT_TRUE(s.Create(kGothic, c.size, c.style, 4, false));
        EXPECT_EQ(s.cellSize, c.cell) << c.size << " style " << c.style;
    }
    s.Release();
}

TEST_F(GlyphLayerTest, LayoutSkipsSpacesAndRecordsPausePoints)
{
    CString &s = glyphTextLayer();
    // The text layer holds 16 slots, which is the limit hit at the end of this test.
    ASSERT_TRUE(glyphLayersCreate(16, 8, kGothic, 26, 30, false));
    EXPECT_TRUE(s.SetChar(0, 0, 0x82, 0xA0));   // あ
    EXPECT_FALSE(s.SetChar(26, 0, 0x81, 0x40)); // full-width space: not stored
    EXPECT_TRUE(s.SetChar(52, 0, 0x82, 0xA2));  // い
    EXPECT_TRUE(s.SetChar(78, 0, 0x81, 0x41));  // 、
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.pCode[1], 0x82A2);
    EXPECT_EQ(s.pX[1], 52);
    // Four SetChar calls, including the rejected space, leave four entries, each equal to the
    // final count of 3.
    EXPECT_EQ(s.PausePoint, (std::vector<int>{3, 3, 3, 3}));
    // ReSetChar rasterises the stored characters again and appends another four entries, giving 8.
    s.ReSetChar();
    EXPECT_EQ(s.PausePoint.size(), 8u) << "re-rasterising appends the page's pause points again";
    s.Clear();
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.PausePoint.empty());
    // A full layer takes no more characters.
    for (int i = 0; i < 16; ++i)
        s.SetChar(i * 26, 0, 0x82, 0xA0);
    // The seventeenth and eighteenth characters both fail, but the log below shows the overflow
    // reported only once.
    EXPECT_FALSE(s.SetChar(0, 30, 0x82, 0xA0));
    EXPECT_FALSE(s.SetChar(0, 30, 0x82, 0xA2));
    EXPECT_EQ(s.count, 16);
    EXPECT_EQ(log(), "CString::SetChar Over 16\n") << "reported once";
}

TEST_F(GlyphLayerTest, QuadsPlaceOneTexelPerPixelAtTheRoundedPosition)
{
    CString &s = glyphTextLayer();
    ASSERT_TRUE(glyphLayersCreate(4, 4, kGothic, 26, 30, false)); // edge bit 2 set: e = 1
    // The last argument adds 3 to every y, as the expected values below show.
    glyphLayersSetOrigin(8, 16, 0, 3);
    ASSERT_TRUE(s.SetChar(10, 20, 0x82, 0xA0));
    const GlyphVertex *v = s.pVertex[0];
    // 8 + 10 - 0.5 - 1 = 16.5: origin plus character x, a half-texel shift so texels land on pixel
    // centres, and one pixel of edge margin.
    EXPECT_FLOAT_EQ(v[0].x, 8 + 10 - 0.5f - 1);
    EXPECT_FLOAT_EQ(v[0].y, 16 + 20 + 3 - 0.5f - 1);
    // The quad spans the whole 32-pixel cell, one texel per pixel, with u running to 1 at the far
    // corner.
    EXPECT_FLOAT_EQ(v[3].x - v[0].x, 32);
    EXPECT_FLOAT_EQ(v[3].y - v[0].y, 32);
    EXPECT_FLOAT_EQ(v[3].u, 1);
    // MoveTo offsets the existing quads. x becomes 18.5 and y becomes 37.5 - 1 = 36.5.
    s.MoveTo(2, -1);
    EXPECT_FLOAT_EQ(s.pVertex[0][0].x, 8 + 10 + 2 - 0.5f - 1);
    EXPECT_FLOAT_EQ(s.pVertex[0][0].y, 16 + 20 + 3 - 1 - 0.5f - 1);
}

TEST_F(GlyphLayerTest, DefaultStyleDrawsWhiteWithAThinTopAndThickBottomEdge)
{
    // "一" is one horizontal bar: down one column through it, the start style (30) gives one
    // black edge row above the white bar and two below it.
    CString &s = glyphTextLayer();
    ASSERT_TRUE(glyphLayersCreate(4, 4, kGothic, 26, 30, false));
    ASSERT_TRUE(s.SetChar(0, 0, 0x88, 0xEA));
    std::string column;
    for (int y = 0; y < s.cellSize; ++y) {
        // Column 13 crosses the horizontal bar. Fully transparent pixels are skipped, so the
        // string lists only the covered rows from top to bottom.
        uint32_t p = cellPixel(s, 0, 13, y);
        if ((p >> 24) == 0)
            continue;
        column += (p & 0xFFFFFF) == 0xFFFFFF ? 'W' : (p & 0xFFFFFF) == 0 ? 'K' : 'm';
    }
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(column.front(), 'K') << column;
    EXPECT_EQ(column.substr(column.size() - 2), "KK") << column;
    EXPECT_NE(column.find('W'), std::string::npos) << column;
    // "KW" at index 0 means exactly one black row and then white. A second edge row would put "KK"
    // first.
    EXPECT_EQ(column.find("KW"), 0u) << "one edge row above: " << column;
}

TEST_F(GlyphLayerTest, EveryEdgeModeAndRasteriserFramesTheGlyph)
{
    // The edge's extent around a one-bar glyph, per mode: rows of edge above and below.
    struct Case {
        int style;
        int above, below;
    } cases[] = {
        {0, 0, 0},  {2, 0, 2},  {4, 1, 1},  {6, 1, 2},  // monochrome
        {16, 0, 0}, {18, 0, 2}, {20, 1, 1}, {22, 1, 2}, // anti-aliased
    };
    for (const Case &c : cases) {
        CString s;
        ASSERT_TRUE(s.Create(kGothic, 26, c.style, 2, false));
        // The edge colour is pure blue so it can be told apart from the white glyph. Blended
        // pixels that are not exactly blue count as glyph.
        s.SetColor(0xFFFFFF, 0xFFFFFF, 0x0000FF);
        ASSERT_TRUE(s.SetChar(0, 0, 0x88, 0xEA));
        int firstEdge = -1, firstGlyph = -1, lastGlyph = -1, lastEdge = -1;
        for (int y = 0; y < s.cellSize; ++y) {
            uint32_t p = cellPixel(s, 0, 13, y);
            if ((p >> 24) == 0)
                continue;
            // firstEdge is only the blue row before any glyph row, and lastEdge is the last blue
            // row after the glyph began. For style 6 that gives 1 row above and 2 below.
            bool edge = (p & 0xFFFFFF) == 0x0000FF;
            if (edge && firstGlyph < 0 && firstEdge < 0)
                firstEdge = y;
            if (!edge) {
                if (firstGlyph < 0)
                    firstGlyph = y;
                lastGlyph = y;
            }
            if (edge && firstGlyph >= 0)
                lastEdge = y;
        }
        ASSERT_GE(firstGlyph, 0) << c.style;
        EXPECT_EQ(firstEdge < 0 ? 0 : firstGlyph - firstEdge, c.above) << "style " << c.style;
        EXPECT_EQ(lastEdge < 0 ? 0 : lastEdge - lastGlyph, c.below) << "style " << c.style;
        // Monochrome glyphs have only full-alpha pixels.
        if (!(c.style & 16)) {
            // Only monochrome styles are checked for alpha 0 or 255, since anti-aliased ones
            // blend.
            for (uint32_t p : s.g_pTexture[0]->pixels)
                ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 255) << std::hex << p;
        }
        s.Release();
    }
}

TEST_F(GlyphLayerTest, GradientRunsFromColourOneToColourTwoDownTheCell)
{
    CString s;
    ASSERT_TRUE(s.Create(kGothic, 32, kStyleGradient, 2, false)); // monochrome, no edge
    // Colour one is red, colour two is blue, and the edge colour is 0.
    s.SetColor(0xFF0000, 0x0000FF, 0);
    EXPECT_EQ(s.gradient[0], 0xFF0000u);
    // Entry 16 is a partial mix: red 255 - 127 = 0x80 and blue 127 = 0x7F. Entry 40 already holds
    // colour two unchanged.
    EXPECT_EQ(s.gradient[16], 0x80007Fu) << std::hex << s.gradient[16]; // 255 - 127, 0 + 127
    EXPECT_EQ(s.gradient[40], 0x0000FFu);
    ASSERT_TRUE(s.SetChar(0, 0, 0x81, 0xA1)); // ■
    const GlyphCell *c = s.g_pTexture[0];
    ASSERT_NE(c, nullptr);
    // Down the middle column: the first and last pixels of the square.
    int first = -1, last = -1;
    for (int y = 0; y < c->height; ++y)
        if (c->pixels[static_cast<size_t>(y) * c->width + c->width / 2] >> 24) {
            first = first < 0 ? y : first;
            last = y;
        }
    ASSERT_GT(last, first);
    uint32_t top = c->pixels[static_cast<size_t>(first) * c->width + c->width / 2];
    uint32_t bottom = c->pixels[static_cast<size_t>(last) * c->width + c->width / 2];
    // The gradient is indexed by the row in the cell (c->y + row), not by the row in the glyph
    // rectangle.
    EXPECT_EQ(top & 0xFFFFFF, s.gradient[c->y + first]);
    EXPECT_EQ(bottom & 0xFFFFFF, s.gradient[c->y + last]);
    // The top of the square is redder and its bottom bluer, so the ramp runs downward.
    EXPECT_GT((top >> 16) & 255, (bottom >> 16) & 255);
    EXPECT_LT(top & 255, bottom & 255);
    s.Release();
}

TEST_F(GlyphLayerTest, ColourAndFaceChangesKeepGlyphsASizeChangeDropsThem)
{
    CString &s = glyphTextLayer();
    ASSERT_TRUE(glyphLayersCreate(4, 4, kGothic, 26, 30, false));
    ASSERT_TRUE(s.SetChar(0, 0, 0x82, 0xA0));
    GlyphCell *before = s.g_pTexture[0];
    // A colour change alone keeps the already composed cell pointer. New colours apply only when
    // glyphs are rasterised again.
    glyphLayersConfigure(kGothic, 26, 30, 0xFF0000, 0xFF0000, 0);
    EXPECT_EQ(s.g_pTexture[0], before);
    s.ReSetChar();
    EXPECT_NE(s.g_pTexture[0], before) << "re-rasterised in the new colour";
    int red = 0;
    for (uint32_t p : s.g_pTexture[0]->pixels)
        red += p == 0xFFFF0000u;
    // A threshold of 20 opaque pure-red pixels shows the glyph body took the new colour one.
    EXPECT_GT(red, 20);
    // Size 30 no longer fits a 32 cell, so the cells are dropped and the cell size becomes 64.
    glyphLayersConfigure(kGothic, 30, 30, 0xFF0000, 0xFF0000, 0);
    EXPECT_EQ(s.g_pTexture[0], nullptr);
    EXPECT_EQ(s.cellSize, 64);
    EXPECT_EQ(glyphRubyLayer().pixelSize, 15);
    // 14 is 30 with bit 16 cleared, and the ruby size 15 is half of 30.
    EXPECT_EQ(glyphRubyLayer().style, 14) << "the ruby layer never anti-aliases";
}

TEST_F(GlyphLayerTest, GlyphsAreRasterisedOncePerFontAndTheCacheIsBounded)
{
    CString &s = glyphTextLayer();
    ASSERT_TRUE(glyphLayersCreate(64, 4, kGothic, 26, 30, false));
    GlyphCacheStats start = glyphCacheStats();
    s.SetChar(0, 0, 0x82, 0xA0);
    s.SetChar(26, 0, 0x82, 0xA0);
    EXPECT_EQ(s.g_pTexture[0], s.g_pTexture[1]) << "one glyph shared by both slots";
    s.Clear();
    EXPECT_EQ(s.g_pTexture[1], nullptr) << "a cleared slot pins nothing";
    s.SetChar(0, 0, 0x82, 0xA0);
    GlyphCacheStats after = glyphCacheStats();
    // Of the three SetChar calls, only the first misses. The second reuses the cell, and so does
    // the third after Clear.
    EXPECT_EQ(after.misses - start.misses, 1u);
    EXPECT_EQ(after.hits - start.hits, 2u);
    // Far more distinct glyphs than the cache keeps: it stays bounded, and a shown glyph is
    // never evicted.
    GlyphCell *shown = s.g_pTexture[0];
    CString other;
    ASSERT_TRUE(other.Create(kGothic, 12, 0, 1, false));
    // Shift JIS trail bytes outside 0x40..0xFC, and 0x7F, are skipped. Clearing before each
    // SetChar keeps at most one glyph held by the other layer.
    for (int code = 0x889F; code < 0x889F + 94 * 60; ++code) {
        int trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            continue;
        other.Clear();
        other.SetChar(0, 0, code >> 8, trail);
    }
    EXPECT_LE(glyphCacheStats().entries, kGlyphCacheLimit + 1);
    EXPECT_GT(glyphCacheStats().evictions, 0u);
    // The glyph still shown in the text layer keeps both its pointer and its contents through all
    // the evictions.
    EXPECT_EQ(s.g_pTexture[0], shown);
    EXPECT_GT(shown->width, 0);
    other.Release();
}

TEST_F(GlyphLayerTest, FaceNamesResolveAndBadFacesFallBackWithOneReport)
{
    CString s;
    ASSERT_TRUE(s.Create(kGothic, 26, 0, 2, false));
    ASSERT_NE(s.face, nullptr);
    // The face file path is canonicalised first, so symbolic links are resolved before the name is
    // searched.
    EXPECT_NE(std::filesystem::canonical(s.face->fileUtf8).string().find("ipag"), std::string::npos)
        << s.face->fileUtf8;
    EXPECT_EQ(log(), "");
    // A face fontconfig does not know: the Japanese fallback, reported once.
    ASSERT_TRUE(s.Create("NoSuchFaceAnywhere", 26, 0, 2, false));
    ASSERT_NE(s.face, nullptr);
    EXPECT_TRUE(s.SetChar(0, 0, 0x82, 0xA0));
    EXPECT_GT(s.g_pTexture[0]->width, 0);
    // Creating the same unknown face a second time adds no second line to the log.
    ASSERT_TRUE(s.Create("NoSuchFaceAnywhere", 26, 0, 2, false));
    EXPECT_EQ(log(), "FontNotFound NoSuchFaceAnywhere\n");
    // A damaged font file: reported, the default face drawn instead.
    dir.write("broken.ttf", std::string(512, '\x5A'));
    ASSERT_TRUE(s.Create("broken.ttf", 26, 0, 2, false));
    EXPECT_NE(log().find("FT_Err_Unknown_File_Format broken.ttf"), std::string::npos) << log();
    EXPECT_EQ(s.face, glyphDefaultFace());
    EXPECT_TRUE(s.SetChar(0, 0, 0x82, 0xA0));
    EXPECT_GT(s.g_pTexture[0]->width, 0);
    s.Release();
}

TEST_F(GlyphLayerTest, AFaceWithoutACharacterDrawsItFromAFallbackFace)
{
    CString s;
    ASSERT_TRUE(s.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 26, 0, 2, false));
    ASSERT_NE(s.face, nullptr);
    ASSERT_NE(s.face->fileUtf8.find("DejaVuSans"), std::string::npos);
    // The face's own file lacks the character, yet the glyph has real size and nothing is logged.
    EXPECT_TRUE(s.SetChar(0, 0, 0x82, 0xA0)); // あ: DejaVu Sans has no kana
    ASSERT_NE(s.g_pTexture[0], nullptr);
    EXPECT_GT(s.g_pTexture[0]->width, 4);
    EXPECT_GT(s.g_pTexture[0]->height, 4);
    EXPECT_EQ(log(), "");
    s.Release();
}

} // namespace

namespace {

// Returns an empty string if the file cannot be opened, which the test asserts against.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces every occurrence of `from` by `to` (same length), as ASCII and as UTF-16BE: the
// family names of a font's name table.
void rename(std::string &font, const std::string &from, const std::string &to)
{
    auto replaceAll = [&font](const std::string &a, const std::string &b) {
        for (size_t at = font.find(a); at != std::string::npos; at = font.find(a, at + 1))
            font.replace(at, a.size(), b);
    };
    auto wide = [](const std::string &s) {
        std::string w;
        for (char c : s) {
            w += '\0';
            w += c;
        }
        return w;
    };
    // The UTF-16BE form is each ASCII byte preceded by a zero byte. Replacing in place with
    // strings of the same length keeps every table length and offset valid: "DejaVu Sans Mono" and
    // "Tsuzuri Mono Two" are both 16 characters, "DejaVu Sans" and "Tsuzuri One" both 11.
    replaceAll(wide(from), wide(to));
    replaceAll(from, to);
}

uint32_t be32(const std::string &s, size_t at)
{
    // Big-endian read. Each byte is taken as unsigned char so bytes of 0x80 or more do not
    // sign-extend into the upper bits.
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<unsigned char>(s[at + 3]);
}

void putBe32(std::string &s, size_t at, uint32_t v)
{
    // Writes in place, so at + 4 must not exceed the string's size.
    for (int k = 0; k < 4; ++k)
        s[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A font collection of the given fonts: the collection header, then each font with its table
// offsets moved to where the font now starts.
std::string collection(const std::vector<std::string> &fonts)
{
    // Header: tag, version 1.0, font count at offset 8, then one 32-bit offset per font. For two
    // fonts the header is 12 + 8 = 20 bytes.
    std::string out = "ttcf";
    out += std::string("\x00\x01\x00\x00", 4);
    out += std::string(4, '\0');
    putBe32(out, 8, static_cast<uint32_t>(fonts.size()));
    size_t directory = out.size();
    out += std::string(4 * fonts.size(), '\0');
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Each font starts on a 4-byte boundary, so the first of two fonts gets base 20.
        while (out.size() % 4)
            out += '\0';
        auto base = static_cast<uint32_t>(out.size());
        putBe32(out, directory + 4 * i, base);
        std::string font = fonts[i];
        // The table count is the big-endian 16-bit value at bytes 4..5 of the font's offset table.
        int tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
        for (int t = 0; t < tables; ++t) {
            size_t record = 12 + 16 * static_cast<size_t>(t);
            // Table records are 16 bytes each, starting at byte 12, with the table offset at +8.
            // That offset is moved by the font's base so it points into the collection.
            putBe32(font, record + 8, be32(font, record + 8) + base);
        }
        out += font;
    }
    return out;
}

} // namespace

TEST_F(GlyphLayerTest, AddedCollectionsAreFoundByTheNamesInEachFacesNameTable)
{
    std::string sans = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::string mono = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(mono.empty());
    rename(mono, "DejaVu Sans Mono", "Tsuzuri Mono Two");
    rename(sans, "DejaVu Sans", "Tsuzuri One");
    dir.write("fonts/pair.ttc", collection({sans, mono}));
    dir.write("fonts/junk.ttf", "not a font at all");

    EXPECT_FALSE(glyphAddFontFile("fonts/junk.ttf"));
    EXPECT_FALSE(glyphAddFontFile("fonts/none.ttf"));
    // Neither the unreadable file nor the missing one leaves an entry, and each failure logs its
    // own message.
    EXPECT_EQ(glyphTextLayer().addedFonts[0][0], '\0') << "a failed registration records nothing";
    EXPECT_NE(log().find("FT_Err_Unknown_File_Format fonts/junk.ttf"), std::string::npos) << log();
    EXPECT_NE(log().find("FT_New_Face fonts/none.ttf"), std::string::npos) << log();

    ASSERT_TRUE(glyphAddFontFile("fonts/pair.ttc"));
    EXPECT_STREQ(glyphTextLayer().addedFonts[0], "fonts/pair.ttc");
    std::string before = log();
    CString s;
    ASSERT_TRUE(s.Create("Tsuzuri Mono Two", 26, 0, 2, false));
    ASSERT_NE(s.face, nullptr);
    EXPECT_NE(s.face->fileUtf8.find("pair.ttc"), std::string::npos) << s.face->fileUtf8;
    // The renamed monospace font is the second in the collection, so its face index is 1.
    EXPECT_EQ(s.face->index, 1);
    ASSERT_TRUE(s.Create("tsuzuri one", 26, 0, 2, false)); // names match without case
    EXPECT_EQ(s.face->index, 0);
    EXPECT_NE(s.face->fileUtf8.find("pair.ttc"), std::string::npos);
    // A lead byte of 0 passes a single-byte character.
    EXPECT_TRUE(s.SetChar(0, 0, 0, 'W'));
    EXPECT_GT(s.g_pTexture[0]->width, 10);
    EXPECT_EQ(log(), before) << "found faces are not reported";
    s.Release();
}

TEST_F(GlyphLayerTest, RenderLineAndRenderBlockDrawIntoTheCallersPixels)
{
    CString line, ruby;
    ASSERT_TRUE(line.Create(kGothic, 20, 0, 0, false));
    ASSERT_TRUE(ruby.Create(kGothic, 10, 16, 0, false)); // anti-aliased style: ruby ignores it
    constexpr int kW = 120, kH = 60;
    // The fill has alpha 0xDE, so the zero-ink checks and the final 0-or-255 alpha check only pass
    // if rendering overwrites every pixel in the buffer.
    std::vector<uint32_t> px(kW * kH, 0xDEADBEEF);
    auto *bytes = reinterpret_cast<uint8_t *>(px.data());
    auto columnInk = [&](int x0, int x1, int y0, int y1) {
        int ink = 0;
        for (int y = std::max(0, y0); y < std::min(kH, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kW, x1); ++x)
                ink += (px[static_cast<size_t>(y) * kW + x] >> 24) != 0;
        return ink;
    };
    // "A　B": the full-width space is skipped; B is at byte 3, x = 3 * 20 / 2.
    line.RenderLine(bytes, kW * 4, kW, kH,
                    "A\x81\x40"
                    "B",
                    kW * kH * 4);
    // The ink bands follow byte positions: A at x 0, the two-byte space leaving 10..30 empty, and
    // B at 3 * 20 / 2 = 30. Nothing is drawn below row 24.
    EXPECT_GT(columnInk(0, 10, 0, 24), 10);
    EXPECT_EQ(columnInk(10, 30, 0, 60), 0);
    EXPECT_GT(columnInk(30, 40, 0, 24), 10);
    EXPECT_EQ(columnInk(0, kW, 24, kH), 0);
    // A second row after a form feed with ruby over its base: "あ\f{漢字/かんじ}".
    line.RenderBlock(bytes, kW * 4, kW, kH,
                     "\x82\xA0\x0C{\x8A\xBF\x8E\x9A/\x82\xA9\x82\xF1\x82\xB6}", kW * kH * 4, 0, 8,
                     ruby);
    // 36 is where the second row's base text is expected. The ruby, at half size, fills the 10
    // rows above it.
    int rowTwo = 8 + 8 + 20;
    EXPECT_GT(columnInk(0, 20, 8, 28), 20) << "first row";
    EXPECT_GT(columnInk(0, 40, rowTwo, rowTwo + 20), 40) << "the base on the second row";
    EXPECT_GT(columnInk(0, 40, rowTwo - 10, rowTwo), 10) << "ruby half a size above it";
    // Both layers stay monochrome: the ruby layer was created with anti-aliasing style 16, but no
    // partial alpha appears.
    for (uint32_t p : px)
        ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 255) << "a monochrome font and ruby";
    line.Release();
    ruby.Release();
}
