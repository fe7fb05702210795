/*
 * Maps a signed easing number and a progress fraction to a value between a start and a change.
 * Each of ten shapes has an in and an out curve written for t in 0..1. Numbers 1..10 pick the out
 * curve and -1..-10 the in curve; 11 and up give an in-out blend and -11 and down an out-in blend
 * of the shape whose number is the magnitude minus 10. easeCurve turns elapsed time over duration
 * into t and falls back to linear for 0 or out-of-range numbers.
 */
#include "stage/easing.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Overshoot of the back shape; kBackInOut is the larger overshoot its in-out form uses.
constexpr double kBack = 1.70158;
constexpr double kBackInOut = 1.70158 * 1.525;

// Every shape is written with unit duration: f(t, b, c) for t in 0..1.
using Shape = double (*)(double t, double b, double c);

double sineIn(double t, double b, double c) { return -c * std::cos(t * kPi / 2) + c + b; }
double sineOut(double t, double b, double c) { return c * std::sin(t * kPi / 2) + b; }
double quadIn(double t, double b, double c) { return c * t * t + b; }
double quadOut(double t, double b, double c) { return -c * t * (t - 2) + b; }
double cubicIn(double t, double b, double c) { return c * t * t * t + b; }
double cubicOut(double t, double b, double c)
{
    t -= 1;
    return c * (t * t * t + 1) + b;
}
double quartIn(double t, double b, double c) { return c * t * t * t * t + b; }
double quartOut(double t, double b, double c)
{
    t -= 1;
    return -c * (t * t * t * t - 1) + b;
}
double quintIn(double t, double b, double c) { return c * t * t * t * t * t + b; }
double quintOut(double t, double b, double c)
{
    t -= 1;
    return c * (t * t * t * t * t + 1) + b;
}
double expoIn(double t, double b, double c)
{
    // Guarded because 2^-10 is not zero: t 0 returns exactly b, just as t 1 returns exactly b + c
    // in expoOut.
    return t == 0 ? b : c * std::pow(2.0, 10 * (t - 1)) + b;
}
double expoOut(double t, double b, double c)
{
    return t == 1 ? b + c : c * (1 - std::pow(2.0, -10 * t)) + b;
}
double circIn(double t, double b, double c) { return -c * (std::sqrt(1 - t * t) - 1) + b; }
double circOut(double t, double b, double c)
{
    t -= 1;
    return c * std::sqrt(1 - t * t) + b;
}

double elasticInP(double t, double b, double c, double p)
{
    if (t == 0)
        return b;
    if (t == 1)
        return b + c;
    // s is a quarter of the period p and shifts the phase of the sine; elasticIn and elasticOut
    // pass p 0.3.
    double s = p / 4;
    return -c * std::pow(2.0, 10 * (t - 1)) * std::sin((t - 1 - s) * 2 * kPi / p) + b;
}
double elasticOutP(double t, double b, double c, double p)
{
    if (t == 0)
        return b;
    if (t == 1)
        return b + c;
    double s = p / 4;
    return c * std::pow(2.0, -10 * t) * std::sin((t - s) * 2 * kPi / p) + c + b;
}
double elasticIn(double t, double b, double c) { return elasticInP(t, b, c, 0.3); }
double elasticOut(double t, double b, double c) { return elasticOutP(t, b, c, 0.3); }

double backIn(double t, double b, double c) { return c * t * t * ((kBack + 1) * t - kBack) + b; }
double backOut(double t, double b, double c)
{
    t -= 1;
    return c * (t * t * ((kBack + 1) * t + kBack) + 1) + b;
}

double bounceOut(double t, double b, double c)
{
    // Four parabolic arcs split at 1/2.75, 2/2.75 and 2.5/2.75. The last arc ends exactly at c: at
    // t 1 it gives 0.015625 + 0.984375.
    if (t < 1 / 2.75)
        return c * (7.5625 * t * t) + b;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return c * (7.5625 * t * t + 0.75) + b;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return c * (7.5625 * t * t + 0.9375) + b;
    }
    t -= 2.625 / 2.75;
    return c * (7.5625 * t * t + 0.984375) + b;
}
// Mirrors bounceOut in both time and value, so it starts at b and ends at b + c.
double bounceIn(double t, double b, double c) { return c - bounceOut(1 - t, 0, c) + b; }

struct ShapePair {
    Shape in;
    Shape out;
};

// Indexed by shape number 1..10 (index 0 unused).
const ShapePair kShapes[11] = {
    {nullptr, nullptr},      {sineIn, sineOut},   {quadIn, quadOut},     {cubicIn, cubicOut},
    {quartIn, quartOut},     {quintIn, quintOut}, {expoIn, expoOut},     {circIn, circOut},
    {elasticIn, elasticOut}, {backIn, backOut},   {bounceIn, bounceOut},
};

// In-out over two halves: in with change c/2, then out from b + c/2. Elastic and back use their
// own in-out parameters (period 0.45, overshoot 1.70158 * 1.525).
double inOut(int shape, double t, double b, double c)
{
    // u runs 0..2 and h is half the change, one half for each half of the curve. For example, quad
    // at t 0.25 gives u 0.5, and quadIn(0.5, b, c/2) = b + c/8.
    double u = 2 * t;
    double h = c / 2;
    if (shape == 8) {
        if (t == 0)
            return b;
        if (t == 1)
            return b + c;
        const double p = 0.45, s = p / 4;
        if (u < 1)
            return -h * std::pow(2.0, 10 * (u - 1)) * std::sin((u - 1 - s) * 2 * kPi / p) + b;
        return h * std::pow(2.0, -10 * (u - 1)) * std::sin((u - 1 - s) * 2 * kPi / p) + c + b;
    }
    if (shape == 9) {
        if (u < 1)
            return h * u * u * ((kBackInOut + 1) * u - kBackInOut) + b;
        u -= 2;
        return h * (u * u * ((kBackInOut + 1) * u + kBackInOut) + 2) + b;
    }
    if (u < 1)
        return kShapes[shape].in(u, b, h);
    // The out half starts at b + h, with u - 1 brought back into 0..1.
    return kShapes[shape].out(u - 1, b + h, h);
}

double outIn(int shape, double t, double b, double c)
{
    double u = 2 * t;
    double h = c / 2;
    if (u < 1)
        return kShapes[shape].out(u, b, h);
    return kShapes[shape].in(u - 1, b + h, h);
}

} // namespace

double easeValue(int e, double t, double b, double c)
{
    // 0 and anything outside kEaseMin..kEaseMax is linear.
    if (e == 0 || e < kEaseMin || e > kEaseMax)
        return b + c * t;
    if (e >= 1 && e <= 10)
        return kShapes[e].out(t, b, c);
    if (e <= -1 && e >= -10)
        return kShapes[-e].in(t, b, c);
    // For example, 12 is quad in-out and -13 is cubic out-in.
    if (e >= 11)
        return inOut(e - 10, t, b, c);
    return outIn(-e - 10, t, b, c);
}

float easeCurve(int c, int elapsed, int duration, int n)
{
    if (n == 0 || n < kEaseMin || n > kEaseMax)
        return static_cast<float>(static_cast<double>(static_cast<int64_t>(c) * elapsed) /
                                  duration);
    return static_cast<float>(easeValue(n, static_cast<double>(elapsed) / duration, 0, c));
}

int easeInOutForm(int n)
{
    // For example, -3 and 3 both give 13; any other number, including an in-out one, comes back
    // unchanged.
    if (n >= -10 && n <= -1)
        return 10 - n;
    if (n >= 1 && n <= 10)
        return n + 10;
    return n;
}
