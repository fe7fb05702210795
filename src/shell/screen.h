#pragma once
// The `screen` step of start-up: the main window, the display geometry, the renderer and the
// connections between them and the stage; and the matching teardown.

// Creates the window (unless setWindowText already did), sets up the display, creates the
// renderer and shows the window in its display mode. Flags: 1 passed to the start-up dialog,
// 2 no start-up dialog, 4 fixed frame without menu bar, 8 no aspect switching. Any failure is
// reported and sets the quit flag.
[[nodiscard]] bool screenCreate(int logicalWidth, int logicalHeight, int baseWidth, int flags);

// Releases the renderer and destroys the window (the GL context goes with it).
void screenShutdown();

// First thing in teardown, while the renderer still exists: the --screenshot picture and the
// --stats line.
void screenAtTeardown();
