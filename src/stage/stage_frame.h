#pragma once
// The frame side of the stage: the per-frame tick (shakes, camera, sprite shakes, movies,
// tracks against one timestamp), the stage commit, and the frame commands draw, draw2, draw3
// and fresh.

#include <cstdint>

// Resets every stage table (sprites, tracks, camera, shakes, movies, frame requests).
void stageInit();
void stageReset();
void stageShutdown();

// The per-frame update; does nothing while the game pauses in the background.
void stageTick();
void stageTickAt(uint32_t now);

// Commits every sprite and then the camera (the commit of draw and of transitions).
void stageCommit();

// Arriving at a fast-forward target: every sprite's staged state appears and a frame is drawn.
void stageCommitAndDraw();

// Whether anything on the stage is animating (movie, shake, camera, track) or a redraw was
// requested: what draw2 asks before drawing.
bool stageAnimating();

// draw: commit and draw one frame (no frame while fast-forwarding).
void stageDraw();
// draw2: draw only when something animates or a redraw was requested; else sleep 1 ms.
void stageDraw2();
// draw3: commit without drawing.
void stageDraw3();
// fresh: request one redraw from the next draw2.
void stageRequestRedraw();

// sc_mb: switches the motion-blur drawer on or off with a strength of 0-255.
void stageSetMotionBlur(bool on, int strength);

// sp_alv: movie bit (1) OR trackBits over first..last.
int stageAnimatingBits(int first, int last);
