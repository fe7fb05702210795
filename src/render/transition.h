#pragma once
// Scene transitions: the stage drawers of the transition modes 1-4 of renderFrame, which draw
// every frame from two pictures of the stage (before: the displayed state; after: the staged
// state) mixed by one of four kinds, and the parameters they read while a transition runs.
//
//   mode 1  fade: the after picture over the before picture with alpha p(255)
//   mode 2  named wipe: one of the 74 geometric wipes of transitionName
//   mode 3  rule transition: a stage-sized rule picture decides, pixel by pixel (its blue
//           channel m), when the after picture shows: alpha = (t - m) / vague, clamped, with
//           t running from 0 to vague + 255 along the curve; vague 0 gives a hard edge
//   mode 4  mosaic: the before picture breaks into blocks growing to vague + 1 pixels at the
//           middle, then the after picture forms again from blocks of the same size
//
// renderFrame(mode, elapsed, duration, curve) runs them; progress values are p(size) =
// curve(elapsed / duration) * size, truncated, and shrinking quantities are computed with the
// mirrored curve on the remaining time. Nothing here commits sprites: the caller does that
// when the transition ends.

#include "render/draw_list.h"

#include <cstdint>
#include <string_view>

constexpr int kNamedTransitionCount = 74;

// The name of named wipe `index` (0-73, in table order), or null outside that range.
const char *transitionName(int index);
// The index of a wipe by its exact name (case-sensitive), or -1.
int transitionFind(std::string_view name);

// The easing curve the drawers use: curve e at normalised time t from b with change c. Without
// one, every curve is linear.
using TransitionCurve = double (*)(int e, double t, double b, double c);
void transitionSetCurve(TransitionCurve curve);

// The parameters of the transition about to run; transitionEnd puts them back (vague 0, no
// wipe). The rule picture is kept between transitions.
void transitionSetVague(int vague);
int transitionVague();
// Selects the wipe of kind 2; false for an index outside 0-73.
bool transitionSelectNamed(int index);
// Loads the rule picture (B,G,R,A rows, strideBytes apart). Its size must be the stage size;
// false (nothing changed) otherwise or when no texture can be made.
bool transitionSetRule(const uint8_t *bgra, int width, int height, int strideBytes);
void transitionEnd();

// The integer progress value p(size) and the mirrored remainder size - p(size) of a frame at
// `elapsed` of `duration` ms along `curve` (exposed for tests).
int transitionProgress(int size, int elapsed, int duration, int curve);
int transitionRemaining(int size, int elapsed, int duration, int curve);

// Registers the drawers of modes 1-4 with renderFrame (the renderer calls it when it starts).
void transitionInstallDrawers();
