#include "base/fastmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float sinOf(float a) { return sin_simd(&a); }
float cosOf(float a) { return cos_simd(&a); }
float sqrtOf(float x) { return sqrt_simd(&x); }
float rsqrtOf(float x) { return rsqrt_simd(&x); }

} // namespace

TEST(FastMath, TablesAreBuiltBeforeMain)
{
    EXPECT_EQ(fastMathSinEntry(16384), 1.0f);
    EXPECT_EQ(fastMathSinEntry(0), 0.0f);
    EXPECT_FLOAT_EQ(fastMathSinEntry(8192), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(fastMathSinEntry(49152), -1.0f);
    EXPECT_FLOAT_EQ(fastMathAtanEntry(256), kPi / 4);
    EXPECT_EQ(fastMathAtanEntry(0), 0.0f);
    EXPECT_FLOAT_EQ(fastMathAtanEntry(128), std::atan(0.5f));
}

TEST(FastMath, SineAndCosineIndexRule)
{
    EXPECT_EQ(sinOf(kPi / 2), fastMathSinEntry(16384));
    EXPECT_EQ(cosOf(0), fastMathSinEntry(16384));
    // Index = angle x 65536 / 2pi truncated toward zero, then wrapped to 16 bits.
    const float step = 2 * kPi / 65536;
    struct {
        float angle;
        uint32_t index;
    } cases[] = {
        {0.5f * step, 0}, // truncation
        {1.5f * step, 1},
        {-0.5f * step, 0},     // toward zero, not down
        {-1.5f * step, 65535}, // negative angles wrap
        {-kPi / 2, 49152},
        {2 * kPi + 2.5f * step, 2}, // one turn and a bit (float rounding keeps 2)
    };
    for (auto &c : cases) {
        EXPECT_EQ(sinOf(c.angle), fastMathSinEntry(c.index)) << c.angle;
        EXPECT_EQ(cosOf(c.angle), fastMathSinEntry(c.index + 16384)) << c.angle;
        float s = -2, co = -2;
        sincos_simd(&s, &co, &c.angle);
        EXPECT_EQ(s, sinOf(c.angle));
        EXPECT_EQ(co, cosOf(c.angle));
    }
    // Angles beyond any integer and NaN take a defined index instead of undefined behaviour.
    EXPECT_EQ(sinOf(1e30f), fastMathSinEntry(0));
    EXPECT_EQ(sinOf(NAN), fastMathSinEntry(0));
    // Accuracy is one table step.
    for (float a = -10; a < 10; a += 0.37f)
        EXPECT_NEAR(sinOf(a), std::sin(a), 2e-4) << a;
}

TEST(FastMath, SquareRoots)
{
    for (float x : {1e-6f, 0.25f, 1.0f, 2.0f, 1000.0f, 12345.678f, 3e30f}) {
        EXPECT_NEAR(sqrtOf(x), std::sqrt(x), std::sqrt(x) * 1e-5f) << x;
        EXPECT_NEAR(rsqrtOf(x), 1 / std::sqrt(x), 1e-5f / std::sqrt(x)) << x;
    }
    float negativeZero = -0.0f;
    EXPECT_TRUE(std::signbit(sqrtOf(negativeZero)));
    EXPECT_EQ(sqrtOf(0), 0.0f);
    EXPECT_TRUE(std::isnan(sqrtOf(-4)));
    EXPECT_EQ(rsqrtOf(-4), -INFINITY);
    EXPECT_EQ(rsqrtOf(0), INFINITY);

    // The processor variants keep the same edge results; selecting 0 restores the defaults.
    for (uint32_t features : {kFastMathSse, kFastMathSse2, kFastMathSse | kFastMathSse2}) {
        fastMathSelect(features);
        EXPECT_NEAR(sqrtOf(2), std::sqrt(2.0f), 1e-5f) << features;
        EXPECT_NEAR(rsqrtOf(2), 1 / std::sqrt(2.0f), 1e-5f) << features;
        EXPECT_EQ(sqrtOf(0), 0.0f);
        EXPECT_TRUE(std::isnan(sqrtOf(-1)));
        EXPECT_EQ(rsqrtOf(-1), -INFINITY);
    }
    fastMathSelect(kFastMathSse2);
    EXPECT_EQ(sqrtOf(2), std::sqrt(2.0f));
    fastMathSelect(0);
    EXPECT_NEAR(sqrtOf(2), std::sqrt(2.0f), 1e-5f);
}

TEST(FastMath, Atan2Cases)
{
    auto t = fastMathAtanEntry;
    struct {
        int32_t y, x;
        float want;
    } cases[] = {
        {1, 1, t(256)}, // pi / 4
        {0, -5, kPi},
        {-5, 0, -kPi / 2},
        {5, 0, kPi / 2},
        {0, 7, 0},
        {1, 3, t(85)}, // 256 / 3 truncated
        {3, 1, kPi / 2 - t(85)},
        {-1, 3, -t(85)},
        {-3, 1, -kPi / 2 + t(85)},
        {1, -3, kPi - t(85)},
        {3, -1, kPi / 2 + t(85)},
        {-1, -3, t(85) - kPi},
        {-3, -1, -kPi / 2 - t(85)},
        {-2, -2, -kPi / 2 - t(256)}, // -x <= -y: the last row
        {0, 0, 0},                   // fixed result for the origin
    };
    for (auto &c : cases)
        EXPECT_FLOAT_EQ(atan2_fast(c.y, c.x), c.want) << c.y << "," << c.x;
    // Within the table's resolution of the real angle, across all quadrants.
    for (int y = -40; y <= 40; y += 7)
        for (int x = -40; x <= 40; x += 9)
            EXPECT_NEAR(atan2_fast(y * 1000, x * 1000), std::atan2(float(y), float(x)), 4e-3f)
                << y << "," << x;
    // Any 32-bit input is defined (the products no longer fit 32 bits, the result still holds).
    EXPECT_NEAR(atan2_fast(INT32_MIN, INT32_MIN), -3 * kPi / 4, 1e-6f);
    EXPECT_NEAR(atan2_fast(INT32_MAX, 1), kPi / 2, 1e-2f);
}

TEST(FastMath, MemcpySlotCopiesExactly)
{
    unsigned char source[67], destination[67];
    for (int i = 0; i < 67; ++i)
        source[i] = static_cast<unsigned char>(i * 37 + 1);
    std::memset(destination, 0, sizeof destination);
    EXPECT_EQ(memcpy_simd(destination + 1, source + 3, 61), destination + 1);
    EXPECT_EQ(std::memcmp(destination + 1, source + 3, 61), 0);
    EXPECT_EQ(destination[0], 0);
    EXPECT_EQ(destination[62], 0);
}
