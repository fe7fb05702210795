#pragma once
// Turns the sprite table into the renderer's draw lists: group lists (children drawn into their
// group's render target), then the stage list split at key 0 around the message windows.

struct StageFrame;

// The StageBuilder the renderer calls for every picture of the stage. afterPicture draws the
// staged state of sprites with pending changes (a transition's after-picture).
void stageBuildFrame(StageFrame &frame, bool afterPicture);

// Connects the stage to the renderer (after renderInit): the device's texture limits, the
// builder, the per-frame tick, frames for draw, and motion blur.
void stageInstallRenderer();
