#pragma once
// Internal to src/render/: calls between the renderer's own files.

// Performs the texture uploads that worker threads queued (render thread only).
void renderFlushUploads();
// Chooses the initial presentation and frame pacing once the device exists.
void renderPresentationInit();
// Keeps the configuration's output filter in step with filter changes.
void renderConfigSetFilter(int filter);
