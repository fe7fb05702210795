// The "画面" menu: its entries and commands, the overlay that draws it, and the shortcuts.

#include "shell/window_menu.h"

#include "base/codepage.h"
#include "persist/settings.h"
#include "platform/font_lookup.h"
#include "render/render.h"
#include "shell/display.h"
#include "shell/event_wait.h"
#include "shell/find_dialog.h"
#include "shell/main_window.h"
#include "shell/shell_messages.h"
#include "shell/window_box.h"
#include "stage/buttons.h"
#include "stage/stage_frame.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

// Indexed by g_settings.fullMode 0 to 4. Entry k is menu command 40 + k.
const char *const kFullModeNames[5] = {"Full1", "Full2", "Original", "Normal", "Zoom"};

// Layout in window pixels: glyph size, height of a panel row, height of the top strip, and the
// widest a column may grow.
constexpr int kFontPixels = 16;
constexpr int kRowHeight = 22;
constexpr int kBarHeight = 22;
constexpr int kPanelWidth = 260;

// Hidden draws nothing. Bar draws only the top strip with its button. Panel draws the strip plus
// the entry list and is the only state that takes clicks on entries.
enum class MenuState { Hidden, Bar, Panel };

MenuState s_state = MenuState::Hidden;
// Whether the current bar or panel came from the mouse rather than the keyboard.
bool s_shownByMouse = false;
// Index into s_entries of the highlighted row, or -1. Only entries with a nonzero command are ever
// chosen.
int s_selected = -1;
// Set by an Alt key-down and cleared by any other key-down. An Alt key-up while it is still set
// toggles the menu.
bool s_altAlone = false;
bool s_swallowUp[256] = {}; // key-ups of keys whose key-down the open menu took
// Rebuilt by menuBuild before each draw, on open and in menuEntryRect. rowAt and s_selected index
// into this list.
std::vector<MenuEntry> s_entries;

// Rasterised labels, white on transparent, by their text.
struct TextTexture {
    TextureId texture = kNoTexture;
    int width = 0, height = 0;
};
// Textures keyed by their Shift_JIS text. They all belong to the renderer generation recorded in
// s_generation.
std::unordered_map<std::string, TextTexture> s_texts;
// A 2x2 opaque white texture. addRect tints it with the wanted colour to fill rectangles.
TextureId s_white = kNoTexture;
// The renderer generation the cached textures were made in. When renderGeneration() differs, the
// cached ids are from an earlier renderer and are forgotten rather than freed.
uint32_t s_generation = 0;
FT_Library s_ft = nullptr;
FT_Face s_face = nullptr;
// Makes the font lookup happen once. A missing font stays missing until menuReset clears this
// flag.
bool s_fontTried = false;

bool menuUsable() { return g_settings.windowMenu != 0 && g_window.created; }

// The bar that follows the mouse: in full screen, or in a window whose menu is not fixed (a
// fixed menu belongs to the window itself and opens with Alt).
bool stripUsable() { return menuUsable() && (g_settings.fullScreen || !g_settings.menuLock1); }

void dropTextures()
{
    // Textures are freed only when they belong to the current renderer. Ids from an earlier
    // generation are just dropped with the map.
    if (renderGeneration() == s_generation)
        for (auto &entry : s_texts)
            renderFreeTexture(entry.second.texture);
    s_texts.clear();
    if (renderGeneration() == s_generation)
        renderFreeTexture(s_white);
    s_white = kNoTexture;
    // Recording the current generation stops textTexture and whiteTexture from dropping the new
    // cache again.
    s_generation = renderGeneration();
}

bool loadFont()
{
    if (s_face)
        return true;
    // A failed load is not retried on every label; callers get false at once.
    if (s_fontTried)
        return false;
    s_fontTried = true;
    std::string file = platformFontFile("IPAGothic");
    if (file.empty() || FT_Init_FreeType(&s_ft) != 0)
        return false;
    // On failure s_face goes back to null while s_ft stays initialised; menuReset releases it.
    if (FT_New_Face(s_ft, file.c_str(), 0, &s_face) != 0) {
        s_face = nullptr;
        return false;
    }
    // A width of 0 tells FreeType to use the height for both, giving 16-pixel glyphs.
    FT_Set_Pixel_Sizes(s_face, 0, kFontPixels);
    return true;
}

// Decodes one UTF-8 character; advances i.
uint32_t nextCodePoint(const std::string &s, size_t &i)
{
    // The lead byte decides how many continuation bytes follow. For the bytes E3 81 82, extra is 2
    // and cp starts as 3, then (3<<6)|1 = 193, then (193<<6)|2 = 0x3042.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? c & 7 : extra == 2 ? c & 15 : extra == 1 ? c & 31 : c;
    // A truncated sequence stops at the end of the string with the bits read so far. A stray
    // continuation byte (below 0xC0) comes back as its own value.
    for (int k = 0; k < extra && i < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 63);
    return cp;
}

const TextTexture *textTexture(const std::string &labelSjis)
{
    // The generation is checked before the lookup, so a texture id from a replaced renderer is
    // never returned.
    if (s_generation != renderGeneration())
        dropTextures();
    auto found = s_texts.find(labelSjis);
    if (found != s_texts.end())
        return &found->second;
    if (!loadFont())
        return nullptr;
    std::string utf8 = sjisToUtf8(labelSjis);
    // FreeType metrics are 26.6 fixed point, so >>6 gives whole pixels. The descender is negative:
    // ascender 896 (14 px) and descender -192 give (1088>>6) = 17 px of height.
    int ascent = static_cast<int>(s_face->size->metrics.ascender >> 6);
    int height =
        static_cast<int>((s_face->size->metrics.ascender - s_face->size->metrics.descender) >> 6);
    int width = 0;
    // The first pass only measures the total advance to size the buffer. A glyph that fails to
    // load adds no width here and is skipped again in the drawing pass.
    for (size_t i = 0; i < utf8.size();) {
        if (FT_Load_Char(s_face, nextCodePoint(utf8, i), FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(s_face->glyph->advance.x >> 6);
    }
    // An empty label, or one whose glyphs all fail, gets no texture, and addText then draws
    // nothing.
    if (width <= 0 || height <= 0)
        return nullptr;
    // RGBA, 4 bytes per pixel, starting fully transparent.
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4, 0);
    int penX = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (FT_Load_Char(s_face, nextCodePoint(utf8, i), FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap &bm = s_face->glyph->bitmap;
        // bitmap_left shifts the glyph from the pen position. ascent - bitmap_top puts every glyph
        // on a common baseline at y = ascent.
        int left = penX + s_face->glyph->bitmap_left, top = ascent - s_face->glyph->bitmap_top;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                int tx = left + static_cast<int>(x), ty = top + static_cast<int>(y);
                // Glyphs may overhang their advance or the line box, so pixels outside the buffer
                // are clipped.
                if (tx < 0 || ty < 0 || tx >= width || ty >= height)
                    continue;
                // The coverage byte becomes alpha. pitch is the bitmap's row stride in bytes,
                // which can exceed its width.
                uint8_t a = bm.buffer[y * bm.pitch + x];
                uint8_t *p = &px[(static_cast<size_t>(ty) * width + tx) * 4];
                // Pixels are white and get tinted at draw time through item.color. Taking the
                // maximum keeps the stronger coverage where neighbouring glyphs overlap.
                p[0] = p[1] = p[2] = 255;
                p[3] = std::max(p[3], a);
            }
        penX += static_cast<int>(s_face->glyph->advance.x >> 6);
    }
    TextTexture t;
    t.texture = renderCreateTexture(width, height, false);
    // On failure nothing is cached, so a later call tries the label again.
    if (!t.texture ||
        !writeTexture2(t.texture, px.data(), width * 4, 0, width, height, width, height))
        return nullptr;
    t.width = width;
    t.height = height;
    // References into an unordered_map survive later insertions, so the returned pointer stays
    // valid until dropTextures clears the map.
    return &(s_texts[labelSjis] = t);
}

TextureId whiteTexture()
{
    if (s_generation != renderGeneration())
        dropTextures();
    // Created lazily: 16 bytes hold 2x2 RGBA pixels, written with a row pitch of 8.
    if (!s_white) {
        const uint8_t px[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
        s_white = renderCreateTexture(2, 2, false);
        if (s_white)
            writeTexture2(s_white, px, 8, 0, 2, 2, 2, 2);
    }
    return s_white;
}

// A rectangle of one colour (ARGB) in window pixels.
void addRect(DrawList &out, int winW, int winH, int x, int y, int w, int h, uint32_t argb)
{
    DrawItem &item = out.add(1);
    renderPixelMatrix(winW, winH, item.m);
    // The top byte becomes the item's alpha and the colour itself is made opaque. For example,
    // 0xE0202830 draws colour 0xFF202830 at alpha 224.
    item.alpha = static_cast<uint8_t>(argb >> 24);
    item.colorOp = 4;
    item.color = argb | 0xFF000000u;
    item.filter = DrawFilter::Point;
    // Coordinates are in window pixels; renderPixelMatrix maps them for the window size winW x
    // winH.
    out.tiles[item.firstTile] =
        DrawTile{whiteTexture(), 0, 0, float(x), float(y), float(x + w), float(y + h)};
}

// A label; one wider than maxWidth (0: no limit) is cut at that width.
void addText(DrawList &out, int winW, int winH, int x, int y, const std::string &labelSjis,
             uint32_t rgb, int maxWidth = 0)
{
    const TextTexture *t = textTexture(labelSjis);
    if (!t)
        return;
    // With a limit, only the left part of the texture is shown: u1 below cuts it rather than
    // squeezing it. A 200-pixel label limited to 150 draws 150 pixels with u1 = 0.75.
    int width = maxWidth > 0 ? std::min(t->width, maxWidth) : t->width;
    if (width <= 0)
        return;
    DrawItem &item = out.add(1);
    renderPixelMatrix(winW, winH, item.m);
    item.colorOp = 4;
    item.color = 0xFF000000u | rgb;
    item.filter = DrawFilter::Point;
    DrawTile tile{t->texture, 0, 0, float(x), float(y), float(x + width), float(y + t->height)};
    tile.u1 = float(width) / float(t->width);
    out.tiles[item.firstTile] = tile;
}

int panelTop() { return kBarHeight; }

int clientHeight()
{
    int w = 0, h = 0;
    // Without the platform hook the size stays 0.
    if (g_platform.windowGetClientSize)
        g_platform.windowGetClientSize(w, h);
    return h;
}

// Rows that fit under the bar in a window of height winH: a long list wraps into further
// columns instead of running off the bottom of a small window.
int rowsPerColumn(int winH)
{
    // For winH 480 this gives (480 - 22 - 4) / 22 = 20 rows. A window too short for a full row
    // still gets one.
    int rows = (winH - panelTop() - 4) / kRowHeight;
    return rows > 0 ? rows : 1;
}

// Columns share the window's width; they keep a width that holds the longest labels where the
// window has room for it, and in a window too narrow for that they share what there is (their
// labels are cut at the column's edge) rather than running off its right side.
int columnWidth(int winW, int winH)
{
    constexpr int kNarrowest = 170;
    int rows = rowsPerColumn(winH);
    // Columns round up: 45 entries at 20 rows need 3 columns.
    int columns = (static_cast<int>(s_entries.size()) + rows - 1) / rows;
    if (columns <= 0)
        return kPanelWidth;
    // For winW 640 and 3 columns the share is 213, which is at least 170, so the width is min(260,
    // 213) = 213. For winW 400 the share is 133 and is returned as is. For winW 0 the result is 1,
    // so callers never divide by zero.
    int share = winW / columns;
    if (share < kNarrowest)
        return std::max(share, 1);
    return std::min(kPanelWidth, share);
}

int clientWidth()
{
    int w = 0, h = 0;
    if (g_platform.windowGetClientSize)
        g_platform.windowGetClientSize(w, h);
    return w;
}

// Where entry i lies: its column's left edge and its row's top.
void entryCell(int i, int winW, int winH, int &x, int &y)
{
    int rows = rowsPerColumn(winH);
    // Entries fill a column top to bottom before the next column starts. With 20 rows, entry 25
    // lies in column 1, row 5, at y = 22 + 5 * 22 = 132.
    x = (i / rows) * columnWidth(winW, winH);
    y = panelTop() + (i % rows) * kRowHeight;
}

// The panel row under a window position, or -1.
int rowAt(int x, int y)
{
    // Only an open panel hit-tests. Positions on the bar, left of the window or in the closed menu
    // give -1.
    if (s_state != MenuState::Panel || x < 0 || y < panelTop())
        return -1;
    int rows = rowsPerColumn(clientHeight());
    int row = (y - panelTop()) / kRowHeight;
    // Below the last row a column can hold.
    if (row >= rows)
        return -1;
    // Columns times rows is at least the entry count, so a position right of the last column, or
    // in an unfilled cell of the last column, gives an index past the end and returns -1.
    int index = (x / columnWidth(clientWidth(), clientHeight())) * rows + row;
    return index < static_cast<int>(s_entries.size()) ? index : -1;
}

// The tooltip of the hovered button: a dark box with its text just below the button (above it
// when there is no room below), kept inside the window.
void drawTooltip(DrawList &out, int winW, int winH)
{
    const Tooltip &tip = eventWaitTooltip();
    // The tooltip shows only while its button still has the focus.
    if (tip.textSjis.empty() || buttonFocus() != tip.button)
        return;
    const TextTexture *t = textTexture(tip.textSjis);
    if (!t)
        return;
    int w = t->width + 8, h = t->height + 4;
    // x is kept in [0, winW - w]. A tooltip wider than the window starts at 0.
    int x = std::min(std::max(tip.left, 0), std::max(winW - w, 0));
    int y = tip.bottom + 2;
    // Without room below, the box goes above the button, but never above the window's top.
    if (y + h > winH)
        y = std::max(tip.top - h - 2, 0);
    addRect(out, winW, winH, x, y, w, h, 0xF0FFFFE1u);
    // A translucent pale fill first, then four one-pixel grey lines for the border.
    addRect(out, winW, winH, x, y, w, 1, 0xFF606060u);
    addRect(out, winW, winH, x, y + h - 1, w, 1, 0xFF606060u);
    addRect(out, winW, winH, x, y, 1, h, 0xFF606060u);
    addRect(out, winW, winH, x + w - 1, y, 1, h, 0xFF606060u);
    addText(out, winW, winH, x + 4, y + 2, tip.textSjis, 0x000000);
}

void drawMenu(DrawList &out, int winW, int winH)
{
    if (s_state == MenuState::Hidden || winW <= 0)
        return;
    // The strip spans the whole width. The 48-pixel button is highlighted while the panel is open.
    addRect(out, winW, winH, 0, 0, winW, kBarHeight, 0xE0202830u);
    addRect(out, winW, winH, 4, 2, 48, kBarHeight - 4,
            s_state == MenuState::Panel ? 0xFF3A6EA5u : 0xFF303840u);
    addText(out, winW, winH, 12, 3, shell_msg::kScreen, 0xFFFFFF);
    if (s_state != MenuState::Panel)
        return;
    // Rebuilt on every frame, so check marks follow settings changed by shortcuts or scripts.
    menuBuild(s_entries);
    int count = static_cast<int>(s_entries.size());
    int rows = rowsPerColumn(winH);
    int columns = (count + rows - 1) / rows;
    int width = columnWidth(winW, winH);
    // The height of the tallest column, since only the first column can be full: min(count, rows)
    // rows.
    int height = std::min(count, rows) * kRowHeight + 4;
    addRect(out, winW, winH, 0, panelTop(), columns * width, height, 0xF0282C34u);
    for (int i = 0; i < count; ++i) {
        const MenuEntry &e = s_entries[i];
        int x = 0, y = 0;
        entryCell(i, winW, winH, x, y);
        if (i == s_selected)
            addRect(out, winW, winH, x + 2, y + 1, width - 4, kRowHeight - 2, 0xFF3A6EA5u);
        // A narrow column moves the check mark and the label to its left edge.
        int mark = width < 170 ? 4 : 16, label = width < 170 ? 22 : 36;
        // Headings have no check mark, sit 8 pixels in and use a different colour.
        if (e.command == 0) {
            addText(out, winW, winH, x + 8, y + 3, e.labelSjis, 0x9FC4F0, width - 10);
            continue;
        }
        if (e.checked)
            addText(out, winW, winH, x + mark, y + 3, shell_msg::kCheck, 0xFFFFFF, width - mark);
        addText(out, winW, winH, x + label, y + 3, e.labelSjis, 0xFFFFFF, width - label - 2);
    }
}

void drawOverlay(DrawList &out, int winW, int winH)
{
    drawTooltip(out, winW, winH);
    findDialogDraw(out, winW, winH);
    drawMenu(out, winW, winH);
    windowBoxDraw(out, winW, winH);
}

void open(bool byMouse)
{
    s_state = MenuState::Panel;
    s_shownByMouse = byMouse;
    // The window records 1 for a menu opened by mouse and 2 for one opened from the keyboard.
    g_window.menuShown = byMouse ? 1 : 2;
    menuBuild(s_entries);
    s_selected = -1;
    // Opening from the keyboard selects the first entry that has a command. A mouse opening leaves
    // no selection until the pointer hovers a row.
    for (size_t i = 0; i < s_entries.size() && !byMouse; ++i)
        if (s_entries[i].command) {
            s_selected = static_cast<int>(i);
            break;
        }
}

void moveSelection(int step)
{
    if (s_entries.empty())
        return;
    int n = static_cast<int>(s_entries.size());
    int i = s_selected;
    for (int tries = 0; tries < n; ++tries) {
        // With no selection, step +1 starts at index 0 and step -1 at n - 1. Adding n keeps the
        // modulo non-negative: with n 5, i 0 and step -1, (0 - 1 + 5) % 5 = 4. After n tries over
        // headings only, the selection stays as it was.
        i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + n) % n;
        if (s_entries[i].command) {
            s_selected = i;
            return;
        }
    }
}

int cycle(int value, int count) { return (value + 1) % count; }

// The Alt+key shortcuts; true when one ran.
bool shortcut(int vk)
{
    // Alt+1 to Alt+9 run presets 11 to 19, and Alt+0 below runs the tenth, 20.
    if (vk >= '1' && vk <= '9') {
        menuCommand(11 + (vk - '1'));
        return true;
    }
    switch (vk) {
    case '0':
        menuCommand(20);
        return true;
    case 'F':
        // Steps to the next full-screen mode and wraps from 4 to 0.
        menuCommand(40 + cycle(g_settings.fullMode, 5));
        return true;
    case 'I': {
        int f = g_settings.interpolation;
        // Filters 3 to 7 are skipped unless a pixel shader is available, as in menuBuild. With
        // interpolation 2 and no shader, 3 to 7 are passed over and 0 is chosen.
        for (int k = 0; k < 8; ++k) {
            f = cycle(f, 8);
            if (f < 3 || g_settings.pixelShader)
                break;
        }
        menuCommand(50 + f);
        return true;
    }
    case 'V':
        menuCommand(60 + cycle(g_settings.vSyncWait, 3));
        return true;
    case 'T':
        menuCommand(32);
        return true;
    case 'P':
        // Flips the position setting: a nonzero windowPos runs 30 (centre), a zero one runs 31
        // (keep).
        menuCommand(g_settings.windowPos ? 30 : 31);
        return true;
    case 'A':
        // Alt+A is consumed even when aspect switching is off; it then does nothing.
        if (g_display.aspectSwitching)
            menuCommand(g_settings.screenAspect ? 3 : 4);
        return true;
    case 'L':
        menuCommand(10);
        return true;
    default:
        return false;
    }
}

} // namespace

void menuBuild(std::vector<MenuEntry> &out)
{
    out.clear();
    bool full = g_settings.fullScreen != 0;
    // Headings carry command 0, which both the selection and the click handling skip.
    auto heading = [&](const char *label) { out.push_back({0, label, false}); };
    auto item = [&](int command, const std::string &label, bool checked) {
        out.push_back({command, label, checked});
    };
    heading(shell_msg::kScreenMode);
    item(1, shell_msg::kWindowed, !full);
    item(2, shell_msg::kFullScreen, full);
    if (g_display.aspectSwitching) {
        item(3, shell_msg::kAspect169, g_settings.screenAspect == 0);
        item(4, shell_msg::kAspect43, g_settings.screenAspect == 1);
    }
    heading(shell_msg::kWindowSize);
    char size[32];
    // The current window size is appended to the fixed-size label.
    std::snprintf(size, sizeof size, "%dx%d)", g_settings.windowWidth, g_settings.windowHeight);
    item(10, std::string(shell_msg::kFixedSize) + size, g_settings.windowChange == 1);
    // Ten presets as commands 11 to 20. A preset is checked when its size equals the window size,
    // so presets of equal size are checked together.
    for (int i = 0; i < 10; ++i) {
        const DisplayPreset &p = g_display.presets[i];
        item(11 + i, p.label,
             p.width == g_settings.windowWidth && p.height == g_settings.windowHeight);
    }
    heading(shell_msg::kWindowPos);
    item(30, shell_msg::kCentre, g_settings.windowPos == 0);
    item(31, shell_msg::kKeep, g_settings.windowPos == 1);
    item(32, shell_msg::kTopmost, g_settings.windowMost != 0);
    heading(shell_msg::kFullMode);
    for (int k = 0; k < 5; ++k)
        item(40 + k, kFullModeNames[k], g_settings.fullMode == k);
    heading(shell_msg::kFilter);
    // Filters 3 to 7 are listed only with a pixel shader; their commands are 50 + f.
    for (int f = 0; f < 8; ++f)
        if (f < 3 || g_settings.pixelShader)
            item(50 + f, renderFilterName(f), g_settings.interpolation == f);
    heading(shell_msg::kVSync);
    item(60, shell_msg::kVSyncOff, g_settings.vSyncWait == 0);
    item(61, "Hardware", g_settings.vSyncWait == 1);
    item(62, "Software", g_settings.vSyncWait == 2);
    // Both toggles follow the vertical sync group with no heading of their own.
    item(101, shell_msg::kMenuShown, g_settings.windowMenu != 0);
    item(99, shell_msg::kMenuFixed, g_settings.menuLock1 != 0);
}

void menuCommand(int command)
{
    // Numbers outside the listed ranges do nothing.
    if (command == 1 || command == 2) {
        displaySetFullScreen(command == 2, true);
    } else if (command == 3 || command == 4) {
        // An aspect command is ignored while aspect switching is off, also when it comes from a
        // shortcut.
        if (g_display.aspectSwitching)
            displaySetAspect(command == 4 ? 1 : 0);
    } else if (command == 10) {
        displayToggleFixedSize();
    } else if (command >= 11 && command <= 20) {
        displaySelectPreset(command - 11);
    } else if (command == 30 || command == 31) {
        displaySetWindowPos(command - 30);
    } else if (command == 32) {
        displayToggleTopmost();
    } else if (command >= 40 && command <= 44) {
        displaySetFullMode(command - 40);
    } else if (command >= 50 && command <= 57) {
        displaySetFilter(command - 50);
    } else if (command >= 60 && command <= 62) {
        displaySetVSync(command - 60);
    } else if (command == 99) {
        g_settings.menuLock1 = g_settings.menuLock1 ? 0 : 1;
    } else if (command == 101) {
        g_settings.windowMenu = g_settings.windowMenu ? 0 : 1;
        // Turning the menu off also closes any open bar or panel.
        if (!g_settings.windowMenu)
            menuClose();
    }
}

bool menuOpen() { return s_state == MenuState::Panel; }

void menuEntryRect(int index, int winW, int winH, int &x, int &y, int &w, int &h)
{
    // Rebuilt first so that index refers to the list as it stands now.
    menuBuild(s_entries);
    entryCell(index, winW, winH, x, y);
    w = columnWidth(winW, winH);
    h = kRowHeight;
}

void menuClose()
{
    // Only the state and selection are cleared. s_altAlone and the swallowed key-ups are kept, so
    // a key released after closing is still consumed.
    s_state = MenuState::Hidden;
    s_selected = -1;
    g_window.menuShown = 0;
}

namespace {
bool menuHandleEventNow(const PlatformEvent &e);
} // namespace

bool menuHandleEvent(const PlatformEvent &e)
{
    // The menu is drawn with frames; a script waiting in a draw2 loop draws one only when asked.
    MenuState state = s_state;
    // The state is taken before the event is handled, so a redraw is asked for only when the menu
    // visibly changed.
    int selected = s_selected;
    bool used = menuHandleEventNow(e);
    if (state != s_state || selected != s_selected)
        stageRequestRedraw();
    return used;
}

namespace {

bool menuHandleEventNow(const PlatformEvent &e)
{
    switch (e.kind) {
    case EventKind::KeyDown:
        // The Alt key-down is consumed only while the panel is open. Otherwise it reaches the rest
        // of the program.
        if (e.vk == kVkMenu) {
            s_altAlone = true;
            return s_state == MenuState::Panel;
        }
        s_altAlone = false;
        if (s_state == MenuState::Panel) {
            // The matching key-up is consumed later, so keys pressed in the open menu never reach
            // the script as a lone release.
            s_swallowUp[e.vk & 255] = true;
            if (e.vk == kVkUp)
                moveSelection(-1);
            else if (e.vk == kVkDown)
                moveSelection(1);
            else if (e.vk == kVkEscape)
                menuClose();
            else if (e.vk == kVkReturn && s_selected >= 0 && !e.system) {
                // The command is read before closing and run after it, so the command sees the
                // menu already hidden and may reopen or change it.
                int command = s_entries[s_selected].command;
                menuClose();
                menuCommand(command);
            }
            return true;
        }
        // Alt+key shortcuts. F10 and Alt+Enter are left unhandled here.
        if (e.system && e.vk != kVkF10 && e.vk != kVkReturn)
            return shortcut(e.vk);
        return false;
    case EventKind::KeyUp:
        // Each swallowed key-up is consumed once and its flag cleared.
        if (s_swallowUp[e.vk & 255]) {
            s_swallowUp[e.vk & 255] = false;
            return true;
        }
        // Alt pressed and released with no other key in between toggles the panel, opening it only
        // when the menu is usable.
        if (e.vk == kVkMenu && s_altAlone) {
            s_altAlone = false;
            if (s_state == MenuState::Panel)
                menuClose();
            else if (menuUsable())
                open(false);
            return true;
        }
        // While the panel is open every key-up is consumed.
        return s_state == MenuState::Panel;
    case EventKind::MouseMove:
        if (s_state == MenuState::Panel) {
            int row = rowAt(e.x, e.y);
            // Hovering a heading keeps the previous selection.
            if (row >= 0 && s_entries[row].command)
                s_selected = row;
            return true;
        }
        if (!stripUsable() || !g_window.active)
            return false;
        // Entering the top 20 pixels shows the bar and going below them hides it; y = 20 exactly
        // keeps the current state. These moves are not consumed, so the script still sees them.
        if (s_state == MenuState::Hidden && e.y < 20 && e.y >= 0) {
            s_state = MenuState::Bar;
            s_shownByMouse = true;
            g_window.menuShown = 1;
        } else if (s_state == MenuState::Bar && e.y > 20) {
            menuClose();
        }
        return false;
    case EventKind::MouseDown:
    case EventKind::MouseUp:
        if (s_state == MenuState::Panel) {
            // Only a left-button release acts. Presses and other buttons over the open panel are
            // consumed without effect.
            if (e.kind == EventKind::MouseUp && e.button == kMouseLeft) {
                int row = rowAt(e.x, e.y);
                if (row >= 0 && s_entries[row].command) {
                    int command = s_entries[row].command;
                    menuClose();
                    menuCommand(command);
                } else if (row < 0 && e.y >= kBarHeight) {
                    menuClose();
                }
            }
            return true;
        }
        if (s_state == MenuState::Bar && e.y >= 0 && e.y < kBarHeight) {
            // x < 56 covers the 48-pixel button drawn at x = 4, with a small margin.
            if (e.kind == EventKind::MouseDown && e.button == kMouseLeft && e.x < 56)
                open(true);
            return true;
        }
        return false;
    case EventKind::Deactivate:
        // Losing activation closes any bar or panel.
        if (s_state != MenuState::Hidden)
            menuClose();
        return false;
    default:
        return false;
    }
}

} // namespace

void overlayRect(DrawList &out, int winW, int winH, int x, int y, int w, int h, uint32_t argb)
{
    addRect(out, winW, winH, x, y, w, h, argb);
}

void overlayText(DrawList &out, int winW, int winH, int x, int y, const std::string &textSjis,
                 uint32_t rgb)
{
    addText(out, winW, winH, x, y, textSjis, rgb);
}

bool overlayTextSize(const std::string &textSjis, int &width, int &height)
{
    width = height = 0;
    if (!loadFont())
        return false;
    // An empty text has no texture. It reports width 0 and the height of one line, so callers can
    // size an empty field.
    if (textSjis.empty()) {
        height = static_cast<int>(
            (s_face->size->metrics.ascender - s_face->size->metrics.descender) >> 6);
        return true;
    }
    const TextTexture *t = textTexture(textSjis);
    if (!t)
        return false;
    width = t->width;
    height = t->height;
    return true;
}

void menuInstallOverlay() { renderSetOverlayBuilder(drawOverlay); }

void menuReset()
{
    menuClose();
    s_altAlone = false;
    for (bool &b : s_swallowUp)
        b = false;
    s_entries.clear();
    dropTextures();
    if (s_face)
        FT_Done_Face(s_face);
    if (s_ft)
        FT_Done_FreeType(s_ft);
    s_face = nullptr;
    s_ft = nullptr;
    s_fontTried = false;
}
