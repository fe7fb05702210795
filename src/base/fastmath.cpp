#include "base/fastmath.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr uint32_t kSineCount = 65536;
constexpr float kTwoPi = 6.28318530717958647692f; // 2pi rounded to single precision
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;

float s_sine[kSineCount];
float s_atan[257];

// Runs before ordinary static initialisation, so no initialiser anywhere sees empty tables.
__attribute__((constructor(101))) void buildTables()
{
    for (uint32_t i = 0; i < kSineCount; ++i)
        s_sine[i] = static_cast<float>(std::sin(static_cast<double>(i) * kTwoPi / kSineCount));
    for (uint32_t i = 0; i <= 256; ++i)
        s_atan[i] = static_cast<float>(std::atan(i / 256.0));
}

// Truncates angle x 65536 / 2pi toward zero and wraps it to 16 bits. Angles too large for any
// integer (and NaN) take index 0 rather than an undefined conversion.
uint32_t sineIndex(float angle)
{
    // Scaling by 65536 first is exact, so pi / 2 lands exactly on 16384.
    float scaled = angle * static_cast<float>(kSineCount) / kTwoPi;
    if (!(std::fabs(scaled) < 9.0e18f))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFFF);
}

float sinDefault(const float *angle) { return s_sine[sineIndex(*angle)]; }

float cosDefault(const float *angle) { return s_sine[(sineIndex(*angle) + 16384) & 0xFFFF]; }

void sincosDefault(float *sine, float *cosine, const float *angle)
{
    uint32_t index = sineIndex(*angle);
    *sine = s_sine[index];
    *cosine = s_sine[(index + 16384) & 0xFFFF];
}

// Bit-level estimate 0x5F3759DF - bits / 2 and three Newton steps; x / 2 is formed by taking 1
// from the exponent field, as the original routine does.
float rsqrtNewton(float x)
{
    uint32_t bits = std::bit_cast<uint32_t>(x);
    float half = std::bit_cast<float>(bits - 0x00800000u);
    float r = std::bit_cast<float>(0x5F3759DFu - (bits >> 1));
    for (int step = 0; step < 3; ++step)
        r = r * (1.5f - half * r * r);
    return r;
}

float rsqrtDefault(const float *x)
{
    if (*x < 0)
        return -std::numeric_limits<float>::infinity();
    return rsqrtNewton(*x);
}

float sqrtDefault(const float *x)
{
    if (*x == 0)
        return *x;
    if (*x < 0)
        return std::numeric_limits<float>::quiet_NaN();
    return rsqrtNewton(*x) * *x;
}

void *memcpyDefault(void *destination, const void *source, size_t count)
{
    return std::memcpy(destination, source, count);
}

#if defined(__SSE__)
float rsqrtSse(const float *x)
{
    if (*x < 0)
        return -std::numeric_limits<float>::infinity();
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(*x)));
    return r * (1.5f - 0.5f * *x * r * r);
}

float sqrtSse(const float *x)
{
    if (*x == 0)
        return *x;
    if (*x < 0)
        return std::numeric_limits<float>::quiet_NaN();
    return 1.0f / rsqrtSse(x);
}
#endif

float sqrtExact(const float *x)
{
    if (*x < 0)
        return std::numeric_limits<float>::quiet_NaN();
    return std::sqrt(*x);
}

float rsqrtExact(const float *x)
{
    if (*x < 0)
        return -std::numeric_limits<float>::infinity();
    return 1.0f / std::sqrt(*x);
}

float atanRatio(int64_t numerator, int64_t denominator)
{
    return s_atan[numerator * 256 / denominator];
}

} // namespace

extern "C" {

float (*sin_simd)(const float *) = sinDefault;
float (*cos_simd)(const float *) = cosDefault;
void (*sincos_simd)(float *, float *, const float *) = sincosDefault;
float (*sqrt_simd)(const float *) = sqrtDefault;
float (*rsqrt_simd)(const float *) = rsqrtDefault;
void *(*memcpy_simd)(void *, const void *, size_t) = memcpyDefault;

float atan2_fast(int32_t y32, int32_t x32)
{
    // 64-bit arithmetic keeps every input defined; within +-2^23 it equals the 32-bit rule.
    int64_t x = x32, y = y32;
    if (x == 0 && y == 0)
        return 0;
    if (x >= 0) {
        if (y >= 0)
            return x >= y ? atanRatio(y, x) : kHalfPi - atanRatio(x, y);
        return x >= -y ? -atanRatio(-y, x) : -kHalfPi + atanRatio(x, -y);
    }
    if (y >= 0)
        return -x >= y ? kPi - atanRatio(y, -x) : kHalfPi + atanRatio(-x, y);
    return -x > -y ? atanRatio(y, x) - kPi : -kHalfPi - atanRatio(x, y);
}

} // extern "C"

void fastMathSelect(uint32_t features)
{
    sqrt_simd = sqrtDefault;
    rsqrt_simd = rsqrtDefault;
#if defined(__SSE__)
    if (features & kFastMathSse) {
        sqrt_simd = sqrtSse;
        rsqrt_simd = rsqrtSse;
    }
#endif
    if (features & kFastMathSse2) {
        sqrt_simd = sqrtExact;
        rsqrt_simd = rsqrtExact;
    }
}

float fastMathSinEntry(uint32_t index) { return s_sine[index & 0xFFFF]; }

float fastMathAtanEntry(uint32_t index) { return s_atan[index <= 256 ? index : 256]; }
