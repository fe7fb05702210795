/*
 * Builds the renderer's frame for one picture of the stage. stageBuildFrame walks each parent's
 * draw order and fills a group list for each parent whose displayed state has a render target. It
 * then fills the stage's own list, split into back and front by each entry's key. For each entry,
 * addSprite picks which state of the sprite to draw, takes its matrix from the cache or from
 * transformOf and shakeOffsets, and writes one tile per texture. stageSyncRenderer must succeed
 * before anything is drawn, since it copies the device limits into g_stageEnv and installs
 * stageBuildFrame and stageTick in the renderer.
 */
#include "stage/stage_draw.h"

#include "base/numtext.h"
#include "render/draw_list.h"
#include "render/render.h"
#include "render/transition.h"
#include "stage/camera.h"
#include "stage/easing.h"
#include "stage/sprite.h"
#include "stage/sprite_movie.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"

#include <cstring>
#include <string>

namespace {

// What the sprites of one target share.
struct TargetInfo {
    float halfWidth, halfHeight;
    bool stage; // the stage itself (camera and screen shake apply)
};

// Settings read once per picture by stageBuildFrame: whether the after-picture is being built, the
// EffectSkip bits (bit 0 for stage sprites and bit 1 for window sprites, as shakeOffsets tests
// them) and the window-visible bits.
struct DrawContext {
    bool after;
    int effectSkip;
    int windowVisible;
};

// A sprite counts as a window sprite when flags bit 0 or 1 is set. Its own shake is added unless
// the EffectSkip bit of its class is set. The screen shake is added only on the stage target, when
// the shake flag of its class is on and the sprite does not opt out. Example: flags 1 with
// shakeFlags 2 gets the screen shake, flags 2 never does, and a stage sprite with flags 16 never
// does.
void shakeOffsets(const SpriteSlot &slot, const Sprite &s, bool stage, const DrawContext &c,
                  float *ox, float *oy)
{
    bool window = (s.flags & 3) != 0;
    *ox = *oy = 0;
    if (!(c.effectSkip & (window ? 2 : 1))) {
        *ox += slot.shakeX.offset;
        *oy += slot.shakeY.offset;
    }
    if (!stage)
        return;
    int shakeFlags = g_screenShake.shakeFlags;
    bool screen = window ? !(c.effectSkip & 2) && (shakeFlags & 2) && !(s.flags & 2)
                         : !(c.effectSkip & 1) && (shakeFlags & 1) && !(s.flags & 16);
    if (screen) {
        *ox += g_screenShake.x.offset;
        *oy += g_screenShake.y.offset;
    }
}

// The transform inputs of one sprite: offsets, camera, stage scale.
SpriteTransform transformOf(const SpriteSlot &slot, const Sprite &s, const TargetInfo &target,
                            const DrawContext &c, bool pending)
{
    // The offsets start from the shakes; the camera and the stage scale are added on top of them
    // below.
    float ox, oy;
    shakeOffsets(slot, s, target.stage, c, &ox, &oy);
    SpriteTransform t;
    t.scaleX = s.scaleX;
    t.scaleY = s.scaleY;
    // The camera moves only non-window sprites on the stage target that have flag 32 clear. The
    // after-picture of a sprite with pending changes reads the staged camera values; every other
    // case reads the displayed ones.
    if (target.stage && !(s.flags & 3) && !(s.flags & 32)) {
        bool staged = c.after && pending;
        float cx = staged ? cameraStaged(CamX) : cameraDisplayed(CamX);
        float cy = staged ? cameraStaged(CamY) : cameraDisplayed(CamY);
        float zx = staged ? cameraStaged(CamW) : cameraDisplayed(CamW);
        float zy = staged ? cameraStaged(CamH) : cameraDisplayed(CamH);
        ox += cx;
        oy += cy;
        // Zoom works about the logical centre. With logicalWidth 800, x 600 and zoom 150, ox grows
        // by (600 - 400) * 50 / 100 = 100 and scaleX by 1.5, so the sprite lands at 700, 1.5 times
        // as far from the centre.
        if (zx != 100)
            ox += (s.x - g_stageEnv.logicalWidth / 2.0f) * (zx - 100) / 100;
        if (zy != 100)
            oy += (s.y - g_stageEnv.logicalHeight / 2.0f) * (zy - 100) / 100;
        t.scaleX *= zx / 100;
        t.scaleY *= zy / 100;
    }
    float scale = g_stageEnv.stageScale;
    t.x = s.x + ox;
    t.y = s.y + oy;
    // The stage scale moves every position but resizes only sprites with resolutionMode 1 (by
    // stageScale) or 2 (by altScale). With a stage scale of 1, altScale is not applied at all.
    if (scale != 1.0f) {
        t.x *= scale;
        t.y *= scale;
        if (s.resolutionMode == 1) {
            t.scaleX *= scale;
            t.scaleY *= scale;
        } else if (s.resolutionMode == 2) {
            t.scaleX *= g_stageEnv.altScale;
            t.scaleY *= g_stageEnv.altScale;
        }
    }
    t.rotX = s.rotX;
    t.rotY = s.rotY;
    t.rotZ = s.rotZ;
    // Zero or negative texture sizes are passed on as 1.
    t.textureWidth = s.textureWidth > 0 ? s.textureWidth : 1;
    t.textureHeight = s.textureHeight > 0 ? s.textureHeight : 1;
    t.halfWidth = target.halfWidth;
    t.halfHeight = target.halfHeight;
    return t;
}

// Adds one DrawItem for sprite n, or nothing when the sprite is skipped or has no texture in any
// tile.
void addSprite(DrawList &list, int n, const TargetInfo &target, const DrawContext &c)
{
    SpriteSlot &slot = *spriteSlot(n);
    Sprite *shown = spriteDisplayed(n);
    Sprite *staged = spriteStaged(n);
    bool pending = slot.pending != 0;
    bool fading = slot.crossfade != 0 && g_stageEnv.pixelShaders;
    // The after-picture draws the staged properties of a pending sprite. A crossfading sprite,
    // which needs pixel shaders, draws its displayed properties instead, and the staged textures
    // become the fade's second texture.
    Sprite *props = c.after && pending && !fading ? staged : shown;
    // Sprites are skipped when they have no state or alpha 0, when they are window sprites while
    // window sprites are hidden, when a deletion is pending in the after-picture, or when
    // EffectSkip bit 0 is set and they play a movie of loader type 0 or 1.
    if (!props || props->alpha == 0)
        return;
    if ((props->flags & 1) && !(c.windowVisible & 1))
        return;
    if (c.after && (slot.pending & PendingDelete))
        return;
    if (c.effectSkip & 1) {
        const SpriteMovie *m = movieOf(n);
        if (m && (m->loaderType == 0 || m->loaderType == 1))
            return;
    }
    Sprite *texInst = shown;
    // PendingProps alone means only properties changed, so the textures still come from the
    // displayed state; other pending changes take the staged textures.
    if (!fading && c.after && pending)
        texInst = slot.pending == PendingProps ? shown : staged;
    if (!texInst)
        return;
    const TextureId *fadeTo = fading && staged ? staged->tex.tile : nullptr;
    // A sprite with a render target draws that one texture in every tile slot, so all of its tiles
    // count even where tile[t] is empty.
    bool group = texInst->tex.renderTarget != kNoTexture;
    int tiles = 0;
    for (int t = 0; t < props->tileCount; ++t)
        if (group || texInst->tex.tile[t] != kNoTexture)
            ++tiles;
    if (tiles == 0)
        return;

    // Space for exactly tiles entries is reserved. The fill loop below skips the same empty tiles,
    // so it writes that many.
    DrawItem &item = list.add(static_cast<uint32_t>(tiles));
    // The before-picture reuses the displayed matrix until transformDirty is set, and stores
    // whatever it computes. The after-picture computes its matrix every time and never stores it,
    // so the displayed cache is not overwritten.
    if (!c.after && props == shown && !shown->transformDirty) {
        std::memcpy(item.m, shown->matrix, sizeof item.m);
    } else {
        renderSpriteMatrix(transformOf(slot, *props, target, c, pending), item.m);
        if (!c.after && props == shown) {
            // Shakes and the camera mark the sprite again in every tick that moves them.
            std::memcpy(shown->matrix, item.m, sizeof item.m);
            shown->transformDirty = 0;
        }
    }
    item.alpha = static_cast<uint8_t>(props->alpha);
    item.blendMode = static_cast<uint8_t>(props->blendMode);
    item.colorOp = static_cast<uint8_t>(props->colorOp);
    item.color = props->color;
    // Mask fields are filled only when the first mask tile exists.
    if (texInst->tex.mask[0] != kNoTexture) {
        item.maskDirection = static_cast<uint8_t>(props->maskDirection);
        item.maskVague = static_cast<int16_t>(props->maskVague);
        item.maskThreshold = renderMaskThreshold(props->maskVague, props->maskProgress);
    }
    item.crossfade = fading ? static_cast<uint16_t>(slot.crossfade) : 0;
    DrawTile *out = &list.tiles[item.firstTile];
    for (int t = 0; t < props->tileCount; ++t) {
        TextureId tex = group ? texInst->tex.renderTarget : texInst->tex.tile[t];
        if (tex == kNoTexture)
            continue;
        const SpriteVertex *v = props->tiles[t].v;
        DrawTile &d = *out++;
        d.texture = tex;
        // The second texture is the staged tile at the same index, and it is set only during a
        // crossfade.
        d.texture2 = fadeTo ? fadeTo[t] : kNoTexture;
        d.mask = texInst->tex.mask[t];
        // Left and top come from vertex 0, right from vertex 2 and bottom from vertex 1. The far
        // texture and mask coordinates come from vertex 3.
        d.left = v[0].x;
        d.top = v[0].y;
        d.right = v[2].x;
        d.bottom = v[1].y;
        d.u0 = v[0].u;
        d.v0 = v[0].v;
        d.u1 = v[3].u;
        d.v1 = v[3].v;
        d.mu0 = v[0].u2;
        d.mv0 = v[0].v2;
        d.mu1 = v[3].u2;
        d.mv1 = v[3].v2;
    }
}

} // namespace

// Group lists come first, one for each parent from 1 up whose displayed state has a render target.
// A parent with entries but no displayed state is reported and skipped; one without a target is
// skipped silently. The stage list then takes parent 0's entries: key 0 or above goes into back
// and negative keys into front.
void stageBuildFrame(StageFrame &frame, bool afterPicture)
{
    DrawContext c{afterPicture, g_stageHooks.effectSkip(), g_stageHooks.windowVisible()};
    // The frame is reused between pictures, so the group count and both stage lists are reset
    // here.
    frame.groupCount = 0;
    for (int parent = 1; parent < kSpriteCount; ++parent) {
        int count = 0;
        const DrawEntry *e = drawOrderEntries(parent, &count);
        if (count == 0)
            continue;
        Sprite *group = spriteDisplayed(parent);
        if (!group) {
            char digits[16];
            stageReport(std::string("RenderTextureA ") + itoa10(parent, digits) + " Not Found");
            continue;
        }
        if (group->tex.renderTarget == kNoTexture)
            continue;
        DrawList &list = frame.addGroup(group->tex.renderTarget);
        TargetInfo target{group->textureWidth / 2.0f, group->textureHeight / 2.0f, false};
        for (int i = 0; i < count; ++i)
            addSprite(list, e[i].number, target, c);
    }
    frame.back.reset(kTargetStage, false);
    frame.front.reset(kTargetStage, false);
    TargetInfo stage{renderStageWidth() / 2.0f, renderStageHeight() / 2.0f, true};
    int count = 0;
    const DrawEntry *e = drawOrderEntries(0, &count);
    for (int i = 0; i < count; ++i)
        addSprite(e[i].key >= 0 ? frame.back : frame.front, e[i].number, stage, c);
    // Message layers follow windowVisible bit 1. The message windows move with the screen shake
    // when shake flag bit 1 is on and EffectSkip bit 0 is clear.
    frame.messageLayers = (c.windowVisible & 2) != 0;
    bool shakeWindow = (g_screenShake.shakeFlags & 2) && !(c.effectSkip & 1);
    frame.messageOffsetX = shakeWindow ? g_screenShake.x.offset : 0;
    frame.messageOffsetY = shakeWindow ? g_screenShake.y.offset : 0;
}

bool stageSyncRenderer()
{
    // Returns false and changes nothing while the renderer is not ready.
    if (!renderReady())
        return false;
    const RenderCaps &caps = renderCaps();
    g_stageEnv.textureLimit = caps.textureLimit;
    g_stageEnv.maxTextureWidth = caps.maxTextureWidth;
    g_stageEnv.maxTextureHeight = caps.maxTextureHeight;
    g_stageEnv.pow2Textures = caps.pow2;
    g_stageEnv.squareTextures = caps.square;
    g_stageEnv.mipmaps = caps.mipmap;
    g_stageEnv.pixelShaders = caps.shaders;
    renderSetStageBuilder(stageBuildFrame);
    renderSetFrameTick(stageTick);
    transitionSetCurve(easeValue); // transitions share the stage's easing curves
    return true;
}

// Short-circuit: no frame is rendered unless the sync succeeds.
bool stageDrawFrame() { return stageSyncRenderer() && renderFrame(0, 0, 0, 0); }

void stageInstallRenderer()
{
    // While blur is off, the renderer gets strength 255 rather than the stored strength.
    if (stageSyncRenderer())
        renderSetMotionBlur(g_motionBlur.on, g_motionBlur.on ? g_motionBlur.strength : 255);
}
