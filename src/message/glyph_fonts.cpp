// Private font files, the font list, and text rendered into images for text sprites.

#include "base/codepage.h"
#include "base/report.h"
#include "image/image.h"
#include "message/glyph_face.h"
#include "message/glyph_layer.h"
#include "platform/font_lookup.h"
#include "render/render.h"
#include "stage/stage_env.h"
#include "stage/text_sprite.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// Filled by glyphFontListNum and read by index through glyphFontListStr; cleared by
// glyphFontListClear.
std::vector<std::string> s_fontList; // Shift_JIS names of the last getFontListNum
GlyphLogLayout s_logLayout;

bool listedStart(const std::string &nameSjis)
{
    // Reads the first byte, so callers pass only non-empty names. It accepts a Shift_JIS lead
    // byte, an ASCII letter or '@'.
    auto c = static_cast<unsigned char>(nameSjis[0]);
    return sjisIsLead(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@';
}

// Sets a string layer to the text-sprite font (created on first use).
void fontLayer(CString &s, const TextSpriteFont &font, int size, int style)
{
    // A layer is fully re-created when it was never created or when the renderer's 16-bit
    // capability no longer matches it. Otherwise only its font changes.
    bool color16 = renderReady() && renderCaps().color16;
    if (!s.created || s.color16 != color16)
        (void)s.Create(font.face, size, style, 0, color16);
    else
        s.SetFont(font.face, size, style);
    s.SetColor(static_cast<uint32_t>(font.colors[0]), static_cast<uint32_t>(font.colors[1]),
               static_cast<uint32_t>(font.colors[2]));
}

// Scales a layout value by the stage scale, rounding halves away from zero: 3 at scale 1.5 gives
// lround(4.5) = 5.
int scaled(int value) { return static_cast<int>(std::lround(value * g_stageEnv.stageScale)); }

Image *renderTextSprite(const char *textSjis, const TextSpriteFont &font, TextLayout layout,
                        int lineCount)
{
    const char *text = textSjis ? textSjis : "";
    // A non-positive font size is treated as 1.
    int size = font.size > 0 ? font.size : 1;
    CString &line = glyphStringFont();
    CString &ruby = glyphStringRubyFont();
    fontLayer(line, font, size, font.style & 31);
    int bold = line.style & kStyleBold;
    int width = 0, height = 0;
    int bytes = static_cast<int>(std::strlen(text));
    if (layout == TextLayout::Block) {
        fontLayer(ruby, font, size >> 1, font.style & 31);
        int spacing = scaled(s_logLayout.charSpacing), gap = scaled(s_logLayout.lineGap);
        // Block images are sized from the log layout: widthChars cells of size + spacing, and
        // lineCount rows (at least one) of size + gap, plus 5 and room for bold. Odd sides are
        // rounded up to even, so size 20, spacing 0, 10 chars and no bold give 205, then 206.
        width = (spacing + size) * s_logLayout.widthChars + 5 + 2 * bold;
        height = (gap + size) * std::max(lineCount, 1) + 5 + 2 * bold;
        width += width & 1;
        height += height & 1;
    } else {
        // One row of cells, half the size per byte, with room for the edge and bold.
        width = ((bytes * size) >> 1) + 4 + 2 * bold;
        // For example, 6 bytes at size 24 without bold give width 72 + 4 = 76 and height 28.
        height = size + 4 + 2 * bold;
    }
    // At least 1 x 1 is requested, so an empty text still yields an image.
    Image *img = createImage(std::max(width, 1), std::max(height, 1), 32);
    if (!img)
        return nullptr;
    auto *pixels = reinterpret_cast<uint8_t *>(img->pixels);
    // `clear` covers the whole image, so rendering starts from transparent pixels.
    int pitch = img->width * 4, clear = pitch * img->height;
    if (layout == TextLayout::Block)
        line.RenderBlock(pixels, pitch, img->width, img->height, text, clear,
                         scaled(s_logLayout.charSpacing), scaled(s_logLayout.lineGap), ruby);
    else
        line.RenderLine(pixels, pitch, img->width, img->height, text, clear);
    return img;
}

} // namespace

bool glyphAddFontFile(const char *pathSjis)
{
    // The path is converted to UTF-8 with '/' separators before the existence check. A missing
    // file and a file FreeType rejects are reported with different messages, both naming the
    // Shift_JIS path.
    std::string pathUtf8 = sjisToUtf8(pathSjis ? pathSjis : "");
    for (char &c : pathUtf8)
        if (c == '\\')
            c = '/';
    std::error_code error;
    if (pathUtf8.empty() || !std::filesystem::is_regular_file(pathUtf8, error)) {
        errorc(std::string("FT_New_Face ") + (pathSjis ? pathSjis : ""));
        return false;
    }
    int ftError = 0;
    if (!glyphFaceRegisterFile(pathUtf8, ftError)) {
        errorc(std::string("FT_Err_Unknown_File_Format ") + pathSjis);
        return false;
    }
    // The Shift_JIS path is also stored in the first empty addedFonts slot of the text layer,
    // which Create carries across re-creation. With every slot taken, the file is registered but
    // not stored.
    CString &text = glyphTextLayer();
    for (char *slot : text.addedFonts)
        if (!slot[0]) {
            std::strncpy(slot, pathSjis, sizeof text.addedFonts[0] - 1);
            break;
        }
    return true;
}

int glyphFontListNum(int filter)
{
    s_fontList.clear();
    // Value 2 of the filter is passed on to the platform family query; value 1 drops names
    // starting with '@'.
    for (const std::string &utf8 : platformFontFamilies((filter & 2) != 0)) {
        std::string sjis = utf8ToSjis(utf8);
        // A name is kept only if it converts to Shift_JIS and back unchanged and starts as
        // listedStart allows.
        if (sjis.empty() || sjisToUtf8(sjis) != utf8 || !listedStart(sjis))
            continue; // a name Shift_JIS cannot hold
        if (sjis[0] == '@' && (filter & 1))
            continue;
        s_fontList.push_back(sjis);
    }
    return static_cast<int>(s_fontList.size());
}

std::string glyphFontListStr(int index)
{
    if (index < 0 || index >= static_cast<int>(s_fontList.size()))
        return "";
    return s_fontList[static_cast<size_t>(index)];
}

void glyphFontListClear() { s_fontList.clear(); }

void glyphSetLogLayout(const GlyphLogLayout &layout) { s_logLayout = layout; }
const GlyphLogLayout &glyphLogLayout() { return s_logLayout; }

void glyphInstallTextSprites() { g_textSpriteRenderer = renderTextSprite; }

// Clears the renderer hook and the log layout; text sprites render again only after
// glyphInstallTextSprites.
void glyphResetTextSprites()
{
    g_textSpriteRenderer = nullptr;
    s_logLayout = GlyphLogLayout{};
}
