#pragma once
// Shared between the files of src/platform/ only: the common state both implementations use
// (replayed input, the virtual key and cursor state it drives, the stepped clock) and the
// installers of the two implementations.

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform_detail {

// One event of the --input file, expanded to a primitive event.
struct ScriptedEvent {
    uint32_t timeMs = 0;
    PlatformEvent event;
    bool stageCoords = false; // x, y are stage coordinates (converted on delivery)
    bool atCursor = false;    // a button event at the cursor's position at delivery
};

// Parses the event file text. On error nothing is appended and `error` reads
// "NAME:LINE: reason".
bool parseInputScript(const std::string &text, const std::string &name,
                      std::vector<ScriptedEvent> &out, std::string &error);

// The next scripted event whose time has come (clock at or past it), converted to client
// coordinates, with the virtual input state updated. False when none is due.
bool nextScriptedEvent(PlatformEvent &event);

// Virtual input state: what the scripted events (and, headless, nothing else) have pressed.
bool virtualKeyHeld(int vk);
void virtualCursor(int &x, int &y);
void setVirtualCursor(int x, int y);
void resetVirtualInput();

// True once, the first time it is asked after a quit signal arrived: the poll then reports a
// Quit event.
bool takeQuitSignal();

// Adds one frame step to the stepped clock (no-op on the real clock).
void advanceFrameClock();

// Windows virtual-key code for an SDL keycode; 0 when it has none.
int vkFromSdlKey(int32_t sdlKey);
// Side-specific code for the three modifiers (160-165), 0 for other keys.
int vkSideFromSdlKey(int32_t sdlKey);

void installSdl(PlatformOps &ops);
void installHeadless(PlatformOps &ops);
// The audio output slots of the two implementations (audio_output.cpp).
void installAudio(PlatformOps &ops, bool headless);
// SDL state shared by both (the headless one creates its GL context through SDL's offscreen
// driver).
bool sdlCreateGlWindow(bool offscreen, const std::string &titleUtf8, int width, int height,
                       std::string &error);
void sdlDestroyGlWindow();
// The GL context of the main window (null when none exists).
void *sdlGlContext();
void sdlShutdown();
void *sdlWindowHandle(); // SDL_Window *, or nullptr
// The X11 window id of the main window; 0 elsewhere (kept apart: X11's headers define names
// such as Expose that clash with ours).
uint64_t sdlWindowNativeId();

// Events the implementation itself generates (activation on show, size changes of the headless
// window), returned before the system's; a posted quit comes after everything else.
void pushSyntheticEvent(const PlatformEvent &event);
bool hasSyntheticEvent(); // a posted quit does not count
bool takeSyntheticEvent(PlatformEvent &event);
void postQuitEvent();

} // namespace platform_detail
