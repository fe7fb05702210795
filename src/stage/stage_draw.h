#pragma once
// Turns the sprite table into the renderer's draw lists: group lists (children drawn into their
// group's render target), then the stage list split at key 0 around the message windows.

struct StageFrame;

// The StageBuilder the renderer calls for every picture of the stage. afterPicture draws the
// staged state of sprites with pending changes (a transition's after-picture).
void stageBuildFrame(StageFrame &frame, bool afterPicture);

// Connects the stage to the renderer once one exists: the device's texture limits, the
// builder, the per-frame tick and motion blur. The stage calls it itself before it makes
// textures or draws, so nothing else has to; false while there is no renderer.
bool stageSyncRenderer();
// As stageSyncRenderer, and hands the renderer the current motion-blur state.
void stageInstallRenderer();
// Draws one frame of the plain stage (the default frame of draw and draw2).
bool stageDrawFrame();
