#pragma once
// The message window's share of a save: the backlog ring (texts, names, image logs and the
// per-entry arrays), the reading settings (Massage), the fonts (Font) and the geometry
// (Window).

#include <string>
#include <string_view>

void messageSnapshotWrite(std::string &out);

// Checks every line of the share first (reporting the first problem and changing nothing),
// then empties the page and the reading modes and restores the backlog and the settings.
bool messageSnapshotRestore(std::string_view text);
// The checks of messageSnapshotRestore alone: true when the share could be restored.
bool messageSnapshotCheck(std::string_view text);

// Going back to a message: the page and the current backlog entry are emptied and the line
// cursor starts over, so the message is laid out again as new.
void messageStartAgain();
