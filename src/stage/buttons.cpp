/*
 * Keeps 255 button records, a sorted map from sprite number to button, and the focus, all as
 * file-level state. buttonSet and buttonSetRect clear a record and register it in the map. Sprite
 * buttons take their rectangle from computeRect, which reads the sprite's latest instance and any
 * running track target; buttonSpriteMoved recomputes it when the sprite moves. buttonHitTest walks
 * the map in ascending sprite order and returns the first match. buttonNavigate scans the same map
 * to pick the next button for an arrow key, using the stored rectangles.
 */
#include "stage/buttons.h"

#include "image/image.h"
#include "stage/sprite.h"
#include "stage/stage_env.h"
#include "stage/track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by button number; after buttonsInit each record's number field equals its index.
ButtonRecord s_buttons[kButtonCount];
// Sorted by sprite number; rectangle-only buttons share the key -1, one entry per button, so
// that every one of them takes part in keyboard navigation.
std::vector<std::pair<int, int>> s_map;
// Button number of the focus, or -1; buttonSetFocus keeps it inside 0..254 or -1.
int s_focus = -1;

void clearRecord(ButtonRecord &b, int number)
{
    // Zeroing leaves alphaThreshold 0 (rectangle-only hit test), arrowPass 0 and an empty tooltip.
    // The sprite is then set to -1 because 0 is a valid sprite number.
    std::memset(&b, 0, sizeof b);
    b.number = number;
    b.sprite = -1;
}

// Removes every map entry of the button (a button is registered once).
void unmapButton(int number)
{
    s_map.erase(
        std::remove_if(s_map.begin(), s_map.end(),
                       [number](const std::pair<int, int> &e) { return e.second == number; }),
        s_map.end());
}

// Drops every entry keyed on this sprite, whichever button owns it; that button's record keeps its
// sprite field.
void unmapSprite(int sprite)
{
    s_map.erase(
        std::remove_if(s_map.begin(), s_map.end(),
                       [sprite](const std::pair<int, int> &e) { return e.first == sprite; }),
        s_map.end());
}

void mapInsert(int sprite, int number)
{
    // upper_bound places the entry after any equal keys, so the vector stays sorted and
    // rectangle-only buttons under -1 keep their registration order.
    auto at = std::upper_bound(s_map.begin(), s_map.end(), sprite,
                               [](int key, const std::pair<int, int> &e) { return key < e.first; });
    s_map.insert(at, {sprite, number});
}

// The latest state of a sprite: the staged instance carries what commands wrote last.
Sprite *latest(int n)
{
    Sprite *s = spriteStaged(n);
    return s ? s : spriteDisplayed(n);
}

int scaledSize(const Sprite &s, int v)
{
    // Only sprites with flag bit 1 set are resized by altScale, rounded to nearest; e.g. 100 at
    // scale 1.5 gives 150.
    return (s.flags & 2) ? static_cast<int>(std::lround(v * g_stageEnv.altScale)) : v;
}

// The displayed position of one axis, or the target of a running track on it.
int axisPosition(int n, const Sprite &s, int prop)
{
    int to = 0;
    if (trackTarget(prop, n, &to))
        return to;
    return static_cast<int>(prop == PropX ? s.x : s.y);
}

// Top-left corner of sprite n in its parent's space.
void topLeft(int n, const Sprite &s, int &left, int &top)
{
    int w = scaledSize(s, s.cellWidth), h = scaledSize(s, s.cellHeight);
    // The anchors count in halves of the size: 0 puts the position at the left edge, 1 at the
    // centre, 2 at the right. For example, x 300, width 100 and anchorX 1 give left 250; the
    // division truncates toward zero.
    left = axisPosition(n, s, PropX) - (w * s.anchorX) / 2;
    top = axisPosition(n, s, PropY) - (h * s.anchorY) / 2;
}

void computeRect(ButtonRecord &b)
{
    // With neither instance the record keeps whatever rectangle it had; after clearRecord that is
    // all zeros.
    Sprite *s = latest(b.sprite);
    if (!s)
        return;
    int w = scaledSize(*s, s->cellWidth), h = scaledSize(*s, s->cellHeight);
    topLeft(b.sprite, *s, b.left, b.top);
    // Children of groups lie in their group's space: every enclosing group's corner is added.
    int parent = s->parent;
    // A parent of 0 ends the walk like a missing one; the depth cap stops a loop of parents from
    // running forever.
    for (int depth = 0; parent > 0 && depth < kSpriteCount; ++depth) {
        Sprite *g = latest(parent);
        if (!g)
            break;
        int gx = 0, gy = 0;
        topLeft(parent, *g, gx, gy);
        b.left += gx;
        b.top += gy;
        parent = g->parent;
    }
    // Width and height are the sprite's own scaled cell size: groups shift the rectangle but never
    // resize it. Right and bottom are one past the last covered pixel.
    b.right = b.left + w;
    b.bottom = b.top + h;
    b.centerX = b.left + w / 2;
    b.centerY = b.top + h / 2;
}

// Alpha of the sprite's pixel at (dx, dy) from its rectangle's corner; 0 outside its picture.
int alphaAt(const Sprite &s, int dx, int dy)
{
    const Image *img = s.retained;
    if (!img || !img->pixels || dx < 0 || dy < 0)
        return 0;
    if (s.resolutionMode == 2) { // the picture holds twice the stage's pixels
        dx *= 2;
        dy *= 2;
    }
    // Bounds are checked after doubling, so offset 60 on a double-resolution picture 100 pixels
    // wide reads column 120 and returns 0.
    if (dx >= img->width || dy >= img->height)
        return 0;
    // The pixel's top byte is taken as alpha; rows are width pixels apart.
    return static_cast<int>(img->pixels[static_cast<size_t>(dy) * img->width + dx] >> 24);
}

// Half-open ranges: [0, 10) and [10, 20) touch but do not overlap.
bool overlaps(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

} // namespace

void buttonsInit()
{
    for (int i = 0; i < kButtonCount; ++i)
        clearRecord(s_buttons[i], i);
    s_map.clear();
    s_focus = -1;
}

void buttonsReset() { buttonsInit(); }

void buttonsShutdown()
{
    buttonsInit();
    // Also releases the map's storage, which buttonsReset and buttonClearAll keep.
    s_map.shrink_to_fit();
}

ButtonRecord *buttonRecord(int number)
{
    return number >= 0 && number < kButtonCount ? &s_buttons[number] : nullptr;
}

bool buttonSet(int number, int sprite, int flags)
{
    ButtonRecord *b = buttonRecord(number);
    // Fails before touching anything, so a refused call leaves this button's old record and map
    // entry intact.
    if (!b || !spriteSlot(sprite) || !spriteInspected(sprite))
        return false;
    unmapButton(number);
    clearRecord(*b, number);
    // flags packs bits 0-7 as the alpha threshold, 8-11 as arrow pass-through and 12-15 as extra.
    // For example, 0x1280 gives threshold 128, pass 2 (down) and extra 1.
    b->alphaThreshold = flags & 255;
    b->arrowPass = (flags >> 8) & 15;
    b->extra = (flags >> 12) & 15;
    b->sprite = sprite;
    // Must run after sprite is set, because computeRect reads b.sprite.
    computeRect(*b);
    unmapSprite(sprite); // one button per sprite: the new one replaces the old entry
    mapInsert(sprite, number);
    return true;
}

void buttonSetRect(int number, int left, int right, int top, int bottom)
{
    ButtonRecord *b = buttonRecord(number);
    if (!b)
        return;
    unmapButton(number);
    clearRecord(*b, number);
    b->left = left;
    b->right = right;
    b->top = top;
    b->bottom = bottom;
    // The centre is computed from the given edges as they are, without reordering them.
    b->centerX = left + (right - left) / 2;
    b->centerY = top + (bottom - top) / 2;
    // Keyed under -1, so buttonHitTest skips it and only buttonNavigate sees it.
    mapInsert(-1, number);
}

bool buttonSetTooltip(int number, const std::string &textSjis)
{
    ButtonRecord *b = buttonRecord(number);
    if (!b || b->sprite < 0)
        return false;
    // A button whose sprite was taken over by another button, erased or deleted no longer has its
    // own (sprite, number) entry, so the tooltip is refused.
    bool mapped = std::any_of(s_map.begin(), s_map.end(), [&](const std::pair<int, int> &e) {
        return e.first == b->sprite && e.second == number;
    });
    if (!mapped)
        return false;
    // Truncated to 255 bytes, always leaving room for the terminator.
    size_t n = std::min(textSjis.size(), sizeof b->tooltip - 1);
    std::memcpy(b->tooltip, textSjis.data(), n);
    b->tooltip[n] = 0;
    return true;
}

int buttonSprite(int number)
{
    ButtonRecord *b = buttonRecord(number);
    if (!b || b->sprite < 0)
        return -1;
    SpriteSlot *slot = spriteSlot(b->sprite);
    // A sprite gone from its slot, not inspected, or marked for deletion (deleteAtEnd bit 1 or a
    // pending delete) counts as no sprite.
    if (!slot || !spriteInspected(b->sprite) || (slot->deleteAtEnd & 2) ||
        (slot->pending & PendingDelete))
        return -1;
    return b->sprite;
}

void buttonErase(int sprite)
{
    // buttonSet keeps at most one entry per sprite, so the first match is the only one.
    auto it = std::find_if(s_map.begin(), s_map.end(),
                           [sprite](const std::pair<int, int> &e) { return e.first == sprite; });
    // A negative sprite never erases, so rectangle-only entries under -1 are left alone.
    if (sprite < 0 || it == s_map.end())
        return;
    ButtonRecord *b = buttonRecord(it->second);
    s_map.erase(it);
    // Only the sprite link goes; the rectangle, threshold and tooltip stay in the record.
    if (b)
        b->sprite = -1;
    if (spriteSlot(sprite))
        trackEndAll(sprite);
}

void buttonClearAll() { buttonsInit(); }

const std::vector<std::pair<int, int>> &buttonMap() { return s_map; }

bool buttonsExist() { return !s_map.empty(); }

void buttonSpriteMoved(int sprite)
{
    // The sprite >= 0 test keeps a -1 argument from recomputing rectangle-only buttons, which have
    // no sprite to read.
    for (const auto &e : s_map)
        if (e.first == sprite && sprite >= 0)
            computeRect(s_buttons[e.second]);
}

void buttonSpriteDeleted(int sprite)
{
    // The record keeps its sprite field and rectangle; only hit testing and navigation stop seeing
    // the button.
    if (sprite >= 0)
        unmapSprite(sprite);
}

int buttonFocus() { return s_focus; }

void buttonSetFocus(int number) { s_focus = number >= 0 && number < kButtonCount ? number : -1; }

int buttonHitTest(int x, int y, int windowVisible)
{
    for (const auto &e : s_map) {
        if (e.first < 0)
            continue; // rectangle-only buttons are for the keyboard
        const ButtonRecord &b = s_buttons[e.second];
        // The rectangle was computed from the latest instance, but the visibility flag and the
        // alpha come from the displayed instance.
        Sprite *s = spriteDisplayed(e.first);
        if (!s)
            continue;
        // Sprites with flag bit 0 set count only while bit 0 of windowVisible is set.
        if ((s->flags & 1) && !(windowVisible & 1))
            continue;
        if (x < b.left || x >= b.right || y < b.top || y >= b.bottom)
            continue;
        // A threshold of 0 skips the pixel test. Otherwise a point whose alpha is below the
        // threshold misses, and the scan goes on to later entries.
        if (b.alphaThreshold && alphaAt(*s, x - b.left, y - b.top) < b.alphaThreshold)
            continue;
        // The first hit in map order wins, so where rectangles overlap the lowest sprite number is
        // chosen.
        return e.second;
    }
    return -1;
}

int buttonNavigate(int arrowVk, int cursorX, int cursorY, int stageWidth, int stageHeight)
{
    enum { Left = 37, Up = 38, Right = 39, Down = 40 };
    int rl, rt, rr, rb;
    bool focused = s_focus >= 0;
    if (focused) {
        const ButtonRecord &f = s_buttons[s_focus];
        rl = f.left, rt = f.top, rr = f.right, rb = f.bottom;
    } else {
        // Without a focus, the reference box spans 11 pixels from cursorX - 10 to just past the
        // cursor, and 20 pixels around cursorY.
        rl = cursorX - 10, rr = cursorX + 1, rt = cursorY - 10, rb = cursorY + 10;
    }
    bool vertical = arrowVk == Up || arrowVk == Down;
    // Pass 0 considers only buttons that overlap the reference box across the direction of travel;
    // pass 1 drops that rule.
    for (int pass = 0; pass < 2; ++pass) {
        bool needOverlap = pass == 0;
        int nearest = -1, nearestDistance = 0, wrap = -1, wrapEdge = 0;
        for (const auto &e : s_map) {
            const ButtonRecord &b = s_buttons[e.second];
            // The focused button and buttons lying entirely outside the stage are never
            // candidates.
            if (e.second == s_focus || b.right <= 0 || b.bottom <= 0 || b.left >= stageWidth ||
                b.top >= stageHeight)
                continue;
            if (needOverlap && (vertical ? !overlaps(b.left, b.right, rl, rr)
                                         : !overlaps(b.top, b.bottom, rt, rb)))
                continue;
            // Signed distance in the direction of travel (positive: ahead), and the edge that
            // decides the wrap-around (the farthest the other way wins).
            int ahead, edge;
            switch (arrowVk) {
            case Up:
                // For example, Up from a focus with bottom 140 to a button with bottom 90 gives
                // ahead 50. A button lower than the focus gets a negative distance and can only
                // become the wrap target, where the largest bottom wins.
                ahead = rb - b.bottom, edge = b.bottom;
                break;
            case Down:
                ahead = b.top - rt, edge = -b.top;
                break;
            case Left:
                ahead = rr - b.right, edge = b.right;
                break;
            // Any code other than 37, 38 and 39 is handled as Right.
            default:
                ahead = b.left - rl, edge = -b.left;
                break;
            }
            // Strict less-than keeps the earlier map entry when distances are equal.
            if (ahead > 0 && (nearest < 0 || ahead < nearestDistance)) {
                nearest = e.second;
                nearestDistance = ahead;
            }
            if (wrap < 0 || edge > wrapEdge) {
                wrap = e.second;
                wrapEdge = edge;
            }
        }
        // wrap is set by every candidate, so a pass with any candidate returns; only a pass with
        // none falls through.
        if (nearest >= 0)
            return nearest;
        if (wrap >= 0)
            return wrap;
        if (focused)
            break; // the second pass is only for a cursor with no focus
    }
    return -1;
}
