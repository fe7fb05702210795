#pragma once
// Animation tracks: per sprite and property a list of keyframes played one after another,
// optionally repeating. The tick interpolates every running track against one timestamp and
// writes the value into both instances of the sprite, so animation needs no commit.

#include "stage/sprite.h"

#include <cstdint>

// One keyframe. The fields from `start` to `extra` are what a save writes (after the elapsed
// time); `fileName` is used by S keyframes only.
struct Keyframe {
    uint32_t start; // clock ms at which it started (S keyframes: may lie in the future)
    int options;    // bit 0 one-shot, bit 1 delete the sprite when the track ends
    int plays;      // remaining plays of the whole track, 0 endless; carried to the next keyframe
    int from;
    int to;
    int duration; // ms
    int ease;
    int extra; // M: mask direction; S: 1 once the new picture is loaded
    char fileName[256];
    // S keyframes: how the picture is loaded (the sp_st flags and canvas size).
    int loadFlags;
    int canvasWidth;
    int canvasHeight;
    Keyframe *prev;
    Keyframe *next;
};

enum : int {
    KeyOneShot = 1,
    KeyDeleteAtEnd = 2,
};

// Whether n has a track entry for prop (possibly without keyframes).
bool trackExists(int prop, int n);
Keyframe *trackFirst(int prop, int n);
Keyframe *trackLast(int prop, int n);
// The target of a running track: the `to` of its last keyframe. False when none runs.
bool trackTarget(int prop, int n, int *to);

// Adds one keyframe for the adding commands: value in keyframe units (RZ already negated),
// flags as the scripts give them (bits 0-3 mode, 4-7 options, 8-15 plays). Reports bad
// numbers, missing pictures and bad add flags after the sprite number; false when nothing was
// added.
bool trackAdd(int n, int prop, int value, int duration, int ease, int flags, int extra = 0);
// Appends a ready keyframe to the S track (sp_st): no mode handling; start as given.
Keyframe *trackAppendStand(int n, const Keyframe &k);

// A restored save's keyframe, appended as it is (start already re-based); the first one
// appended becomes the current keyframe. Null when n is out of range or memory runs out.
Keyframe *trackRestore(int n, int prop, const Keyframe &k);

// A property command set prop to value (keyframe units): a running track takes it as its new
// final target; a track without keyframes is dropped.
void trackRetarget(int n, int prop, int value);

// The single-property ending commands: ends the track unless it is endless.
void trackEnd(int n, int prop);
// sp_ae: ends every track, endless ones included, and a running crossfade.
void trackEndAll(int n);
// sp_aes: ends the S track and cuts a running crossfade.
void trackEndStand(int n);

// Drops one track of n (its bit cleared) without touching the property.
void trackDrop(int prop, int n);
// Drops every track of n without touching its properties (deletion).
void tracksDropSprite(int n);
// Releases every keyframe of every sprite.
void tracksReset();

// The per-frame update of all property tracks in the order X .. S.
void tracksTick(uint32_t now);
// trackBits ORed over first..last (movies not included).
int tracksBitsInRange(int first, int last);
// Whether any sprite has a running track.
bool tracksAnyRunning();

// Reads a property of an instance in keyframe units (truncated), and writes one into both
// instances of n (with the unit conversion and the side effects the property needs).
int trackReadValue(const Sprite *s, int prop);
void trackWriteBoth(int n, int prop, double value, int extra);

// The S-track updater (crossfade); returns true when the keyframe has finished.
bool standCrossfadeStep(int n, Keyframe *k, uint32_t now);
