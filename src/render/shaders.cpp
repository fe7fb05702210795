// GLSL 330 sources of the renderer's programs.

#include "render/shaders.h"

// Passes every attribute through unchanged except the position, whose y is multiplied by u_flipY
// (1 keeps it, -1 mirrors the picture vertically). The locations here must match the vertex layout
// the batches upload, and locations 0 to 2 are also read by kPlainVertexShader. a_ops and a_slots
// are integer inputs, so in OpenGL they must be fed through glVertexAttribIPointer. Flat outputs
// take the provoking vertex's value, so a quad's parameters only hold across the quad when its
// vertices agree on them.
const char *const kSpriteVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_uv;       // xy: texture, zw: mask
layout(location = 2) in vec4 a_misc;     // x: vertex alpha, y: crossfade, z: vague, w: threshold
layout(location = 3) in vec4 a_operand;  // colour operation operand (r, g, b, a)
layout(location = 4) in uvec4 a_ops;     // x: colour operation, y: blend prep, z: mask direction,
                                         // w: 1 = the texture's alpha is taken as 1
layout(location = 5) in uvec4 a_slots;   // x: texture, y: crossfade partner, z: mask
layout(location = 6) in vec2 a_uv2;      // crossfade partner
layout(location = 7) in vec4 a_rect;     // clamp rectangles of the three textures
layout(location = 8) in vec4 a_rect2;
layout(location = 9) in vec4 a_rectM;
uniform float u_flipY;
out vec2 v_uv;
out vec2 v_uvM;
out vec2 v_uv2;
flat out vec4 v_rect;
flat out vec4 v_rect2;
flat out vec4 v_rectM;
flat out vec4 v_misc;    // per quad: no interpolation
flat out vec4 v_operand;
flat out uvec4 v_ops;
flat out uvec4 v_slots;
void main()
{
    gl_Position = vec4(a_pos.x, a_pos.y * u_flipY, a_pos.z, a_pos.w);
    v_uv = a_uv.xy;
    v_uvM = a_uv.zw;
    v_uv2 = a_uv2;
    v_rect = a_rect;
    v_rect2 = a_rect2;
    v_rectM = a_rectM;
    v_misc = a_misc;
    v_operand = a_operand;
    v_ops = a_ops;
    v_slots = a_slots;
}
)";

// Not a complete shader on its own: the program source must define UNITS (and FULL, COLOROP, PREP
// for the main) before this text. A slot at or above UNITS falls out of the switch and reads
// transparent black. colorOp may return values outside 0..1, and the main clamps them. For
// example, op 8 with c = 0.7 and f = 0.6 gives 0.8. Op 24 with c = f = 1 gives 4 * 0.75 = 3, which
// the clamp turns into 1.
const char *const kSpriteFragmentCommon = R"(
uniform sampler2D u_tex[UNITS];
in vec2 v_uv;
in vec2 v_uvM;
in vec2 v_uv2;
flat in vec4 v_rect;
flat in vec4 v_rect2;
flat in vec4 v_rectM;
flat in vec4 v_misc;
flat in vec4 v_operand;
flat in uvec4 v_ops;
flat in uvec4 v_slots;
out vec4 o_color;

// The slot is flat, so every fragment of a primitive takes the same branch and implicit
// derivatives stay defined. Each program variant has only as many branches as its batches use
// texture units: a software rasteriser pays for every branch.
vec4 fetch(uint slot, vec2 uv)
{
#if UNITS == 1
    return texture(u_tex[0], uv);
#else
    switch (slot) {
    case 0u: return texture(u_tex[0], uv);
    case 1u: return texture(u_tex[1], uv);
#if UNITS > 2
    case 2u: return texture(u_tex[2], uv);
    case 3u: return texture(u_tex[3], uv);
#endif
#if UNITS > 4
    case 4u: return texture(u_tex[4], uv);
    case 5u: return texture(u_tex[5], uv);
    case 6u: return texture(u_tex[6], uv);
    case 7u: return texture(u_tex[7], uv);
#endif
    }
    return vec4(0.0);
#endif
}

// The texture-stage operations: c is the current colour, ca the current alpha, ta the texture
// alpha, da the vertex alpha, f the operand.
vec3 colorOp(uint op, vec3 c, float ca, float ta, float da, vec4 f)
{
    switch (op) {
    case 2u: return c;
    case 3u: return f.rgb;
    case 4u: return c * f.rgb;
    case 5u: return c * f.rgb * 2.0;
    case 6u: return c * f.rgb * 4.0;
    case 7u: return c + f.rgb;
    case 8u: return c + f.rgb - 0.5;
    case 9u: return (c + f.rgb - 0.5) * 2.0;
    case 10u: return c - f.rgb;
    case 11u: return c + f.rgb - c * f.rgb;
    case 12u: return mix(f.rgb, c, da);
    case 13u: return mix(f.rgb, c, ta);
    case 14u: return mix(f.rgb, c, f.a);
    case 15u: return c + f.rgb * (1.0 - ta);
    case 16u: return mix(f.rgb, c, ca);
    case 18u: return c + ca * f.rgb;
    case 19u: return c * f.rgb + ca;
    case 20u: return (1.0 - ca) * f.rgb + c;
    case 21u: return (1.0 - c) * f.rgb + ca;
    case 24u: return vec3(4.0 * dot(c - 0.5, f.rgb - 0.5));
    }
    return c; // 0 (none), 1 (disabled) and operations without a meaning here
}

)";

// Steps run in order: a clamped fetch, the forced opaque alpha, then the crossfade (v_misc.y = 0
// keeps the own texture, 1 the partner). Next come the vertex alpha, the mask, the colour
// operation (which sees the masked alpha as ca), and finally the preparation. The mask level is
// the blue channel times 255. With threshold 300 and vague 64, rule 255 gives k = 45/64 ≈ 0.70,
// while rule 200 gives 1.56, clamped to 1. With vague 0, k stays 1, or becomes 0 for direction 0.
// PREP 2 with a = 0.25 and c = 0.2 gives 0.05 + 0.75 = 0.8.
const char *const kSpriteFragmentMain = R"(
void main()
{
    // Textures that share an atlas page are clamped to their own rectangle.
    vec4 t = fetch(v_slots.x, clamp(v_uv, v_rect.xy, v_rect.zw));
#if FULL
    if (v_ops.w != 0u)
        t.a = 1.0; // a stage picture: its alpha channel is not a coverage
    if (v_slots.y != 255u)
        t = mix(t, fetch(v_slots.y, clamp(v_uv2, v_rect2.xy, v_rect2.zw)), v_misc.y);
#endif
    float a = t.a * v_misc.x;
#if FULL
    if (v_slots.z != 255u) {
        // Rule mask: a = (threshold - rule) / vague, clamped, reversed for direction 0.
        float m = fetch(v_slots.z, clamp(v_uvM, v_rectM.xy, v_rectM.zw)).b * 255.0;
        float k = 1.0;
        if (v_misc.z > 0.0)
            k = clamp((v_misc.w - m) / v_misc.z, 0.0, 1.0);
        if (v_ops.z == 0u)
            k = 1.0 - k;
        a *= k;
    }
#endif
    vec3 c = t.rgb;
#if COLOROP
    c = clamp(colorOp(v_ops.x, c, a, t.a, v_misc.x, v_operand), 0.0, 1.0);
#endif
#if PREP == 1
    c *= a;
#elif PREP == 2
    c = c * a + (1.0 - a);
#endif
    o_color = vec4(c, a);
}
)";

// One texture sampled as it is, times the vertex alpha: no clamp, no colour work and only the
// attributes it reads, which is the shape a software rasteriser runs fastest.
const char *const kPlainVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_uv;
layout(location = 2) in vec4 a_misc;
uniform float u_flipY;
out vec2 v_uv;
flat out float v_alpha;
void main()
{
    gl_Position = vec4(a_pos.x, a_pos.y * u_flipY, a_pos.z, a_pos.w);
    v_uv = a_uv.xy;
    v_alpha = a_misc.x;
}
)";

// Samples with no clamp rectangle and scales only the alpha. The colour is never premultiplied, so
// it fits only quads whose blend needs no preparation. The sampler is a one-element array, so it
// carries the same uniform name u_tex as the sprite programs.
const char *const kPlainFragmentShader = R"(#version 330 core
uniform sampler2D u_tex[1];
in vec2 v_uv;
flat in float v_alpha;
out vec4 o_color;
void main()
{
    o_color = texture(u_tex[0], v_uv);
    o_color.a *= v_alpha;
}
)";

// Draws three vertices with no attributes. IDs 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3). This
// triangle contains the whole clip square, and the part outside it is clipped away.
const char *const kPresentVertexShader = R"(#version 330 core
void main()
{
    // One triangle covering the viewport; the fragment shader works from gl_FragCoord.
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// gl_FragCoord lies at pixel centres, and with u_bottomUp the y is turned to count downwards like
// u_dst. Mode 7 tiles the source from the window origin by integer modulo. Filtered modes subtract
// 0.5, so i is the texel centred up-left of the sample and f is its 0..1 fraction. For example,
// mode 2 with u_k = 4 and f = 0.6 gives weight 0.9. The BiQuad and BiCubic weights each sum to 1,
// and Lanczos weights are normalised. The 0.00392 floor keeps sin(x)/x finite at d = 0. Modes 5, 6
// and any other value not tested above take the four-tap path. texel clamps reads to the picture's
// edge, and the final clamp absorbs the negative lobes' overshoot.
const char *const kPresentFragmentShader = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_mode;
uniform vec2 u_srcSize;   // stage (or wallpaper) size in texels
uniform vec4 u_dst;       // picture rectangle: x, y, w, h in window pixels, y downwards
uniform float u_winH;
uniform int u_bottomUp;   // the framebuffer's row 0 is the bottom row
uniform float u_k;        // BiLinearSharp's sharpness
out vec4 o_color;

const float PI = 3.14159265358979;

vec3 texel(ivec2 p)
{
    return texelFetch(u_src, clamp(p, ivec2(0), ivec2(u_srcSize) - 1), 0).rgb;
}

float lanczos1(float d)
{
    float x = max(PI * d, 0.00392);
    float s = sin(x) / x;
    return s * s;
}

float lanczos2(float d)
{
    float x = max(PI * d, 0.00392);
    return (sin(x) / x) * (sin(x * 0.5) / (x * 0.5));
}

// Weights of the four taps i-1 .. i+2.
vec4 weights4(float f)
{
    if (u_mode == 5) {
        float f2 = f * f, f3 = f2 * f;
        return vec4(-f + 2.0 * f2 - f3, 1.0 - 2.0 * f2 + f3, f + f2 - f3, -f2 + f3);
    }
    vec4 w = vec4(lanczos2(1.0 + f), lanczos2(f), lanczos2(1.0 - f), lanczos2(2.0 - f));
    return w / (w.x + w.y + w.z + w.w);
}

void main()
{
    vec2 p = gl_FragCoord.xy;
    if (u_bottomUp != 0)
        p.y = u_winH - p.y;
    if (u_mode == 7) {
        ivec2 q = ivec2(floor(p));
        ivec2 size = ivec2(u_srcSize);
        o_color = vec4(texelFetch(u_src, ivec2(q.x % size.x, q.y % size.y), 0).rgb, 1.0);
        return;
    }
    // The stage coordinate (in texels) of this output pixel's centre.
    vec2 X = (p - u_dst.xy) * u_srcSize / u_dst.zw;
    if (u_mode == 0) {
        o_color = vec4(texel(ivec2(floor(X))), 1.0);
        return;
    }
    vec2 x = X - 0.5;
    vec2 fi = floor(x);
    vec2 f = x - fi;
    ivec2 i = ivec2(fi);
    vec3 c;
    if (u_mode == 1 || u_mode == 2 || u_mode == 3) {
        vec2 w1;
        if (u_mode == 1) {
            w1 = f;
        } else if (u_mode == 2) {
            w1 = clamp((f - 0.5) * u_k + 0.5, 0.0, 1.0);
        } else {
            vec2 a = vec2(lanczos1(f.x), lanczos1(f.y));
            vec2 b = vec2(lanczos1(1.0 - f.x), lanczos1(1.0 - f.y));
            w1 = b / (a + b);
        }
        vec2 w0 = 1.0 - w1;
        c = (texel(i) * w0.x + texel(i + ivec2(1, 0)) * w1.x) * w0.y +
            (texel(i + ivec2(0, 1)) * w0.x + texel(i + ivec2(1, 1)) * w1.x) * w1.y;
    } else if (u_mode == 4) {
        vec3 wx = vec3(f.x * f.x - f.x, 1.0 - f.x * f.x, f.x);
        vec3 wy = vec3(f.y * f.y - f.y, 1.0 - f.y * f.y, f.y);
        c = vec3(0.0);
        for (int b = 0; b < 3; ++b) {
            vec3 row = texel(i + ivec2(-1, b - 1)) * wx.x + texel(i + ivec2(0, b - 1)) * wx.y +
                       texel(i + ivec2(1, b - 1)) * wx.z;
            c += row * wy[b];
        }
    } else {
        // Twelve reads: all four columns in rows j and j+1; the outer rows read columns i and
        // i+1 only, each carrying the weight of its outer neighbour too.
        vec4 wx = weights4(f.x);
        vec4 wy = weights4(f.y);
        vec3 r0 = texel(i + ivec2(0, -1)) * (wx.x + wx.y) + texel(i + ivec2(1, -1)) * (wx.z + wx.w);
        vec3 r3 = texel(i + ivec2(0, 2)) * (wx.x + wx.y) + texel(i + ivec2(1, 2)) * (wx.z + wx.w);
        vec3 r1 = texel(i + ivec2(-1, 0)) * wx.x + texel(i) * wx.y + texel(i + ivec2(1, 0)) * wx.z +
                  texel(i + ivec2(2, 0)) * wx.w;
        vec3 r2 = texel(i + ivec2(-1, 1)) * wx.x + texel(i + ivec2(0, 1)) * wx.y +
                  texel(i + ivec2(1, 1)) * wx.z + texel(i + ivec2(2, 1)) * wx.w;
        c = r0 * wy.x + r1 * wy.y + r2 * wy.z + r3 * wy.w;
    }
    o_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";
