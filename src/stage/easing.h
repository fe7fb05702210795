#pragma once
// Easing curves shared by sprite animation tracks, the screen camera, shakes and transitions.
//
// A curve number e selects the shape: 0 linear; 1..10 the "out" form of sine, quad, cubic, quart,
// quint, expo, circ, elastic, back, bounce; -1..-10 their "in" form; 11..20 the in-out form of the
// same ten shapes; -11..-20 their out-in form. Numbers outside -20..20 behave as linear.

constexpr int kEaseMin = -20;
constexpr int kEaseMax = 20;

// Curve e at normalised time t (0..1) from start value b with change c: b + c * shape(t).
// Curves 8/-8 (elastic) and 6/-6 (expo) return exactly b at t = 0 and b + c at t = 1.
double easeValue(int e, double t, double b, double c);

// The camera and shake helper: for n = 0 the linear (c * elapsed) / duration with the product in
// integers and the division in floating point; otherwise curve n at t = elapsed / duration with
// start 0 and change c. duration must be positive.
float easeCurve(int c, int elapsed, int duration, int n);

// The in-out form of an "in" or "out" curve number, used by the last period of a swing shake:
// -10..-1 become 10 - n, 1..10 become n + 10, anything else is returned unchanged.
int easeInOutForm(int n);
