#pragma once
// Stage-wide effects: the screen camera (pan and zoom of ordinary stage sprites), screen and
// sprite shakes, and the motion-blur switch. Their per-frame share of the tick lives here too.

#include "stage/sprite.h"

#include <cstdint>

enum CameraAxis : int { CamX, CamY, CamW, CamH, kCameraChannels };

struct CameraChannel {
    float value[2]; // displayed and staged value, chosen by ScreenCamera::index
    int ease;
    uint32_t start;
    uint32_t duration;
    int from;
    int change; // target - from; 0: no animation runs
};

struct ScreenCamera {
    CameraChannel channel[kCameraChannels];
    int index; // which value of every channel is the displayed one
};

struct ScreenShake {
    ShakeAxis x, y;
    int shakeFlags; // bit 0: moves sprites; bit 1: moves the message window and its sprites
};

struct MotionBlur {
    bool on;
    int strength; // 0-255: 255 shows every frame unblurred
};

extern ScreenCamera g_camera;
extern ScreenShake g_screenShake;
extern MotionBlur g_motionBlur;

// Back to offset (0, 0), zoom (100, 100), no shakes, no blur.
void cameraReset();

float cameraDisplayed(int axis);
float cameraStaged(int axis);

// Sets one or two camera channels (sc_x ... sc_wh): a or b may be -1 for "no second channel".
// time < 10 (or no change) stages the value for the next commit; otherwise the tick animates
// from now + delay. While fast-forwarding the value is set at once.
void cameraSet(int axisA, int targetA, int axisB, int targetB, int time, int ease, int delay);
// The commit of the camera at the end of every sprite commit: staged values become displayed.
void cameraCommit();
// Runs the channel animations against now; true when a value changed.
bool cameraTick(uint32_t now);
bool cameraAnimating();

// Starts (or stops) one axis of the screen shake (axis 0 x, 1 y).
void shakeStartScreen(int axis, int flags, int amplitude, int period, int count, int ease,
                      int shape, int delay);
// Starts (or stops) one axis of a sprite's own shake; reports a sprite without a picture.
void shakeStartSprite(int n, int axis, int amplitude, int period, int count, int ease, int shape,
                      int delay);
// A restored save's sprite shake (both axes as saved, start times already re-based).
void shakeRestoreSprite(int n, const ShakeAxis &x, const ShakeAxis &y);
// Forgets the shake of a deleted sprite.
void shakeDropSprite(int n);
// Evaluates one axis against now; true when it is running and has started.
bool shakeTickAxis(ShakeAxis &axis, uint32_t now);
// Whether a screen shake or any sprite shake runs.
bool shakesAnimating();
bool shakeScreenRunning();

// The tick's shake and camera share: screen shakes, camera, dirty marks, sprite shakes.
void shakesAndCameraTick(uint32_t now);
