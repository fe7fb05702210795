#pragma once
// Table-driven trigonometry and square roots in single precision, exported by name for plug-ins.
//
// The rest of the engine calls these operations through the slots below. The slots start with
// the portable defaults; fastMathSelect may swap in processor-specific variants once, during
// display initialisation, before other threads use them. The tables are built before main
// runs and never change, so every function may be called from any thread.

#include <cstddef>
#include <cstdint>

extern "C" {
// Angles in radians. Sine and cosine are one lookup in a 65,536-entry table: the index is the
// angle x 65536 / 2pi truncated toward zero, wrapped to 16 bits (so negative angles wrap too).
extern float (*sin_simd)(const float *angle);
extern float (*cos_simd)(const float *angle);
extern void (*sincos_simd)(float *sine, float *cosine, const float *angle);
// Square root and reciprocal square root. sqrt of 0 returns x unchanged, of a negative x NaN;
// rsqrt of a negative x returns -infinity.
extern float (*sqrt_simd)(const float *x);
extern float (*rsqrt_simd)(const float *x);
// Copies exactly like memcpy.
extern void *(*memcpy_simd)(void *destination, const void *source, size_t count);

// Angle of the vector (x, y) in -pi ... pi from a 257-entry arctangent table, the ratio
// quantised to 1/256 by truncation. Exact only for |x|, |y| <= 2^23; (0, 0) gives 0.
float atan2_fast(int32_t y, int32_t x);
}

// Processor features that fastMathSelect may use (bit mask).
// reciprocal-square-root estimate refined by one Newton step
constexpr uint32_t kFastMathSse = 1;
// exact square root
constexpr uint32_t kFastMathSse2 = 2;

// Installs the variants allowed by features (kFastMath* bits, already masked with what the
// processor and the settings allow); 0 restores the defaults.
void fastMathSelect(uint32_t features);

// Table entries, for tests and for code that needs the exact values the slots return.
float fastMathSinEntry(uint32_t index);  // sin(index x 2pi / 65536), index < 65536
float fastMathAtanEntry(uint32_t index); // atan(index / 256), index <= 256
