// The one file that speaks GL: textures and render targets, the sprite batcher that turns
// DrawLists into draw calls, rectangle copies, readback, and the presentation of the stage into
// the window. Every target keeps row 0 at the top (texture row 0 = first uploaded row), so
// readback needs no flipping; only the window's default framebuffer is bottom-up.

#include "render/gl_backend.h"

#include "render/atlas.h"
#include "render/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

struct Tex {
    GLuint name = 0;
    GLuint fbo = 0; // render targets only
    int width = 0, height = 0;
    int levels = 1;
    int page = -1;       // atlas page holding the texels (name and fbo are then 0), or -1
    int ax = 0, ay = 0;  // top-left texel on that page
    bool opaque = false; // every texel of level 0 has alpha 255
};

// A shared texture holding many small textures (render/atlas.h decides the places).
struct AtlasPage {
    GLuint name = 0;
    GLuint fbo = 0;
    AtlasPageLayout layout;
};

struct Vertex {
    float pos[4];
    float uv[4];    // xy: texture, zw: mask (page coordinates)
    float uv2[2];   // crossfade partner
    float rect[4];  // texture coordinates are clamped to these (left, top, right, bottom) so
    float rect2[4]; // a texture on a page samples as if its edges were clamped on their own
    float rectM[4];
    float misc[4];
    uint8_t operand[4];
    uint8_t ops[4];
    uint8_t slots[4];
};
static_assert(sizeof(Vertex) == 116, "vertex layout is packed");

enum SamplerKind : int { kSamplePoint = 0, kSampleLinear = 1, kSampleLinearMip = 2 };

struct Slot {
    GLuint name = 0;
    int sampler = 0;
};

struct Batch {
    int blend = 1;
    bool full = false;    // some quad has a crossfade partner or a mask
    bool colorOp = false; // some quad has a colour operation
    bool clamp = false;   // some quad samples a page with linear filtering
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
    Slot slots[kBatchTextureUnits];
    int slotCount = 0;
    float pixels = 0; // area its quads cover in the target
};

// A batch that reads several texture units makes every one of its fragments pay for each unit
// on a software rasteriser; past this many pixels a new draw call costs less than a unit more.
constexpr float kSharedUnitPixels = 32768.0f;

constexpr uint32_t kMaxBatchQuads = 16384; // 65536 vertices: 16-bit indices with a base vertex

bool s_ready = false;
bool s_color16 = false;
GlbLimits s_limits;
std::unordered_map<TextureId, Tex> s_textures;
TextureId s_nextId = 1;
std::vector<AtlasPage> s_pages;

// The multisampled stage: while a frame composes the stage with multisampling on, lists drawn
// into the stage go to this buffer, which is resolved into the stage picture at the end. The
// stage picture is the truth: what else writes it (transitions, copies) is copied back into
// the buffer before the next multisampled composition.
struct StageSamples {
    int samples = 0;
    GLuint fbo = 0, buffer = 0;
    int width = 0, height = 0;
    bool active = false;         // a composition is drawing into the buffer
    uint32_t stageWrites = 0;    // writes into the stage picture
    uint32_t syncedWrites = ~0u; // stageWrites when the buffer last equalled the stage
};
StageSamples s_ms;

// Sprite program variants by [full][units 1, 2, 4, 8][colour operation][preparation], linked
// when a batch first needs one.
constexpr int kUnitVariants = 4;
struct SpriteProgram {
    GLuint name = 0;
    GLint flipY = -1;
    bool failed = false;
};
SpriteProgram s_spritePrograms[2][kUnitVariants][2][3];
SpriteProgram s_plainProgram;
GLuint s_presentProgram = 0;
GLint s_uMode = -1, s_uSrcSize = -1, s_uDst = -1, s_uWinH = -1, s_uBottomUp = -1, s_uK = -1;
GLuint s_vao = 0, s_vbo = 0, s_ibo = 0, s_emptyVao = 0;
GLuint s_samplers[3] = {0, 0, 0};
GLuint s_scratchFbo = 0, s_readFbo = 0;
GLuint s_wallpaper = 0;
int s_wallpaperW = 0, s_wallpaperH = 0;
Tex s_backBuffer; // headless window picture

// Headless, nothing shows the back buffer: only a read of the window does. A frame's
// presentation is therefore kept as a promise and carried out when the window is read, or
// before anything but the next frame changes the stage picture it would show. A newer frame
// replaces it unperformed. Frames with an overlay (the in-window menu) present at once, since
// the overlay's textures may be gone by the time a read comes.
struct PendingPresent {
    bool active = false;
    GlbPresent present;
};
PendingPresent s_pending;
bool s_composing = false; // a frame is composing the stage; its own presentation follows
void performPendingPresent();

// What each unit holds, so that only real changes count as binds.
GLuint s_unitTex[kBatchTextureUnits];
GLuint s_unitSampler[kBatchTextureUnits];

std::vector<Vertex> s_vertices;
std::vector<Batch> s_batches;

// The first quad of a list, when it is an opaque picture laid texel for texel onto the target
// (a background, typically): it is copied with a framebuffer blit instead of drawn. Drivers
// copy such rectangles as plain memory, where a software rasteriser would run the fragment
// program for every pixel of the stage.
struct LeadingCopy {
    bool active = false;
    const Tex *source = nullptr;
    int srcX0 = 0, srcY0 = 0, srcX1 = 0, srcY1 = 0; // texels of the GL texture (may be reversed)
    int dstX0 = 0, dstY0 = 0, dstX1 = 0, dstY1 = 0; // target pixels, row 0 at the top
};
LeadingCopy s_leadingCopy;

GLuint compile(GLenum type, const std::vector<const char *> &parts, std::string &error)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, static_cast<GLsizei>(parts.size()), parts.data(), nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("CreatePixelShader ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(const char *vs, const std::vector<const char *> &fs, std::string &error)
{
    GLuint v = compile(GL_VERTEX_SHADER, {vs}, error);
    if (!v)
        return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("CreatePixelShader link ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The variant for a batch, linked on first use; null (reported once) when it cannot be built.
const SpriteProgram *spriteProgram(bool full, int units, bool colorOp, int prep,
                                   std::string *error = nullptr, bool plain = false)
{
    SpriteProgram &p =
        plain ? s_plainProgram : s_spritePrograms[full ? 1 : 0][units][colorOp ? 1 : 0][prep];
    if (p.name)
        return &p;
    if (p.failed)
        return nullptr;
    std::string defines = "#version 330 core\n#define UNITS " + std::to_string(1 << units) +
                          "\n#define FULL " + (full ? "1" : "0") + "\n#define COLOROP " +
                          (colorOp ? "1" : "0") + "\n#define PREP " + std::to_string(prep) + "\n";
    std::string why;
    p.name = plain ? link(kPlainVertexShader, {kPlainFragmentShader}, why)
                   : link(kSpriteVertexShader,
                          {defines.c_str(), kSpriteFragmentCommon, kSpriteFragmentMain}, why);
    if (!p.name) {
        p.failed = true;
        renderReport(why);
        if (error)
            *error = why;
        return nullptr;
    }
    glUseProgram(p.name);
    p.flipY = glGetUniformLocation(p.name, "u_flipY");
    for (int i = 0; i < (1 << units); ++i) {
        std::string name = "u_tex[" + std::to_string(i) + "]";
        glUniform1i(glGetUniformLocation(p.name, name.c_str()), i);
    }
    return &p;
}

void deletePrograms()
{
    for (auto &a : s_spritePrograms)
        for (auto &b : a)
            for (auto &c : b)
                for (SpriteProgram &p : c) {
                    if (p.name)
                        glDeleteProgram(p.name);
                    p = SpriteProgram{};
                }
    if (s_plainProgram.name)
        glDeleteProgram(s_plainProgram.name);
    s_plainProgram = SpriteProgram{};
    if (s_presentProgram)
        glDeleteProgram(s_presentProgram);
    s_presentProgram = 0;
}

bool makeSpareTarget(TextureId id);

const Tex *findTex(TextureId id)
{
    auto it = s_textures.find(id);
    if (it == s_textures.end() && (id == kTargetSecond || id == kTargetScratch) &&
        makeSpareTarget(id))
        it = s_textures.find(id);
    return it == s_textures.end() ? nullptr : &it->second;
}

void resetUnits()
{
    for (int i = 0; i < kBatchTextureUnits; ++i) {
        s_unitTex[i] = 0;
        s_unitSampler[i] = 0;
    }
}

void bindUnit(int unit, GLuint texture, GLuint sampler, RenderStats *stats)
{
    if (s_unitTex[unit] != texture) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        s_unitTex[unit] = texture;
        if (stats)
            ++stats->textureBinds;
    }
    if (s_unitSampler[unit] != sampler) {
        glBindSampler(unit, sampler);
        s_unitSampler[unit] = sampler;
    }
}

void unbindAll()
{
    for (int i = 0; i < kBatchTextureUnits; ++i)
        if (s_unitTex[i]) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    resetUnits();
    glActiveTexture(GL_TEXTURE0);
}

void setBlend(int mode)
{
    if (mode == 0) {
        glDisable(GL_BLEND); // source one, destination zero: nothing of the target is read
        return;
    }
    glEnable(GL_BLEND);
    switch (mode) {
    case 2:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 3:
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 4:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    case 5:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
    case 6:
        glBlendEquation(GL_MAX);
        break;
    case 7:
        glBlendEquation(GL_MIN);
        break;
    case 8:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR);
        break;
    default:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

int blendPrep(int mode)
{
    switch (mode) {
    case 4:
    case 7:
        return kPrepTowardsWhite;
    case 5:
    case 6:
    case 8:
        return kPrepPremultiply;
    default:
        return kPrepNone;
    }
}

// Finds or assigns a unit of the batch for (texture, sampler); -1 when all units are taken.
int slotFor(Batch &batch, GLuint name, int sampler)
{
    for (int i = 0; i < batch.slotCount; ++i)
        if (batch.slots[i].name == name && batch.slots[i].sampler == sampler)
            return i;
    if (batch.slotCount == kBatchTextureUnits)
        return -1;
    batch.slots[batch.slotCount] = {name, sampler};
    return batch.slotCount++;
}

void transform(const float m[4][4], float x, float y, float out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = x * m[0][j] + y * m[1][j] + m[3][j];
}

GLuint texName(const Tex &t) { return t.page >= 0 ? s_pages[t.page].name : t.name; }

// Where a texture's (u, v) lies in the GL texture that holds it, and the clamp rectangle.
struct TexMap {
    float su = 1, sv = 1, ou = 0, ov = 0;
    float rect[4] = {0, 0, 1, 1};
};

TexMap texMap(const Tex *t)
{
    TexMap m;
    if (!t || t->page < 0)
        return m;
    float p = static_cast<float>(s_pages[t->page].layout.size);
    m.su = t->width / p;
    m.sv = t->height / p;
    m.ou = t->ax / p;
    m.ov = t->ay / p;
    m.rect[0] = (t->ax + 0.5f) / p;
    m.rect[1] = (t->ay + 0.5f) / p;
    m.rect[2] = (t->ax + t->width - 0.5f) / p;
    m.rect[3] = (t->ay + t->height - 0.5f) / p;
    return m;
}

// Target pixel positions of a quad's corners (top-left, bottom-left, top-right, bottom-right).
void cornerPixels(const Vertex *v, float halfW, float halfH, float px[4], float py[4])
{
    for (int k = 0; k < 4; ++k) {
        float w = v[k].pos[3] != 0 ? v[k].pos[3] : 1;
        px[k] = (v[k].pos[0] / w + 1) * halfW;
        py[k] = (1 - v[k].pos[1] / w) * halfH;
    }
}

bool nearWhole(float f) { return std::fabs(f - std::nearbyint(f)) < 1e-3f; }

// True when the quad lays texels onto target pixels one to one, unrotated, on whole pixels.
// Linear filtering then reads every texel at its centre, and point sampling, which a software
// rasteriser does at a fraction of the cost, gives the same picture.
bool pixelExact(const Vertex *v, const Tex &tex, const DrawTile &tile, float halfW, float halfH)
{
    float px[4], py[4];
    cornerPixels(v, halfW, halfH, px, py);
    const float eps = 1e-3f;
    if (std::fabs(px[0] - px[1]) > eps || std::fabs(px[2] - px[3]) > eps ||
        std::fabs(py[0] - py[2]) > eps || std::fabs(py[1] - py[3]) > eps)
        return false;
    float texelsX = std::fabs(tile.u1 - tile.u0) * tex.width;
    float texelsY = std::fabs(tile.v1 - tile.v0) * tex.height;
    return std::fabs(std::fabs(px[2] - px[0]) - texelsX) < eps &&
           std::fabs(std::fabs(py[1] - py[0]) - texelsY) < eps && nearWhole(px[0]) &&
           nearWhole(py[0]) && nearWhole(tile.u0 * tex.width) && nearWhole(tile.v0 * tex.height);
}

// Pixels of the target a quad covers (from its clip-space corners).
float quadPixels(const Vertex *v, float halfW, float halfH)
{
    float x[4], y[4];
    cornerPixels(v, halfW, halfH, x, y);
    // Corners are top-left, bottom-left, top-right, bottom-right: walk 0, 1, 3, 2.
    const int order[4] = {0, 1, 3, 2};
    float twice = 0;
    for (int k = 0; k < 4; ++k) {
        int a = order[k], b = order[(k + 1) % 4];
        twice += x[a] * y[b] - x[b] * y[a];
    }
    return std::fabs(twice) * 0.5f;
}

void emitQuad(const DrawItem &item, const DrawTile &tile, const Tex *tex, const Tex *tex2,
              const Tex *mask, int op, int prep, int s0, int s1, int s2)
{
    const float xs[4] = {tile.left, tile.left, tile.right, tile.right};
    const float ys[4] = {tile.top, tile.bottom, tile.top, tile.bottom};
    const float us[4] = {tile.u0, tile.u0, tile.u1, tile.u1};
    const float vs[4] = {tile.v0, tile.v1, tile.v0, tile.v1};
    const float mus[4] = {tile.mu0, tile.mu0, tile.mu1, tile.mu1};
    const float mvs[4] = {tile.mv0, tile.mv1, tile.mv0, tile.mv1};
    TexMap m0 = texMap(tex), m1 = texMap(tex2), mm = texMap(mask);
    Vertex v;
    v.misc[0] = item.alpha / 255.0f;
    v.misc[1] = item.crossfade / 256.0f;
    v.misc[2] = static_cast<float>(item.maskVague);
    v.misc[3] = item.maskThreshold;
    v.operand[0] = static_cast<uint8_t>(item.color >> 16);
    v.operand[1] = static_cast<uint8_t>(item.color >> 8);
    v.operand[2] = static_cast<uint8_t>(item.color);
    v.operand[3] = static_cast<uint8_t>(item.color >> 24);
    v.ops[0] = static_cast<uint8_t>(op);
    v.ops[1] = static_cast<uint8_t>(prep);
    v.ops[2] = item.maskDirection ? 1 : 0;
    v.ops[3] = item.opaqueSource ? 1 : 0;
    v.slots[0] = static_cast<uint8_t>(s0);
    v.slots[1] = static_cast<uint8_t>(s1);
    v.slots[2] = static_cast<uint8_t>(s2);
    v.slots[3] = 0;
    std::memcpy(v.rect, m0.rect, sizeof v.rect);
    std::memcpy(v.rect2, m1.rect, sizeof v.rect2);
    std::memcpy(v.rectM, mm.rect, sizeof v.rectM);
    for (int k = 0; k < 4; ++k) {
        transform(item.m, xs[k], ys[k], v.pos);
        v.uv[0] = m0.ou + us[k] * m0.su;
        v.uv[1] = m0.ov + vs[k] * m0.sv;
        v.uv[2] = mm.ou + mus[k] * mm.su;
        v.uv[3] = mm.ov + mvs[k] * mm.sv;
        v.uv2[0] = m1.ou + us[k] * m1.su;
        v.uv2[1] = m1.ov + vs[k] * m1.sv;
        s_vertices.push_back(v);
    }
    // A quad without depth variation is affine: dividing by its one w changes nothing in the
    // picture and lets the rasteriser take its rectangle paths.
    Vertex *q = &s_vertices[s_vertices.size() - 4];
    float w = q[0].pos[3];
    if (w != 0 && w != 1 && q[1].pos[3] == w && q[2].pos[3] == w && q[3].pos[3] == w)
        for (int k = 0; k < 4; ++k) {
            q[k].pos[0] /= w;
            q[k].pos[1] /= w;
            q[k].pos[2] /= w;
            q[k].pos[3] = 1;
        }
}

// Makes the list's first quad (v, unmasked, without a crossfade or colour operation) the
// leading copy when it is an opaque picture laid texel for texel onto the target.
bool takeLeadingCopy(const DrawItem &item, const DrawTile &tile, const Tex &tex, int blend,
                     const Vertex *v, float halfW, float halfH)
{
    if (item.alpha != 255 || !(blend == 0 || (blend == 1 && tex.opaque)) || tex.levels != 1 ||
        !pixelExact(v, tex, tile, halfW, halfH))
        return false;
    float px[4], py[4];
    cornerPixels(v, halfW, halfH, px, py);
    auto whole = [](float f) { return static_cast<int>(std::lround(f)); };
    LeadingCopy &c = s_leadingCopy;
    c.active = true;
    c.source = &tex;
    c.srcX0 = whole(tile.u0 * tex.width) + tex.ax;
    c.srcX1 = whole(tile.u1 * tex.width) + tex.ax;
    c.srcY0 = whole(tile.v0 * tex.height) + tex.ay;
    c.srcY1 = whole(tile.v1 * tex.height) + tex.ay;
    c.dstX0 = whole(px[0]);
    c.dstX1 = whole(px[2]);
    c.dstY0 = whole(py[0]);
    c.dstY1 = whole(py[1]);
    return true;
}

// Builds the vertices and batches of a list (items drawn in order) for a target of
// width x height pixels. With copyAllowed, an opaque first quad may become s_leadingCopy.
void buildBatches(const DrawList &list, const Tex *target, int width, int height, bool copyAllowed)
{
    s_vertices.clear();
    s_batches.clear();
    s_leadingCopy = LeadingCopy{};
    bool firstQuad = true;
    uint32_t quad = 0;
    float halfW = width * 0.5f, halfH = height * 0.5f;
    for (const DrawItem &item : list.items) {
        if (item.alpha == 0 || item.tileCount == 0)
            continue;
        int blend = item.blendMode <= 8 ? item.blendMode : 1;
        int prep = blendPrep(blend);
        int sampler = item.filter == DrawFilter::Point ? kSamplePoint : kSampleLinear;
        uint32_t end = std::min<uint32_t>(item.firstTile + item.tileCount,
                                          static_cast<uint32_t>(list.tiles.size()));
        for (uint32_t t = item.firstTile; t < end; ++t) {
            const DrawTile &tile = list.tiles[t];
            const Tex *tex = findTex(tile.texture);
            if (!tex || tex == target)
                continue; // a freed texture, or the target itself: nothing sensible to draw
            const Tex *tex2 = tile.texture2 ? findTex(tile.texture2) : nullptr;
            const Tex *mask = tile.mask ? findTex(tile.mask) : nullptr;
            if (tex2 == target)
                tex2 = nullptr;
            if (mask == target)
                mask = nullptr;
            if (item.crossfade == 0)
                tex2 = nullptr;
            // Masked and crossfading sprites know only multiply and add.
            int op = item.colorOp;
            if ((tex2 || mask) && op != 4 && op != 7)
                op = 0;
            int texSampler =
                sampler == kSampleLinear && tex->levels > 1 ? kSampleLinearMip : sampler;
            emitQuad(item, tile, tex, tex2, mask, op, prep, 0, kNoSlot, kNoSlot);
            Vertex *v = &s_vertices[s_vertices.size() - 4];
            float pixels = quadPixels(v, halfW, halfH);
            if (texSampler != kSamplePoint && !tex2 && pixelExact(v, *tex, tile, halfW, halfH))
                texSampler = kSamplePoint;
            bool first = firstQuad;
            firstQuad = false;
            if (copyAllowed && first && !tex2 && !mask && op == 0 &&
                takeLeadingCopy(item, tile, *tex, blend, v, halfW, halfH)) {
                s_vertices.clear();
                continue;
            }
            // An opaque picture drawn whole over a large area needs no blending: the target
            // is not read at all. (Small quads keep their batch instead.)
            int quadBlend = blend;
            if (blend == 1 && item.alpha == 255 && (tex->opaque || item.opaqueSource) && !tex2 &&
                !mask && op == 0 && pixels > kSharedUnitPixels)
                quadBlend = 0;
            for (int attempt = 0; attempt < 2; ++attempt) {
                bool fresh = s_batches.empty() || s_batches.back().blend != quadBlend ||
                             s_batches.back().quadCount >= kMaxBatchQuads;
                if (fresh) {
                    Batch b;
                    b.blend = quadBlend;
                    b.firstQuad = quad;
                    s_batches.push_back(b);
                }
                Batch &batch = s_batches.back();
                Batch saved = batch;
                int s0 = slotFor(batch, texName(*tex), texSampler);
                int s1 = tex2 ? slotFor(batch, texName(*tex2), texSampler) : kNoSlot;
                int s2 = mask ? slotFor(batch, texName(*mask), kSampleLinear) : kNoSlot;
                // A unit more is worth it only for small areas (see kSharedUnitPixels).
                bool widened = batch.slotCount > saved.slotCount && saved.slotCount > 0 &&
                               batch.pixels + pixels > kSharedUnitPixels;
                if (s0 < 0 || s1 < 0 || s2 < 0 || (widened && attempt == 0)) {
                    batch = saved;
                    Batch b;
                    b.blend = quadBlend;
                    b.firstQuad = quad;
                    s_batches.push_back(b);
                    continue;
                }
                for (int k = 0; k < 4; ++k) {
                    v[k].slots[0] = static_cast<uint8_t>(s0);
                    v[k].slots[1] = static_cast<uint8_t>(s1);
                    v[k].slots[2] = static_cast<uint8_t>(s2);
                }
                batch.full = batch.full || tex2 || mask || item.opaqueSource;
                batch.clamp = batch.clamp || (tex->page >= 0 && texSampler != kSamplePoint);
                batch.colorOp = batch.colorOp || op != 0;
                batch.pixels += pixels;
                ++batch.quadCount;
                ++quad;
                break;
            }
        }
    }
}

// The framebuffer to read a texture's texels from: its own, its atlas page's (where they
// start at ax, ay), or the spare read framebuffer with the texture attached for the moment.
// Bound for reading; detachReadSource undoes the attachment.
GLuint attachReadSource(const Tex &t)
{
    GLuint fbo = t.page >= 0 ? s_pages[t.page].fbo : t.fbo;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo ? fbo : s_readFbo);
    if (!fbo) {
        fbo = s_readFbo;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
    }
    return fbo;
}

void detachReadSource(GLuint fbo)
{
    if (fbo != s_readFbo)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

void copyLeadingQuad(GLuint fbo)
{
    const LeadingCopy &c = s_leadingCopy;
    GLuint source = attachReadSource(*c.source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(c.srcX0, c.srcY0, c.srcX1, c.srcY1, c.dstX0, c.dstY0, c.dstX1, c.dstY1,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    detachReadSource(source);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// Draws a list into an FBO (0 = the window's default framebuffer) of width x height.
bool drawInto(GLuint fbo, int width, int height, float flipY, const DrawList &list,
              const Tex *target, RenderStats &stats)
{
    // Only a target's own single-sampled picture can receive a copy (not the multisampled
    // buffer, not the window).
    buildBatches(list, target, width, height, target && target->fbo == fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    if (list.clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (s_leadingCopy.active) {
        copyLeadingQuad(fbo);
        ++stats.drawCalls;
    }
    if (s_vertices.empty())
        return true;
    GLuint program = 0;
    glBindVertexArray(s_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s_vertices.size() * sizeof(Vertex)),
                 s_vertices.data(), GL_STREAM_DRAW);
    for (const Batch &b : s_batches) {
        if (b.quadCount == 0)
            continue;
        int units = b.slotCount <= 1 ? 0 : b.slotCount <= 2 ? 1 : b.slotCount <= 4 ? 2 : 3;
        bool plain = !b.full && !b.colorOp && !b.clamp && b.slotCount == 1 &&
                     blendPrep(b.blend) == kPrepNone;
        const SpriteProgram *sp =
            spriteProgram(b.full, units, b.colorOp, blendPrep(b.blend), nullptr, plain);
        if (!sp)
            continue;
        if (program != sp->name) {
            program = sp->name;
            glUseProgram(program);
            glUniform1f(sp->flipY, flipY);
        }
        setBlend(b.blend);
        for (int i = 0; i < b.slotCount; ++i)
            bindUnit(i, b.slots[i].name, s_samplers[b.slots[i].sampler], &stats);
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(b.quadCount * 6),
                                 GL_UNSIGNED_SHORT, nullptr, static_cast<GLint>(b.firstQuad * 4));
        ++stats.drawCalls;
        stats.quads += b.quadCount;
    }
    glBindVertexArray(0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    return true;
}

void makeFbo(Tex &t)
{
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
}

bool allocTexture(Tex &t, int width, int height, int levels, std::string &error)
{
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (int level = 0; level < levels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, std::max(1, width >> level),
                     std::max(1, height >> level), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    resetUnits();
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = err == GL_OUT_OF_MEMORY ? "E_OUTOFMEMORY" : "D3DERR_INVALIDCALL";
        glDeleteTextures(1, &t.name);
        t.name = 0;
        return false;
    }
    t.width = width;
    t.height = height;
    t.levels = levels;
    return true;
}

void clearLevel(GLuint name, int level, float r, float g, float b, float a)
{
    glBindFramebuffer(GL_FRAMEBUFFER, s_scratchFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The second and scratch pictures are made (opaque black, stage-sized) when first used: most
// frames never need them, and each is a whole stage of memory.
bool makeSpareTarget(TextureId id)
{
    auto stage = s_textures.find(kTargetStage);
    if (stage == s_textures.end())
        return false;
    Tex t;
    std::string error;
    if (!allocTexture(t, stage->second.width, stage->second.height, 1, error))
        return false;
    makeFbo(t);
    clearLevel(t.name, 0, 0, 0, 0, 1);
    s_textures[id] = t;
    return true;
}

void freeTex(Tex &t)
{
    if (t.fbo)
        glDeleteFramebuffers(1, &t.fbo);
    if (t.name)
        glDeleteTextures(1, &t.name);
    t = Tex{};
    resetUnits();
}

// ---- atlas pages ----

void clearPageRect(const AtlasPage &p, int x, int y, int w, int h)
{
    glBindFramebuffer(GL_FRAMEBUFFER, p.fbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int pageLimit() { return std::min(s_limits.maxTextureSize, 4096); }

bool makePage(AtlasPage &p, int size, std::string &error)
{
    Tex t;
    if (!allocTexture(t, size, size, 1, error))
        return false;
    makeFbo(t);
    p.name = t.name;
    p.fbo = t.fbo;
    atlasPageInit(p.layout, size);
    clearPageRect(p, 0, 0, size, size);
    return true;
}

// Doubles a page: a new texture with the old texels at its top-left (their places hold).
bool growPage(AtlasPage &p)
{
    AtlasPageLayout grown = p.layout;
    if (!atlasGrow(grown, pageLimit()))
        return false;
    AtlasPage bigger;
    std::string error;
    if (!makePage(bigger, grown.size, error))
        return false;
    int old = p.layout.size;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, p.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bigger.fbo);
    glBlitFramebuffer(0, 0, old, old, 0, 0, old, old, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &p.fbo);
    glDeleteTextures(1, &p.name);
    p.name = bigger.name;
    p.fbo = bigger.fbo;
    p.layout = grown;
    resetUnits();
    return true;
}

// Places a texture on a page (growing pages, then adding one, as needed); its texels start
// transparent black. False when no page can take it.
bool atlasAllocate(Tex &t, int width, int height)
{
    auto take = [&](size_t index) {
        AtlasPage &p = s_pages[index];
        int x = 0, y = 0;
        do {
            if (atlasPlace(p.layout, width, height, x, y)) {
                t.page = static_cast<int>(index);
                t.ax = x;
                t.ay = y;
                t.width = width;
                t.height = height;
                t.levels = 1;
                clearPageRect(p, x, y, width, height);
                return true;
            }
        } while (growPage(p));
        return false;
    };
    for (size_t i = 0; i < s_pages.size(); ++i)
        if (take(i))
            return true;
    AtlasPage page;
    std::string error;
    if (!makePage(page, std::min(kAtlasFirstSize, pageLimit()), error))
        return false;
    s_pages.push_back(page);
    return take(s_pages.size() - 1);
}

void freePages()
{
    for (AtlasPage &p : s_pages) {
        glDeleteFramebuffers(1, &p.fbo);
        glDeleteTextures(1, &p.name);
    }
    s_pages.clear();
    resetUnits();
}

void setupVertexArray()
{
    glGenVertexArrays(1, &s_vao);
    glGenBuffers(1, &s_vbo);
    glGenBuffers(1, &s_ibo);
    glBindVertexArray(s_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
    auto at = [](size_t offset) { return reinterpret_cast<const void *>(offset); };
    GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, misc)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, operand)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(Vertex, ops)));
    glEnableVertexAttribArray(5);
    glVertexAttribIPointer(5, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(Vertex, slots)));
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, uv2)));
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, rect)));
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, rect2)));
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, rectM)));
    // Quads are strips of top-left, bottom-left, top-right, bottom-right.
    std::vector<uint16_t> indices(kMaxBatchQuads * 6);
    for (uint32_t q = 0; q < kMaxBatchQuads; ++q) {
        uint16_t base = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {base,
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + q * 6);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                 indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    glGenVertexArrays(1, &s_emptyVao);
}

void setupSamplers()
{
    glGenSamplers(3, s_samplers);
    const GLint mins[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    const GLint mags[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    for (int i = 0; i < 3; ++i) {
        glSamplerParameteri(s_samplers[i], GL_TEXTURE_MIN_FILTER, mins[i]);
        glSamplerParameteri(s_samplers[i], GL_TEXTURE_MAG_FILTER, mags[i]);
        glSamplerParameteri(s_samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s_samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// Copies rows into a tightly packed buffer, quantising to 4 bits per channel in 16-bit mode.
const uint8_t *prepareRows(const uint8_t *pixels, int w, int h, int stride,
                           std::vector<uint8_t> &buffer)
{
    if (!s_color16 && stride == w * 4)
        return pixels;
    buffer.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = pixels + static_cast<size_t>(y) * stride;
        uint8_t *dst = buffer.data() + static_cast<size_t>(y) * w * 4;
        if (s_color16)
            for (int i = 0; i < w * 4; ++i)
                dst[i] = static_cast<uint8_t>((src[i] >> 4) * 17);
        else
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    }
    return buffer.data();
}

bool ensureBackBuffer(int width, int height)
{
    if (s_backBuffer.name && s_backBuffer.width == width && s_backBuffer.height == height)
        return true;
    freeTex(s_backBuffer);
    std::string error;
    if (!allocTexture(s_backBuffer, width, height, 1, error))
        return false;
    makeFbo(s_backBuffer);
    return true;
}

void presentQuad(int mode, GLuint texture, int srcW, int srcH, const RenderRect &dst, int winH,
                 bool bottomUp, float k)
{
    glUseProgram(s_presentProgram);
    glUniform1i(s_uMode, mode);
    glUniform2f(s_uSrcSize, static_cast<float>(srcW), static_cast<float>(srcH));
    glUniform4f(s_uDst, static_cast<float>(dst.x), static_cast<float>(dst.y),
                static_cast<float>(dst.w), static_cast<float>(dst.h));
    glUniform1f(s_uWinH, static_cast<float>(winH));
    glUniform1i(s_uBottomUp, bottomUp ? 1 : 0);
    glUniform1f(s_uK, k);
    bindUnit(0, texture, s_samplers[kSamplePoint], nullptr);
    glDisable(GL_BLEND);
    glBindVertexArray(s_emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glEnable(GL_BLEND);
}

// A 1:1 copy, or the driver's own stretch (direct presentation): a framebuffer blit.
void blitStage(const Tex &stage, GLuint fbo, const RenderRect &r, int windowHeight, bool bottomUp)
{
    bool oneToOne = r.w == stage.width && r.h == stage.height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, stage.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    int top = bottomUp ? windowHeight - r.y : r.y;
    int bottom = bottomUp ? windowHeight - (r.y + r.h) : r.y + r.h;
    glBlitFramebuffer(0, 0, stage.width, stage.height, r.x, top, r.x + r.w, bottom,
                      GL_COLOR_BUFFER_BIT, oneToOne ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// Scales the stage into the picture rectangle with the plain or a shader presenter's kernel;
// false when a blit does the job instead (1:1, or the direct presentation).
bool presentWithFilter(const GlbPresent &p, const Tex &stage, bool bottomUp)
{
    const RenderRect &r = p.plan.picture;
    if ((r.w == stage.width && r.h == stage.height) || p.plan.presenter == Presenter::Direct)
        return false;
    int mode = kPresentPoint;
    float k = 1;
    if (p.plan.presenter == Presenter::Plain) {
        mode = p.plan.pointSampling ? kPresentPoint : kPresentLinear;
    } else {
        mode = p.plan.filter == 3   ? kPresentSharp
               : p.plan.filter == 4 ? kPresentLanczos1
               : p.plan.filter == 5 ? kPresentBiQuad
               : p.plan.filter == 6 ? kPresentBiCubic
                                    : kPresentLanczos2;
        k = std::max(1.0f, (static_cast<float>(p.quadWidth) / stage.width - 1) * 0.5f + 1);
    }
    presentQuad(mode, stage.name, stage.width, stage.height, r, p.windowHeight, bottomUp, k);
    return true;
}

} // namespace

bool glbInit(bool color16, std::string &error)
{
    if (s_ready)
        return true;
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        return false;
    }
    s_color16 = color16;
    // The plainest and the richest variants now, so that a fault in the sources shows at once.
    if (!spriteProgram(false, 0, false, kPrepNone, &error) ||
        !spriteProgram(false, 0, false, kPrepNone, &error, true) ||
        !spriteProgram(true, kUnitVariants - 1, true, kPrepTowardsWhite, &error)) {
        deletePrograms();
        return false;
    }
    s_presentProgram = link(kPresentVertexShader, {kPresentFragmentShader}, error);
    if (!s_presentProgram) {
        deletePrograms();
        return false;
    }
    glUseProgram(s_presentProgram);
    glUniform1i(glGetUniformLocation(s_presentProgram, "u_src"), 0);
    s_uMode = glGetUniformLocation(s_presentProgram, "u_mode");
    s_uSrcSize = glGetUniformLocation(s_presentProgram, "u_srcSize");
    s_uDst = glGetUniformLocation(s_presentProgram, "u_dst");
    s_uWinH = glGetUniformLocation(s_presentProgram, "u_winH");
    s_uBottomUp = glGetUniformLocation(s_presentProgram, "u_bottomUp");
    s_uK = glGetUniformLocation(s_presentProgram, "u_k");
    glUseProgram(0);

    setupVertexArray();
    setupSamplers();
    glGenFramebuffers(1, &s_scratchFbo);
    glGenFramebuffers(1, &s_readFbo);
    // Default state: no culling, no depth, nothing clipped by depth, blending on.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_CLAMP);
    glDisable(GL_DITHER);
    glDisable(GL_MULTISAMPLE);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    resetUnits();

    GLint maxTex = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    s_limits.maxTextureSize = maxTex;
    s_limits.maxSamples = maxSamples;
    s_limits.renderer = std::string(reinterpret_cast<const char *>(glGetString(GL_RENDERER))) +
                        " / " + reinterpret_cast<const char *>(glGetString(GL_VERSION));
    s_ready = true;
    return true;
}

void glbShutdown()
{
    if (!s_ready)
        return;
    s_pending.active = false;
    s_composing = false;
    for (auto &entry : s_textures)
        if (entry.second.page < 0)
            freeTex(entry.second);
    s_textures.clear();
    freePages();
    glbFreeStageSamples();
    freeTex(s_backBuffer);
    if (s_wallpaper)
        glDeleteTextures(1, &s_wallpaper);
    s_wallpaper = 0;
    glDeleteSamplers(3, s_samplers);
    glDeleteFramebuffers(1, &s_scratchFbo);
    glDeleteFramebuffers(1, &s_readFbo);
    glDeleteBuffers(1, &s_vbo);
    glDeleteBuffers(1, &s_ibo);
    glDeleteVertexArrays(1, &s_vao);
    glDeleteVertexArrays(1, &s_emptyVao);
    deletePrograms();
    s_vertices.clear();
    s_vertices.shrink_to_fit();
    s_batches.clear();
    s_ready = false;
}

bool glbReady() { return s_ready; }
const GlbLimits &glbLimits() { return s_limits; }

bool glbCreateStageTargets(int width, int height, std::string &error)
{
    glbFreeStageTargets();
    Tex t;
    if (!allocTexture(t, width, height, 1, error))
        return false;
    makeFbo(t);
    clearLevel(t.name, 0, 0, 0, 0, 1);
    s_textures[kTargetStage] = t; // the other two when first used (makeSpareTarget)
    return true;
}

void glbFreeStageTargets()
{
    performPendingPresent(); // the promised picture is made of these targets
    for (TextureId id : {kTargetStage, kTargetSecond, kTargetScratch}) {
        auto it = s_textures.find(id);
        if (it != s_textures.end()) {
            freeTex(it->second);
            s_textures.erase(it);
        }
    }
}

TextureId glbCreateTexture(int width, int height, int levels, bool renderTarget, std::string &error)
{
    if (!s_ready) {
        error = "D3DERR_INVALIDDEVICE";
        return kNoTexture;
    }
    if (width <= 0 || height <= 0 || width > s_limits.maxTextureSize ||
        height > s_limits.maxTextureSize) {
        error = "D3DERR_INVALIDCALL";
        return kNoTexture;
    }
    Tex t;
    bool shared = !renderTarget && levels <= 1 && width <= kAtlasMaxSide &&
                  height <= kAtlasMaxSide && atlasAllocate(t, width, height);
    if (!shared) {
        if (!allocTexture(t, width, height, std::max(1, levels), error))
            return kNoTexture;
        for (int level = 0; level < t.levels; ++level)
            clearLevel(t.name, level, 0, 0, 0, 0);
        if (renderTarget)
            makeFbo(t);
    }
    TextureId id = s_nextId++;
    s_textures[id] = t;
    return id;
}

void glbFreeTexture(TextureId texture)
{
    if (texture == kTargetStage || texture == kTargetSecond || texture == kTargetScratch)
        return;
    auto it = s_textures.find(texture);
    if (it == s_textures.end())
        return;
    const Tex &t = it->second;
    if (t.page >= 0)
        atlasRelease(s_pages[t.page].layout, t.ax, t.ay, t.width, t.height);
    else
        freeTex(it->second);
    s_textures.erase(it);
}

bool glbTextureSize(TextureId texture, int &width, int &height)
{
    const Tex *t = findTex(texture);
    width = t ? t->width : 0;
    height = t ? t->height : 0;
    return t != nullptr;
}

int glbTextureLevels(TextureId texture)
{
    const Tex *t = findTex(texture);
    return t ? t->levels : 0;
}

bool glbWriteTexture(TextureId texture, int level, int x, int y, int w, int h,
                     const uint8_t *pixels, int strideBytes)
{
    const Tex *t = findTex(texture);
    if (!t || level < 0 || level >= t->levels)
        return false;
    int lw = std::max(1, t->width >> level), lh = std::max(1, t->height >> level);
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > lw || y + h > lh)
        return false;
    static std::vector<uint8_t> buffer;
    const uint8_t *rows;
    if (pixels) {
        rows = prepareRows(pixels, w, h, strideBytes, buffer);
    } else {
        buffer.assign(static_cast<size_t>(w) * h * 4, 0);
        rows = buffer.data();
    }
    if (level == 0) {
        bool allOpaque = pixels != nullptr;
        for (size_t i = 3, n = static_cast<size_t>(w) * h * 4; allOpaque && i < n; i += 4)
            allOpaque = rows[i] == 255;
        Tex &mutableTex = s_textures[texture];
        if (x == 0 && y == 0 && w == lw && h == lh)
            mutableTex.opaque = allOpaque;
        else if (!allOpaque)
            mutableTex.opaque = false;
    }
    glBindTexture(GL_TEXTURE_2D, texName(*t));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, level, x + t->ax, y + t->ay, w, h, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, rows);
    glBindTexture(GL_TEXTURE_2D, 0);
    resetUnits();
    return glGetError() == GL_NO_ERROR;
}

void glbBuildMipmaps(TextureId texture)
{
    const Tex *t = findTex(texture);
    if (!t || t->levels < 2)
        return;
    glBindTexture(GL_TEXTURE_2D, t->name);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    resetUnits();
}

bool glbDrawList(const DrawList &list, RenderStats &stats)
{
    const Tex *t = findTex(list.target);
    if (!s_ready || !t || !t->fbo)
        return false;
    if (list.target == kTargetStage) {
        glbStageWillChange();
        if (s_ms.active) {
            glEnable(GL_MULTISAMPLE);
            bool ok = drawInto(s_ms.fbo, t->width, t->height, -1.0f, list, t, stats);
            glDisable(GL_MULTISAMPLE);
            return ok;
        }
        ++s_ms.stageWrites;
    }
    return drawInto(t->fbo, t->width, t->height, -1.0f, list, t, stats);
}

void glbFreeStageSamples()
{
    if (s_ms.fbo)
        glDeleteFramebuffers(1, &s_ms.fbo);
    if (s_ms.buffer)
        glDeleteRenderbuffers(1, &s_ms.buffer);
    s_ms = StageSamples{};
}

bool glbSetStageSamples(int samples)
{
    glbFreeStageSamples();
    const Tex *stage = findTex(kTargetStage);
    if (samples <= 0)
        return true;
    if (!stage || samples > s_limits.maxSamples)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &s_ms.buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s_ms.buffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, stage->width,
                                     stage->height);
    GLint got = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &s_ms.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s_ms.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_ms.buffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A level the device rounds to another count is not one it supports.
    if (glGetError() != GL_NO_ERROR || !complete || got != samples) {
        glbFreeStageSamples();
        return false;
    }
    s_ms.samples = samples;
    s_ms.width = stage->width;
    s_ms.height = stage->height;
    return true;
}

bool glbStageSamplesSupported(int samples)
{
    if (samples <= 0 || samples > s_limits.maxSamples)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint probe = 0;
    glGenRenderbuffers(1, &probe);
    glBindRenderbuffer(GL_RENDERBUFFER, probe);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 4, 4);
    GLint got = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &probe);
    return glGetError() == GL_NO_ERROR && got == samples;
}

void glbStageSamplesBegin(RenderStats &stats)
{
    const Tex *stage = findTex(kTargetStage);
    if (!s_ms.samples || !stage || stage->width != s_ms.width || stage->height != s_ms.height)
        return;
    if (s_ms.syncedWrites != s_ms.stageWrites) {
        // The stage changed outside a composition: the buffer starts from its picture.
        DrawList copy;
        copy.reset(kTargetStage, false);
        DrawItem &item = copy.add(1);
        item.blendMode = 0;
        item.filter = DrawFilter::Point;
        renderPixelMatrix(stage->width, stage->height, item.m);
        DrawTile &tile = copy.tiles[item.firstTile];
        tile.texture = kTargetStage;
        tile.right = static_cast<float>(stage->width);
        tile.bottom = static_cast<float>(stage->height);
        drawInto(s_ms.fbo, stage->width, stage->height, -1.0f, copy, nullptr, stats);
    }
    s_ms.active = true;
}

void glbStageSamplesResolve()
{
    if (!s_ms.active)
        return;
    s_ms.active = false;
    const Tex *stage = findTex(kTargetStage);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_ms.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stage->fbo);
    glBlitFramebuffer(0, 0, s_ms.width, s_ms.height, 0, 0, s_ms.width, s_ms.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++s_ms.stageWrites;
    s_ms.syncedWrites = s_ms.stageWrites;
}

bool glbCopyRect(TextureId from, int srcX, int srcY, TextureId to, int dstX, int dstY, int w, int h)
{
    const Tex *src = findTex(from);
    const Tex *dst = findTex(to);
    if (!src || !dst || !src->fbo || !dst->fbo || w <= 0 || h <= 0)
        return false;
    if (to == kTargetStage) {
        glbStageWillChange();
        ++s_ms.stageWrites;
    }
    if (src == dst) {
        // Overlapping copies within one target go through a temporary picture.
        Tex tmp;
        std::string error;
        if (!allocTexture(tmp, w, h, 1, error))
            return false;
        makeFbo(tmp);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tmp.fbo);
        glBlitFramebuffer(srcX, srcY, srcX + w, srcY + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, tmp.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->fbo);
        glBlitFramebuffer(0, 0, w, h, dstX, dstY, dstX + w, dstY + h, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        freeTex(tmp);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->fbo);
        glBlitFramebuffer(srcX, srcY, srcX + w, srcY + h, dstX, dstY, dstX + w, dstY + h,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

bool glbReadTarget(TextureId target, int x, int y, int w, int h, uint8_t *bgra)
{
    const Tex *t = findTex(target);
    if (!t || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > t->width || y + h > t->height)
        return false;
    GLuint fbo = attachReadSource(*t);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x + t->ax, y + t->ay, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
    detachReadSource(fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

namespace {

bool presentNow(const GlbPresent &p, const DrawList *overlay, RenderStats &stats)
{
    const Tex *stage = findTex(kTargetStage);
    if (!s_ready || !stage || p.windowWidth <= 0 || p.windowHeight <= 0)
        return false;
    GLuint fbo = 0;
    if (p.offscreen) {
        if (!ensureBackBuffer(p.windowWidth, p.windowHeight))
            return false;
        fbo = s_backBuffer.fbo;
    }
    bool bottomUp = !p.offscreen;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, p.windowWidth, p.windowHeight);
    glDisable(GL_SCISSOR_TEST);
    const RenderRect &pic = p.plan.picture;
    bool covered = pic.x <= 0 && pic.y <= 0 && pic.x + pic.w >= p.windowWidth &&
                   pic.y + pic.h >= p.windowHeight;
    if (!covered) { // the picture leaves a border: black (or the wallpaper below)
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (p.wallpaper && s_wallpaper) {
        RenderRect whole{0, 0, p.windowWidth, p.windowHeight};
        presentQuad(kPresentWallpaper, s_wallpaper, s_wallpaperW, s_wallpaperH, whole,
                    p.windowHeight, bottomUp, 1);
    }
    const RenderRect &r = p.plan.picture;
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(p.windowWidth, r.x + r.w), y1 = std::min(p.windowHeight, r.y + r.h);
    if (x1 > x0 && y1 > y0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, bottomUp ? p.windowHeight - y1 : y0, x1 - x0, y1 - y0);
        if (!presentWithFilter(p, *stage, bottomUp))
            blitStage(*stage, fbo, r, p.windowHeight, bottomUp);
        glDisable(GL_SCISSOR_TEST);
        ++stats.drawCalls;
    }
    unbindAll();
    if (overlay && !overlay->items.empty())
        drawInto(fbo, p.windowWidth, p.windowHeight, bottomUp ? 1.0f : -1.0f, *overlay, nullptr,
                 stats);
    unbindAll();
    return true;
}

void performPendingPresent()
{
    if (!s_pending.active)
        return;
    s_pending.active = false;
    RenderStats unused;
    presentNow(s_pending.present, nullptr, unused);
}

} // namespace

void glbFrameBegin()
{
    s_pending.active = false; // this frame presents a newer picture
    s_composing = true;
}

void glbFrameEnd() { s_composing = false; }

void glbStageWillChange()
{
    if (!s_composing)
        performPendingPresent();
}

bool glbPresent(const GlbPresent &p, const DrawList *overlay, RenderStats &stats)
{
    bool hasOverlay = overlay && !overlay->items.empty();
    if (!p.offscreen || hasOverlay || !s_ready || !findTex(kTargetStage) || p.windowWidth <= 0 ||
        p.windowHeight <= 0) {
        s_pending.active = false;
        return presentNow(p, overlay, stats);
    }
    s_pending.active = true;
    s_pending.present = p;
    return true;
}

bool glbReadWindow(std::vector<uint8_t> &bgra, int &width, int &height)
{
    performPendingPresent();
    if (!s_backBuffer.fbo)
        return false;
    width = s_backBuffer.width;
    height = s_backBuffer.height;
    bgra.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_backBuffer.fbo);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

bool glbSetWallpaper(const uint8_t *bgra, int width, int height, int strideBytes)
{
    performPendingPresent(); // it may show the current wallpaper
    if (s_wallpaper)
        glDeleteTextures(1, &s_wallpaper);
    s_wallpaper = 0;
    s_wallpaperW = s_wallpaperH = 0;
    if (!bgra || width <= 0 || height <= 0)
        return true;
    if (width > s_limits.maxTextureSize || height > s_limits.maxTextureSize)
        return false;
    std::vector<uint8_t> buffer;
    const uint8_t *rows = prepareRows(bgra, width, height, strideBytes, buffer);
    glGenTextures(1, &s_wallpaper);
    glBindTexture(GL_TEXTURE_2D, s_wallpaper);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 rows);
    glBindTexture(GL_TEXTURE_2D, 0);
    resetUnits();
    s_wallpaperW = width;
    s_wallpaperH = height;
    return glGetError() == GL_NO_ERROR;
}

void glbFinish()
{
    if (s_ready)
        glFinish();
}
