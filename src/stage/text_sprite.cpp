/*
 * Makes text sprites by passing text and the current ssp_set font (g_sspFont) to the installed
 * renderer hook and loading the image it returns into a sprite number. The text and line count are
 * kept per number, and the font is kept in the slot, so the redraw commands can render the text
 * again. textSpriteMake loads a fresh picture, or only a placeholder while fast-forwarding.
 * textSpriteRedraw renders the stored text again, fitted to the size of the existing picture.
 * textSpriteDrawOnto blends glyphs onto a copy of the retained picture. Both redraw paths swap the
 * new image in as the sprite's retained picture only after a successful upload.
 */
#include "stage/text_sprite.h"

#include "base/messages.h"
#include "base/report.h"
#include "image/image.h"
#include "stage/sprite.h"
#include "stage/sprite_load.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TextSpriteRenderer g_textSpriteRenderer;
TextSpriteFont g_sspFont = {{}, 26, 0, {0, 0, 0}}; // the face is set by the stage's init

namespace {

// Text kept per sprite for the redraw commands (the slot keeps only short texts).
char s_texts[kSpriteCount][128];
// Line count given at creation and handed back to the renderer on every redraw; 0 for ssp.
int s_lineCounts[kSpriteCount];

constexpr char kNoRenderer[] = "no font renderer is available for text sprites";

// Each render path calls this before using the hook, so a missing renderer is reported instead of
// calling a null function pointer.
bool rendererReady()
{
    if (g_textSpriteRenderer)
        return true;
    errorc(kNoRenderer);
    return false;
}

// The face goes into the slot's kindArea, which is zeroed first; since one byte less than the area
// is copied, the face stays terminated.
void storeFont(SpriteSlot &slot, const TextSpriteFont &font)
{
    std::memset(slot.kindArea, 0, sizeof slot.kindArea);
    std::memcpy(slot.kindArea, font.face, sizeof slot.kindArea - 1);
    slot.fontSize = font.size;
    slot.fontStyle = font.style;
    std::memcpy(slot.fontColor, font.colors, sizeof slot.fontColor);
}

// Inverse of storeFont; the zero-initialised result keeps the face terminated because its last
// byte is never copied.
TextSpriteFont slotFont(const SpriteSlot &slot)
{
    TextSpriteFont f{};
    std::memcpy(f.face, slot.kindArea, sizeof f.face - 1);
    f.size = slot.fontSize;
    f.style = slot.fontStyle;
    std::memcpy(f.colors, slot.fontColor, sizeof f.colors);
    return f;
}

} // namespace

void textSpriteReset()
{
    std::memset(&g_sspFont, 0, sizeof g_sspFont);
    std::strcpy(g_sspFont.face, msg::kDefaultFace);
    // The default size of 26 is scaled here: a scale of 1.5 gives 39, and a scale of 0.75 gives
    // lround(19.5) = 20.
    g_sspFont.size = static_cast<int>(std::lround(26 * g_stageEnv.stageScale));
    std::memset(s_texts, 0, sizeof s_texts);
    std::memset(s_lineCounts, 0, sizeof s_lineCounts);
}

void textSpriteSetFont(const char *face, int size, int style, int c0, int c1, int c2)
{
    // An empty face falls back to the default; strncpy does not terminate a face that fills the
    // buffer, so the next line does.
    std::strncpy(g_sspFont.face, face[0] ? face : msg::kDefaultFace, sizeof g_sspFont.face - 1);
    g_sspFont.face[sizeof g_sspFont.face - 1] = 0;
    g_sspFont.size = static_cast<int>(std::lround(size * g_stageEnv.stageScale));
    g_sspFont.style = style;
    g_sspFont.colors[0] = c0;
    g_sspFont.colors[1] = c1;
    g_sspFont.colors[2] = c2;
}

bool textSpriteMake(int n, const char *text, int flags, int lineCount)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return false;
    if (stageFastForwarding()) {
        // Nothing is rendered while fast-forwarding: a placeholder keeps text and font.
        slot->cutWidth = slot->cutHeight = 0;
        // Text of 128 bytes or more is stored as an empty name, the same rule as the rendered path
        // below.
        if (!spriteLoadFile(n, std::strlen(text) < 128 ? text : "", flags, 0))
            return false;
        storeFont(*slot, g_sspFont);
        // s_texts keeps at most 127 bytes; byte 127 of static storage is never written, so it
        // stays a terminator.
        std::strncpy(s_texts[n], text, sizeof s_texts[n] - 1);
        s_lineCounts[n] = lineCount;
        return true;
    }
    if (!rendererReady())
        return false;
    // A positive line count selects the logsp backlog layout, and 0 selects the single-line ssp
    // layout.
    TextLayout layout = lineCount > 0 ? TextLayout::Block : TextLayout::Line;
    Image *img = g_textSpriteRenderer(text, g_sspFont, layout, lineCount);
    if (!img)
        return false;
    spritePrepareLoad(n);
    slot->cutWidth = slot->cutHeight = 0;
    const char *stored = std::strlen(text) < 128 ? text : "";
    if (!spriteLoadDecoded(n, img, stored, flags, 0))
        return false;
    storeFont(*slot, g_sspFont);
    std::strncpy(s_texts[n], text, sizeof s_texts[n] - 1);
    s_lineCounts[n] = lineCount;
    return true;
}

bool textSpriteRedraw(int n, bool backlogLayout)
{
    SpriteSlot *slot = spriteSlot(n);
    Sprite *s = spriteInspected(n);
    if (!slot || !s) {
        stageReportSprite(n, stagemsg::kNoImage);
        return false;
    }
    if (!rendererReady())
        return false;
    // ssp_reset uses the font stored when the sprite was made, while logsp_reset uses the current
    // ssp_set font.
    TextSpriteFont font = backlogLayout ? g_sspFont : slotFont(*slot);
    TextLayout layout = backlogLayout ? TextLayout::Block : TextLayout::Line;
    Image *img = g_textSpriteRenderer(s_texts[n], font, layout, s_lineCounts[n]);
    if (!img)
        return false;
    // The text is drawn again into the picture the sprite has: a font of another size is cut
    // to it (or leaves the rest transparent), the sprite's size and placement stay.
    if (s->tex.imageWidth > 0 && s->tex.imageHeight > 0 &&
        (img->width != s->tex.imageWidth || img->height != s->tex.imageHeight)) {
        // Example: the picture is 200x40 and the new render is 220x36; it is cleared to
        // transparent, 36 rows of 200 pixels are copied, the right 20 columns are dropped and the
        // bottom 4 rows stay clear.
        Image *fitted = createImage(s->tex.imageWidth, s->tex.imageHeight, 32);
        if (!fitted) {
            freeImage(&img);
            stageReport(stagemsg::kNoImageMemory);
            return false;
        }
        std::memset(fitted->pixels, 0, static_cast<size_t>(fitted->pixelCount) * 4);
        int w = std::min(img->width, fitted->width), h = std::min(img->height, fitted->height);
        for (int y = 0; y < h; ++y)
            std::memcpy(&fitted->pixels[static_cast<size_t>(y) * fitted->width],
                        &img->pixels[static_cast<size_t>(y) * img->width],
                        static_cast<size_t>(w) * 4);
        freeImage(&img);
        img = fitted;
    }
    // Written into the picture being shown, as the text of an existing sprite changes in place.
    bool ok = spriteUploadImage(s, img, s->cellCode, s->flags);
    // Only after a successful upload does the new image replace the retained picture; on failure
    // it is freed and the sprite keeps its old one.
    if (ok) {
        spriteReleaseRetained(s);
        s->retained = img;
    } else {
        freeImage(&img);
    }
    return ok;
}

bool textSpriteDrawOnto(int n, const char *text, int x, int y)
{
    // Both a staged and a displayed instance must exist; the staged one is the one changed.
    Sprite *s = spriteStaged(n);
    if (!s || !spriteDisplayed(n)) {
        stageReportSprite(n, stagemsg::kNoImage);
        return false;
    }
    if (!rendererReady())
        return false;
    Image *glyphs = g_textSpriteRenderer(text, g_sspFont, TextLayout::Cells, 0);
    if (!glyphs) {
        stageReport(stagemsg::kNoMemory);
        return false;
    }
    Image *copy = nullptr;
    // The glyphs are blended into a copy, so a failed upload leaves the retained picture
    // untouched; a sprite without one is reported as out of image memory.
    if (!s->retained || !copyImage(&copy, s->retained)) {
        freeImage(&glyphs);
        stageReport(stagemsg::kNoImageMemory);
        return false;
    }
    // Glyph pixels falling outside the picture are skipped, so x and y may be negative or run past
    // the edges.
    for (int row = 0; row < glyphs->height; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= copy->height)
            continue;
        for (int col = 0; col < glyphs->width; ++col) {
            int tx = x + col;
            uint32_t g = glyphs->pixels[static_cast<size_t>(row) * glyphs->width + col];
            if (tx < 0 || tx >= copy->width || (g >> 24) == 0)
                continue;
            uint32_t &d = copy->pixels[static_cast<size_t>(ty) * copy->width + tx];
            // Source-over blend per colour channel: out = (src·a + dst·(255−a)) / 255. For
            // example, a = 128 with a source channel of 255 over 0 gives 128.
            uint32_t a = g >> 24, out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t sc = (g >> shift) & 255, dc = (d >> shift) & 255;
                out |= ((sc * a + dc * (255 - a)) / 255) << shift;
            }
            uint32_t da = d >> 24;
            // Coverage adds up: a = 128 over an opaque destination gives 128 + 255·127/255 = 255.
            out |= (a + da * (255 - a) / 255) << 24;
            d = out;
        }
    }
    freeImage(&glyphs);
    bool ok = spriteUploadImage(s, copy, s->cellCode, s->flags);
    if (ok) {
        spriteReleaseRetained(s);
        s->retained = copy;
    } else {
        freeImage(&copy);
    }
    return ok;
}
