// The sprite transform: a camera at (0, 0, -2) looking at the origin through a 0.01 radian
// perspective, with every sprite scaled so that one texel covers one target pixel at scale 1.
// The tiny field of view makes rotations about x and y look almost orthographic.

#include "render/draw_list.h"

#include <cmath>

namespace {

constexpr double kFovY = 0.01;
constexpr double kNear = 0.01;
constexpr double kFar = 100.0;
constexpr double kEyeZ = -2.0;
constexpr double kUnprojectDepth = 0.7;
constexpr double kDegToRad = 0.01745329;

using Mat = double[4][4];

void identity(Mat m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

// out = a x b (row-vector convention: a is applied first).
void multiply(const Mat a, const Mat b, Mat out)
{
    Mat t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[r][k] * b[k][c];
            t[r][c] = s;
        }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = t[r][c];
}

struct Projection {
    double xScale, yScale, q; // q = far / (far - near)
};

Projection projection(double aspect)
{
    Projection p;
    p.yScale = 1.0 / std::tan(kFovY / 2);
    p.xScale = p.yScale / aspect;
    p.q = kFar / (kFar - kNear);
    return p;
}

// View-space depth of the points that land at depth d after projection.
double viewDepth(const Projection &p, double d) { return kNear * p.q / (p.q - d); }

} // namespace

void renderSpriteMatrix(const SpriteTransform &t, float out[4][4])
{
    double halfW = t.halfWidth > 0 ? t.halfWidth : 1;
    double halfH = t.halfHeight > 0 ? t.halfHeight : 1;
    Projection p = projection(halfW / halfH);
    double zv = viewDepth(p, kUnprojectDepth);

    // Unprojecting two target points and halving the difference: the world size of one
    // texture unit (a full texture spans 2 units of the quad).
    double kx = (t.textureWidth / halfW) * zv / p.xScale * 0.5 * t.scaleX;
    double ky = (t.textureHeight / halfH) * zv / p.yScale * 0.5 * t.scaleY;

    Mat m;
    identity(m);
    m[0][0] = kx;
    m[1][1] = ky;

    // Roll, then pitch, then yaw.
    double rz = t.rotZ * kDegToRad, rx = t.rotX * kDegToRad, ry = t.rotY * kDegToRad;
    Mat r;
    identity(r);
    r[0][0] = std::cos(rz);
    r[0][1] = std::sin(rz);
    r[1][0] = -std::sin(rz);
    r[1][1] = std::cos(rz);
    multiply(m, r, m);
    identity(r);
    r[1][1] = std::cos(rx);
    r[1][2] = std::sin(rx);
    r[2][1] = -std::sin(rx);
    r[2][2] = std::cos(rx);
    multiply(m, r, m);
    identity(r);
    r[0][0] = std::cos(ry);
    r[0][2] = -std::sin(ry);
    r[2][0] = std::sin(ry);
    r[2][2] = std::cos(ry);
    multiply(m, r, m);

    // Translation to the world point under the sprite's position. Pixel centres lie at
    // half-integers here, so the position needs no half-pixel shift to map texels exactly.
    double xn = t.x / halfW - 1.0;
    double yn = 1.0 - t.y / halfH;
    identity(r);
    r[3][0] = xn * zv / p.xScale;
    r[3][1] = yn * zv / p.yScale;
    r[3][2] = zv + kEyeZ;
    multiply(m, r, m);

    // View (eye at z = -2) and projection.
    identity(r);
    r[3][2] = -kEyeZ;
    multiply(m, r, m);
    Mat proj = {{p.xScale, 0, 0, 0}, {0, p.yScale, 0, 0}, {0, 0, p.q, 1}, {0, 0, -kNear * p.q, 0}};
    multiply(m, proj, m);

    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row][col] = static_cast<float>(m[row][col]);
}

void renderPixelMatrix(int width, int height, float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 0;
    m[0][0] = 2.0f / static_cast<float>(width > 0 ? width : 1);
    m[1][1] = -2.0f / static_cast<float>(height > 0 ? height : 1);
    m[2][2] = 1;
    m[3][0] = -1;
    m[3][1] = 1;
    m[3][3] = 1;
}

int32_t renderMaskThreshold(int vague, int progress)
{
    return static_cast<int32_t>((static_cast<int64_t>(vague) + 255) * progress / 512);
}
