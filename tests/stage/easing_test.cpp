#include "stage/easing.h"

#include <gtest/gtest.h>

#include <cmath>

// Reference shapes written independently of the engine: each "in" shape as a closed form of t,
// every "out" shape as the mirror 1 - in(1 - t), and elastic through its cosine form (the phase
// shift of a quarter period turns the sine into a cosine).
namespace {

constexpr double kPi = 3.14159265358979323846;

double refBounceOut(double t)
{
    const double k = 7.5625;
    if (t < 1 / 2.75)
        return k * t * t;
    if (t < 2 / 2.75)
        return k * (t - 1.5 / 2.75) * (t - 1.5 / 2.75) + 0.75;
    if (t < 2.5 / 2.75)
        return k * (t - 2.25 / 2.75) * (t - 2.25 / 2.75) + 0.9375;
    return k * (t - 2.625 / 2.75) * (t - 2.625 / 2.75) + 0.984375;
}

double refElasticIn(double t, double p)
{
    if (t == 0 || t == 1)
        return t;
    return std::pow(2.0, 10 * (t - 1)) * std::cos((t - 1) * 2 * kPi / p);
}

double refBackIn(double t, double s) { return t * t * ((s + 1) * t - s); }

double refIn(int shape, double t)
{
    switch (shape) {
    case 1:
        return 1 - std::cos(t * kPi / 2);
    case 2:
        return std::pow(t, 2);
    case 3:
        return std::pow(t, 3);
    case 4:
        return std::pow(t, 4);
    case 5:
        return std::pow(t, 5);
    case 6:
        return t == 0 ? 0 : std::exp2(10 * t - 10);
    case 7:
        return 1 - std::sqrt(1 - t * t);
    case 8:
        return refElasticIn(t, 0.3);
    case 9:
        return refBackIn(t, 1.70158);
    default:
        return 1 - refBounceOut(1 - t);
    }
}

double refOut(int shape, double t) { return 1 - refIn(shape, 1 - t); }

double refShape(int e, double t)
{
    if (e == 0)
        return t;
    if (e > 0 && e <= 10)
        return refOut(e, t);
    if (e < 0 && e >= -10)
        return refIn(-e, t);
    if (e > 10) {
        int shape = e - 10;
        auto in = [&](double u) {
            return shape == 8   ? refElasticIn(u, 0.45)
                   : shape == 9 ? refBackIn(u, 1.70158 * 1.525)
                                : refIn(shape, u);
        };
        if (t < 0.5)
            return in(2 * t) / 2;
        return 0.5 + (1 - in(2 - 2 * t)) / 2;
    }
    int shape = -e - 10;
    if (t < 0.5)
        return refOut(shape, 2 * t) / 2;
    return 0.5 + refIn(shape, 2 * t - 1) / 2;
}

} // namespace

TEST(Easing, EveryCurveMatchesReferenceAtStartMiddleAndEnd)
{
    const double b = 40, c = -250;
    const double times[] = {0, 0.125, 0.3, 0.5, 0.7, 0.9, 1};
    for (int e = kEaseMin; e <= kEaseMax; ++e) {
        for (double t : times) {
            double want = b + c * refShape(e, t);
            EXPECT_NEAR(easeValue(e, t, b, c), want, 1e-6) << "curve " << e << " t " << t;
        }
        // Every curve starts at b and ends at b + c.
        EXPECT_NEAR(easeValue(e, 0, b, c), b, 1e-9) << "curve " << e;
        EXPECT_NEAR(easeValue(e, 1, b, c), b + c, 1e-9) << "curve " << e;
    }
}

TEST(Easing, ShapesHaveTheirCharacteristicValues)
{
    // Landmarks that do not depend on any formula above.
    EXPECT_NEAR(easeValue(2, 0.5, 0, 1), 0.75, 1e-12);                      // quad out
    EXPECT_NEAR(easeValue(-3, 0.5, 0, 1), 0.125, 1e-12);                    // cubic in
    EXPECT_NEAR(easeValue(-1, 1.0 / 3, 0, 1), 1 - std::sqrt(3) / 2, 1e-12); // sine in, cos 30°
    EXPECT_NEAR(easeValue(7, 1, 0, 1), 1, 1e-12);                           // circ out
    EXPECT_NEAR(easeValue(10, 1 / 2.75, 0, 1), 1, 1e-12); // first bounce touches the top
    EXPECT_NEAR(easeValue(6, 0.1, 0, 1), 0.5, 1e-12);     // expo out: 1 - 2^-1
    EXPECT_LT(easeValue(-9, 0.2, 0, 1), 0);               // back in dips below the start
    EXPECT_GT(easeValue(9, 0.8, 0, 1), 1);                // back out overshoots
    EXPECT_GT(easeValue(8, 0.1, 0, 1), 1);                // elastic out overshoots early
    for (int e = 11; e <= 20; ++e)
        EXPECT_NEAR(easeValue(e, 0.5, 10, 20), 20, 1e-9) << e; // in-out: half way at half time
    for (int e = -20; e <= -11; ++e)
        EXPECT_NEAR(easeValue(e, 0.5, 10, 20), 20, 1e-9) << e;
}

TEST(Easing, ElasticAndExpoHitTheirEndsExactly)
{
    for (int e : {8, -8, 18, -18, 6, -6, 16, -16}) {
        EXPECT_EQ(easeValue(e, 0, 123, 456), 123) << e;
        EXPECT_EQ(easeValue(e, 1, 123, 456), 579) << e;
    }
}

TEST(Easing, CameraCurveLinearUsesIntegerProductAndOutOfRangeIsLinear)
{
    EXPECT_FLOAT_EQ(easeCurve(10, 25, 50, 0), 5.0f);
    EXPECT_FLOAT_EQ(easeCurve(-7, 1, 2, 0), -3.5f);
    EXPECT_FLOAT_EQ(easeCurve(100000, 100000, 200000, 0), 50000.0f); // no 32-bit overflow
    EXPECT_FLOAT_EQ(easeCurve(10, 25, 50, 2), 7.5f);
    EXPECT_FLOAT_EQ(easeCurve(10, 25, 50, 99), 5.0f);
    EXPECT_NEAR(easeValue(-21, 0.25, 0, 8), 2, 1e-12);
}

TEST(Easing, InOutFormOfLastSwing)
{
    const int cases[][2] = {{-10, 20}, {-1, 11}, {1, 11}, {10, 20}, {0, 0}, {11, 11}, {-11, -11}};
    for (auto &c : cases)
        EXPECT_EQ(easeInOutForm(c[0]), c[1]) << c[0];
}
