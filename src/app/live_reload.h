#pragma once
// Live reload for authors (tsuzuri --watch SOURCE_DIR): while the game runs from a source
// folder, an edited, added or removed script or resource is packed again, the scripts are
// reloaded and the game restarts at the label the player is in (or the start of the current
// script), keeping its variables. Each reload is announced on standard error.

#include <string>

// Starts watching source, packed into gameDir (the running game's folder).
void liveReloadStart(const std::string &source, const std::string &gameDir);
void liveReloadStop();
