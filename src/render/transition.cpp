// The transition drawers: fade, named wipes, rule transition and mosaic. Every frame first
// draws the two pictures of the stage into the renderer's spare targets and then composes the
// stage from them with one draw list of quads laid texel for texel (a rectangle copy is an
// opaque point-sampled quad; the first one that covers the stage becomes a plain blit).

#include "render/transition.h"

#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

enum class Family : uint8_t {
    Direction,
    IrisIn,
    IrisOut,
    SlideIn,
    SlideOut,
    Scroll,
    Shutter,
    Curtain,
    SquareIn,
    SquareOut,
    FadeSlideIn,
    FadeSlideOut,
    FadeScroll,
};

// dx: -1 left, +1 right; dy: -1 up, +1 down; twoSided: the UpDown / LeftRight forms (dy or dx
// then names the axis).
struct Wipe {
    const char *name;
    Family family;
    int8_t dx, dy;
    bool twoSided;
};

// clang-format off
constexpr Wipe kWipes[kNamedTransitionCount] = {
    {"DirectionLeftUp", Family::Direction, -1, -1, false},
    {"DirectionRightUp", Family::Direction, 1, -1, false},
    {"DirectionLeftDown", Family::Direction, -1, 1, false},
    {"DirectionRightDown", Family::Direction, 1, 1, false},
    {"DirectionUp", Family::Direction, 0, -1, false},
    {"DirectionDown", Family::Direction, 0, 1, false},
    {"DirectionLeft", Family::Direction, -1, 0, false},
    {"DirectionRight", Family::Direction, 1, 0, false},
    {"IrisInLeftUp", Family::IrisIn, -1, -1, false},
    {"IrisInRightUp", Family::IrisIn, 1, -1, false},
    {"IrisInLeftDown", Family::IrisIn, -1, 1, false},
    {"IrisInRightDown", Family::IrisIn, 1, 1, false},
    {"IrisOutLeftUp", Family::IrisOut, -1, -1, false},
    {"IrisOutRightUp", Family::IrisOut, 1, -1, false},
    {"IrisOutLeftDown", Family::IrisOut, -1, 1, false},
    {"IrisOutRightDown", Family::IrisOut, 1, 1, false},
    {"IrisInUpDown", Family::IrisIn, 0, 1, true},
    {"IrisOutUpDown", Family::IrisOut, 0, 1, true},
    {"IrisInLeftRight", Family::IrisIn, 1, 0, true},
    {"IrisOutLeftRight", Family::IrisOut, 1, 0, true},
    {"SlideInUp", Family::SlideIn, 0, -1, false},
    {"SlideInDown", Family::SlideIn, 0, 1, false},
    {"SlideInLeft", Family::SlideIn, -1, 0, false},
    {"SlideInRight", Family::SlideIn, 1, 0, false},
    {"SlideOutUp", Family::SlideOut, 0, -1, false},
    {"SlideOutDown", Family::SlideOut, 0, 1, false},
    {"SlideOutLeft", Family::SlideOut, -1, 0, false},
    {"SlideOutRight", Family::SlideOut, 1, 0, false},
    {"SlideInLeftUp", Family::SlideIn, -1, -1, false},
    {"SlideInRightUp", Family::SlideIn, 1, -1, false},
    {"SlideInLeftDown", Family::SlideIn, -1, 1, false},
    {"SlideInRightDown", Family::SlideIn, 1, 1, false},
    {"SlideOutLeftUp", Family::SlideOut, -1, -1, false},
    {"SlideOutRightUp", Family::SlideOut, 1, -1, false},
    {"SlideOutLeftDown", Family::SlideOut, -1, 1, false},
    {"SlideOutRightDown", Family::SlideOut, 1, 1, false},
    {"SlideInUpDown", Family::SlideIn, 0, 1, true},
    {"SlideOutUpDown", Family::SlideOut, 0, 1, true},
    {"SlideInLeftRight", Family::SlideIn, 1, 0, true},
    {"SlideOutLeftRight", Family::SlideOut, 1, 0, true},
    {"ScrollUp", Family::Scroll, 0, -1, false},
    {"ScrollDown", Family::Scroll, 0, 1, false},
    {"ScrollLeft", Family::Scroll, -1, 0, false},
    {"ScrollRight", Family::Scroll, 1, 0, false},
    {"ShutterUp", Family::Shutter, 0, -1, false},
    {"ShutterDown", Family::Shutter, 0, 1, false},
    {"ShutterLeft", Family::Shutter, -1, 0, false},
    {"ShutterRight", Family::Shutter, 1, 0, false},
    {"CurtainUp", Family::Curtain, 0, -1, false},
    {"CurtainDown", Family::Curtain, 0, 1, false},
    {"CurtainLeft", Family::Curtain, -1, 0, false},
    {"CurtainRight", Family::Curtain, 1, 0, false},
    {"SquareIn", Family::SquareIn, 0, 0, false},
    {"SquareOut", Family::SquareOut, 0, 0, false},
    {"FadeSlideInUp", Family::FadeSlideIn, 0, -1, false},
    {"FadeSlideInDown", Family::FadeSlideIn, 0, 1, false},
    {"FadeSlideInLeft", Family::FadeSlideIn, -1, 0, false},
    {"FadeSlideInRight", Family::FadeSlideIn, 1, 0, false},
    {"FadeSlideOutUp", Family::FadeSlideOut, 0, -1, false},
    {"FadeSlideOutDown", Family::FadeSlideOut, 0, 1, false},
    {"FadeSlideOutLeft", Family::FadeSlideOut, -1, 0, false},
    {"FadeSlideOutRight", Family::FadeSlideOut, 1, 0, false},
    {"FadeSlideInLeftUp", Family::FadeSlideIn, -1, -1, false},
    {"FadeSlideInRightUp", Family::FadeSlideIn, 1, -1, false},
    {"FadeSlideInLeftDown", Family::FadeSlideIn, -1, 1, false},
    {"FadeSlideInRightDown", Family::FadeSlideIn, 1, 1, false},
    {"FadeSlideOutLeftUp", Family::FadeSlideOut, -1, -1, false},
    {"FadeSlideOutRightUp", Family::FadeSlideOut, 1, -1, false},
    {"FadeSlideOutLeftDown", Family::FadeSlideOut, -1, 1, false},
    {"FadeSlideOutRightDown", Family::FadeSlideOut, 1, 1, false},
    {"FadeScrollUp", Family::FadeScroll, 0, -1, false},
    {"FadeScrollDown", Family::FadeScroll, 0, 1, false},
    {"FadeScrollLeft", Family::FadeScroll, -1, 0, false},
    {"FadeScrollRight", Family::FadeScroll, 1, 0, false},
};
// clang-format on

// Where the two pictures are drawn for the wipes and the mosaic.
constexpr TextureId kAfter = kTargetSecond;
constexpr TextureId kBefore = kTargetScratch;
constexpr int kBands = 20; // shutter and curtain bands

TransitionCurve s_curve = nullptr;
int s_vague = 0;
int s_named = -1;
TextureId s_rule = kNoTexture;
uint32_t s_ruleGeneration = 0;
DrawList s_list;

double curveValue(int e, double t, double c) { return s_curve ? s_curve(e, t, 0, c) : c * t; }

// The frame's position along the transition: elapsed and duration as the drawer received them.
struct Frame {
    int elapsed, duration, curve;
    int w, h;
    int p(int size) const { return transitionProgress(size, elapsed, duration, curve); }
    int rest(int size) const { return transitionRemaining(size, elapsed, duration, curve); }
    int alpha() const { return std::clamp(p(255), 0, 255); }
};

// ---- composing the stage ----

DrawItem &addQuad(TextureId source, int sx, int sy, int dx, int dy, int w, int h)
{
    int W = renderStageWidth(), H = renderStageHeight();
    DrawItem &item = s_list.add(1);
    renderPixelMatrix(W, H, item.m);
    item.blendMode = 0;
    item.filter = DrawFilter::Point;
    item.opaqueSource = true;
    DrawTile &tile = s_list.tiles[item.firstTile];
    tile.texture = source;
    tile.left = static_cast<float>(dx);
    tile.top = static_cast<float>(dy);
    tile.right = static_cast<float>(dx + w);
    tile.bottom = static_cast<float>(dy + h);
    tile.u0 = static_cast<float>(sx) / W;
    tile.v0 = static_cast<float>(sy) / H;
    tile.u1 = static_cast<float>(sx + w) / W;
    tile.v1 = static_cast<float>(sy + h) / H;
    return item;
}

// Copies the w x h rectangle at (sx, sy) of a stage picture to (dx, dy) of the stage, clipped
// to both pictures; alpha below 255 blends it over what is there.
void copyRect(TextureId source, int sx, int sy, int dx, int dy, int w, int h, int alpha = 255)
{
    int W = renderStageWidth(), H = renderStageHeight();
    if (alpha <= 0)
        return;
    int left = std::max({0, -sx, -dx});
    int top = std::max({0, -sy, -dy});
    sx += left, dx += left, w -= left;
    sy += top, dy += top, h -= top;
    w = std::min({w, W - sx, W - dx});
    h = std::min({h, H - sy, H - dy});
    if (w <= 0 || h <= 0)
        return;
    DrawItem &item = addQuad(source, sx, sy, dx, dy, w, h);
    if (alpha < 255) {
        item.alpha = static_cast<uint8_t>(alpha);
        item.blendMode = 1;
    }
}

// The same rectangle of a picture in place.
void showRect(TextureId source, int x, int y, int w, int h) { copyRect(source, x, y, x, y, w, h); }

// A rectangle of opaque black.
void blackRect(int x, int y, int w, int h)
{
    int W = renderStageWidth(), H = renderStageHeight();
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(W, x + w), y1 = std::min(H, y + h);
    if (x1 <= x0 || y1 <= y0)
        return;
    DrawItem &item = addQuad(kBefore, x0, y0, x0, y0, x1 - x0, y1 - y0);
    item.colorOp = 3; // the operand alone: black
    item.color = 0xFF000000u;
}

// Draws the after picture into `after` and the before picture into `before`; false after
// reporting the drawer's step.
bool drawPictures(TextureId after, TextureId before, const char *drawer)
{
    if (!renderDrawStage(after, true)) {
        renderReport(std::string("SetRenderTarget ") + drawer + " 1 D3DERR_INVALIDCALL");
        return false;
    }
    if (!renderDrawStage(before, false)) {
        renderReport(std::string("SetRenderTarget ") + drawer + " 2 D3DERR_INVALIDCALL");
        return false;
    }
    return true;
}

bool submit(const char *drawer)
{
    bool ok = renderSubmit(s_list);
    if (!ok)
        renderReport(std::string("SetRenderTarget ") + drawer + " 2 D3DERR_INVALIDCALL");
    return ok;
}

Frame frameOf(int elapsed, int duration, int curve)
{
    return Frame{elapsed, duration, curve, renderStageWidth(), renderStageHeight()};
}

// ---- kinds 1, 3, 4 ----

bool drawFade(int elapsed, int duration, int curve)
{
    Frame f = frameOf(elapsed, duration, curve);
    if (!drawPictures(kTargetSecond, kTargetStage, "Fade"))
        return true; // reported; the frame shows what the targets hold
    s_list.reset(kTargetStage, false);
    copyRect(kTargetSecond, 0, 0, 0, 0, f.w, f.h, f.alpha());
    submit("Fade");
    return true;
}

bool drawRule(int elapsed, int duration, int curve)
{
    Frame f = frameOf(elapsed, duration, curve);
    if (!drawPictures(kTargetSecond, kTargetStage, "Shader"))
        return true;
    if (s_rule == kNoTexture || s_ruleGeneration != renderGeneration())
        return drawFade(elapsed, duration, curve); // no rule picture: a plain fade
    // vague 0 is a hard edge: one rule level wide.
    int soft = s_vague > 0 ? s_vague : 1;
    double t = duration > 0 ? static_cast<double>(std::clamp(elapsed, 0, duration)) / duration : 1;
    s_list.reset(kTargetStage, false);
    DrawItem &item = addQuad(kTargetSecond, 0, 0, 0, 0, f.w, f.h);
    item.blendMode = 1;
    item.maskDirection = 1;
    item.maskVague = static_cast<int16_t>(soft);
    item.maskThreshold = static_cast<float>(curveValue(curve, t, soft + 255.0));
    DrawTile &tile = s_list.tiles[item.firstTile];
    tile.mask = s_rule;
    submit("Shader");
    return true;
}

bool drawMosaic(int elapsed, int duration, int curve)
{
    Frame f = frameOf(elapsed, duration, curve);
    int half = duration / 2 > 0 ? duration / 2 : 1;
    bool first = elapsed <= duration / 2;
    double t = first ? static_cast<double>(elapsed) / half
                     : static_cast<double>(duration - elapsed) / half;
    int block =
        static_cast<int>(curveValue(first ? curve : -curve, std::clamp(t, 0.0, 1.0), s_vague)) + 1;
    block = std::clamp(block, 1, std::max(f.w, f.h));
    if (!renderDrawStage(kAfter, !first)) {
        renderReport("SetRenderTarget MosaicTransition 1 D3DERR_INVALIDCALL");
        return true;
    }
    if (block == 1) {
        s_list.reset(kTargetStage, false);
        showRect(kAfter, 0, 0, f.w, f.h);
        submit("MosaicTransition");
        return true;
    }
    // Reduced by `block` into the corner of the scratch picture, with the output filter's
    // sampling, then enlarged back over the stage with point sampling: square blocks.
    int rw = (f.w + block - 1) / block, rh = (f.h + block - 1) / block;
    s_list.reset(kBefore, false);
    DrawItem &reduce = addQuad(kAfter, 0, 0, 0, 0, rw, rh);
    reduce.filter = renderPresentation().pointSampling ? DrawFilter::Point : DrawFilter::Linear;
    DrawTile &rt = s_list.tiles[reduce.firstTile];
    rt.u1 = static_cast<float>(rw * block) / f.w;
    rt.v1 = static_cast<float>(rh * block) / f.h;
    if (!submit("MosaicTransition"))
        return true;
    s_list.reset(kTargetStage, false);
    DrawItem &enlarge = addQuad(kBefore, 0, 0, 0, 0, rw * block, rh * block);
    DrawTile &et = s_list.tiles[enlarge.firstTile];
    et.u1 = static_cast<float>(rw) / f.w;
    et.v1 = static_cast<float>(rh) / f.h;
    submit("MosaicTransition");
    return true;
}

// ---- kind 2: the named wipes ----

// A straight wipe edge (Direction): the after picture behind it.
void direction(const Wipe &wp, const Frame &f)
{
    showRect(kBefore, 0, 0, f.w, f.h);
    if (wp.dx == 0) {
        if (wp.dy > 0)
            showRect(kAfter, 0, 0, f.w, f.p(f.h));
        else
            showRect(kAfter, 0, f.rest(f.h), f.w, f.h);
        return;
    }
    if (wp.dy == 0) {
        if (wp.dx > 0)
            showRect(kAfter, 0, 0, f.p(f.w), f.h);
        else
            showRect(kAfter, f.rest(f.w), 0, f.w, f.h);
        return;
    }
    // Slanted: row r (counted from the side the edge starts at) is cut r * W / H behind the
    // front, which sweeps twice the width.
    int front = f.p(2 * f.w);
    for (int y = 0; y < f.h; ++y) {
        int r = wp.dy > 0 ? y : f.h - 1 - y;
        int cut = std::clamp(front - static_cast<int>(static_cast<int64_t>(r) * f.w / f.h), 0, f.w);
        if (cut > 0)
            showRect(kAfter, wp.dx > 0 ? 0 : f.w - cut, y, cut, 1);
    }
}

void iris(const Wipe &wp, const Frame &f, bool in)
{
    if (wp.twoSided) {
        // A band across the stage, centred on the axis: In keeps the before picture in a band
        // that closes; Out shows the after picture in a band that opens.
        bool vertical = wp.dy != 0;
        int size = vertical ? f.h : f.w;
        int band = in ? f.rest(size) : f.p(size);
        int start = (size - band) / 2;
        TextureId inside = in ? kBefore : kAfter;
        showRect(in ? kAfter : kBefore, 0, 0, f.w, f.h);
        if (vertical)
            showRect(inside, 0, start, f.w, band);
        else
            showRect(inside, start, 0, band, f.h);
        return;
    }
    if (in) {
        // The after picture grows from the corner opposite the named one.
        int w = f.p(f.w), h = f.p(f.h);
        showRect(kBefore, 0, 0, f.w, f.h);
        showRect(kAfter, wp.dx < 0 ? f.w - w : 0, wp.dy < 0 ? f.h - h : 0, w, h);
    } else {
        // The before picture shrinks into the named corner.
        int w = f.rest(f.w), h = f.rest(f.h);
        showRect(kAfter, 0, 0, f.w, f.h);
        showRect(kBefore, wp.dx < 0 ? 0 : f.w - w, wp.dy < 0 ? 0 : f.h - h, w, h);
    }
}

void slideIn(const Wipe &wp, const Frame &f)
{
    showRect(kBefore, 0, 0, f.w, f.h);
    if (wp.twoSided) {
        // Two halves meet in the middle: the end of the first half enters at the start, the
        // start of the second half at the end.
        if (wp.dy != 0) {
            int half = f.h / 2, q = f.p(half);
            copyRect(kAfter, 0, half - q, 0, 0, f.w, q);
            copyRect(kAfter, 0, half, 0, f.h - q, f.w, q);
        } else {
            int half = f.w / 2, q = f.p(half);
            copyRect(kAfter, half - q, 0, 0, 0, q, f.h);
            copyRect(kAfter, half, 0, f.w - q, 0, q, f.h);
        }
        return;
    }
    int ox = wp.dx == 0 ? 0 : -wp.dx * (f.w - f.p(f.w));
    int oy = wp.dy == 0 ? 0 : -wp.dy * (f.h - f.p(f.h));
    copyRect(kAfter, 0, 0, ox, oy, f.w, f.h);
}

void slideOut(const Wipe &wp, const Frame &f)
{
    showRect(kAfter, 0, 0, f.w, f.h);
    if (wp.twoSided) {
        // The two halves of the before picture part towards the edges.
        if (wp.dy != 0) {
            int half = f.h / 2, q = f.p(half);
            copyRect(kBefore, 0, q, 0, 0, f.w, half - q);
            copyRect(kBefore, 0, half, 0, half + q, f.w, f.h - half - q);
        } else {
            int half = f.w / 2, q = f.p(half);
            copyRect(kBefore, q, 0, 0, 0, half - q, f.h);
            copyRect(kBefore, half, 0, half + q, 0, f.w - half - q, f.h);
        }
        return;
    }
    copyRect(kBefore, 0, 0, wp.dx * f.p(f.w), wp.dy * f.p(f.h), f.w, f.h);
}

// Both pictures move together, edge to edge; the entering one fades in for FadeScroll.
void scroll(const Wipe &wp, const Frame &f, bool fade)
{
    int bx = wp.dx * f.p(f.w), by = wp.dy * f.p(f.h);
    int ax = bx - wp.dx * f.w, ay = by - wp.dy * f.h;
    copyRect(kBefore, 0, 0, bx, by, f.w, f.h);
    if (!fade) {
        copyRect(kAfter, 0, 0, ax, ay, f.w, f.h);
        return;
    }
    blackRect(ax, ay, f.w, f.h);
    copyRect(kAfter, 0, 0, ax, ay, f.w, f.h, f.alpha());
}

// Band k of the 20 across the motion shows `length` of the after picture, growing from the
// band's edge in the named direction.
void bandRect(const Wipe &wp, const Frame &f, int band, int size, int length)
{
    if (length <= 0)
        return;
    length = std::min(length, size);
    int start = band * size;
    bool forward = wp.dx > 0 || wp.dy > 0; // Down, Right: from the band's top / left edge
    int from = forward ? start : start + size - length;
    if (wp.dy != 0)
        showRect(kAfter, 0, from, f.w, length);
    else
        showRect(kAfter, from, 0, length, f.h);
}

void shutter(const Wipe &wp, const Frame &f)
{
    showRect(kBefore, 0, 0, f.w, f.h);
    int size = (wp.dy != 0 ? f.h : f.w) / kBands;
    int length = f.p(size);
    for (int k = 0; k < kBands; ++k)
        bandRect(wp, f, k, size, length);
}

// As the shutter, but the bands fill one after another from the side the motion starts at.
void curtain(const Wipe &wp, const Frame &f)
{
    showRect(kBefore, 0, 0, f.w, f.h);
    int whole = wp.dy != 0 ? f.h : f.w;
    int size = whole / kBands;
    if (size <= 0)
        return;
    int q = f.p(2 * size);
    bool forward = wp.dx > 0 || wp.dy > 0;
    for (int j = 0; j < kBands; ++j) {
        int length = q - static_cast<int>(static_cast<int64_t>(j) * size * size / whole);
        bandRect(wp, f, forward ? j : kBands - 1 - j, size, length);
    }
}

void square(const Frame &f, bool in)
{
    int w = in ? f.rest(f.w) : f.p(f.w);
    int h = in ? f.rest(f.h) : f.p(f.h);
    showRect(in ? kAfter : kBefore, 0, 0, f.w, f.h);
    showRect(in ? kBefore : kAfter, (f.w - w) / 2, (f.h - h) / 2, w, h);
}

// One picture slides into place (In) or away (Out) over the other while it fades.
void fadeSlide(const Wipe &wp, const Frame &f, bool in)
{
    if (in) {
        showRect(kBefore, 0, 0, f.w, f.h);
        copyRect(kAfter, 0, 0, -wp.dx * f.rest(f.w), -wp.dy * f.rest(f.h), f.w, f.h, f.alpha());
    } else {
        showRect(kAfter, 0, 0, f.w, f.h);
        copyRect(kBefore, 0, 0, wp.dx * f.p(f.w), wp.dy * f.p(f.h), f.w, f.h,
                 std::clamp(f.rest(255), 0, 255));
    }
}

bool drawNamed(int elapsed, int duration, int curve)
{
    if (s_named < 0 || s_named >= kNamedTransitionCount)
        return drawFade(elapsed, duration, curve);
    if (!drawPictures(kAfter, kBefore, "Stretch"))
        return true;
    const Wipe &wp = kWipes[s_named];
    Frame f = frameOf(elapsed, duration, curve);
    s_list.reset(kTargetStage, false);
    switch (wp.family) {
    case Family::Direction:
        direction(wp, f);
        break;
    case Family::IrisIn:
        iris(wp, f, true);
        break;
    case Family::IrisOut:
        iris(wp, f, false);
        break;
    case Family::SlideIn:
        slideIn(wp, f);
        break;
    case Family::SlideOut:
        slideOut(wp, f);
        break;
    case Family::Scroll:
        scroll(wp, f, false);
        break;
    case Family::FadeScroll:
        scroll(wp, f, true);
        break;
    case Family::Shutter:
        shutter(wp, f);
        break;
    case Family::Curtain:
        curtain(wp, f);
        break;
    case Family::SquareIn:
        square(f, true);
        break;
    case Family::SquareOut:
        square(f, false);
        break;
    case Family::FadeSlideIn:
        fadeSlide(wp, f, true);
        break;
    case Family::FadeSlideOut:
        fadeSlide(wp, f, false);
        break;
    }
    submit("Stretch");
    return true;
}

} // namespace

const char *transitionName(int index)
{
    return index >= 0 && index < kNamedTransitionCount ? kWipes[index].name : nullptr;
}

int transitionFind(std::string_view name)
{
    for (int i = 0; i < kNamedTransitionCount; ++i)
        if (name == kWipes[i].name)
            return i;
    return -1;
}

void transitionSetCurve(TransitionCurve curve) { s_curve = curve; }

void transitionSetVague(int vague) { s_vague = std::clamp(vague, 0, 511); }
int transitionVague() { return s_vague; }

bool transitionSelectNamed(int index)
{
    if (index < 0 || index >= kNamedTransitionCount)
        return false;
    s_named = index;
    return true;
}

bool transitionSetRule(const uint8_t *bgra, int width, int height, int strideBytes)
{
    if (!renderReady() || !bgra || width != renderStageWidth() || height != renderStageHeight())
        return false;
    if (s_rule != kNoTexture && s_ruleGeneration == renderGeneration()) {
        int w = 0, h = 0;
        renderTextureSize(s_rule, w, h);
        if (w != width || h != height) {
            renderFreeTexture(s_rule);
            s_rule = kNoTexture;
        }
    } else {
        s_rule = kNoTexture; // made by an earlier device
    }
    if (s_rule == kNoTexture) {
        s_rule = renderCreateTexture(width, height, false);
        s_ruleGeneration = renderGeneration();
        if (s_rule == kNoTexture)
            return false;
    }
    return writeTexture2(s_rule, bgra, strideBytes, 0, width, height, width, height);
}

void transitionEnd()
{
    s_vague = 0;
    s_named = -1;
}

int transitionProgress(int size, int elapsed, int duration, int curve)
{
    if (duration <= 0)
        return size;
    double t = static_cast<double>(std::clamp(elapsed, 0, duration)) / duration;
    return static_cast<int>(curveValue(curve, t, size));
}

int transitionRemaining(int size, int elapsed, int duration, int curve)
{
    if (duration <= 0)
        return 0;
    double t = static_cast<double>(duration - std::clamp(elapsed, 0, duration)) / duration;
    return static_cast<int>(curveValue(-curve, t, size));
}

void transitionInstallDrawers()
{
    renderSetStageDrawer(1, drawFade);
    renderSetStageDrawer(2, drawNamed);
    renderSetStageDrawer(3, drawRule);
    renderSetStageDrawer(4, drawMosaic);
}
