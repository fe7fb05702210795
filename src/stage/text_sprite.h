#pragma once
// Text sprites (ssp, logsp, ssp_draw): the ssp_set font settings and the hook through which the
// glyph renderer of the message module draws text into images.

struct Image;

struct TextSpriteFont {
    char face[40]; // Shift_JIS face name; "ＭＳ ゴシック" by default
    int size;      // pixels, already multiplied by the stage scale and rounded
    int style;
    int colors[3];
};

enum class TextLayout {
    Line,  // ssp: one image sized to the text
    Block, // logsp: the backlog layout with a line count
    Cells, // ssp_draw: characters side by side, half the font size per byte
};

// Renders text into a new image (the caller owns it); null after reporting a failure.
using TextSpriteRenderer = Image *(*)(const char *textSjis, const TextSpriteFont &font,
                                      TextLayout layout, int lineCount);
extern TextSpriteRenderer g_textSpriteRenderer;

// The current ssp_set font (module state, reset by textSpriteReset).
extern TextSpriteFont g_sspFont;
void textSpriteReset();

// ssp_set: face (empty: the default), size (multiplied by the stage scale and rounded), style
// and the three colours.
void textSpriteSetFont(const char *face, int size, int style, int c0, int c1, int c2);

// ssp / logsp: renders text and loads it into n; the text (if shorter than 128 bytes) and the
// font settings are stored in the slot. lineCount 0 is ssp. False after reporting.
bool textSpriteMake(int n, const char *text, int flags, int lineCount);
// ssp_reset / logsp_reset: renders the stored text again with the stored (ssp_reset) or the
// current (logsp_reset) font into the existing sprite.
bool textSpriteRedraw(int n, bool backlogLayout);
// ssp_draw: draws text onto the sprite's existing picture at (x, y).
bool textSpriteDrawOnto(int n, const char *text, int x, int y);
