#pragma once
// The stage's share of a save: the screen shake and camera (ScQ, ScXYWH), every sprite in the
// draw lists with its animation tracks (ImageA0_0 ..., Image0), elapsed times against the
// clock of the moment.

#include <string>
#include <string_view>

void stageSnapshotWrite(std::string &out);

// Rebuilds the stage from a snapshot: checks every line and that every picture still exists
// first (reporting the first problem and changing nothing), then deletes every sprite and
// track, rebuilds the saved ones, re-bases their times on the clock and commits.
bool stageSnapshotRestore(std::string_view text);
// The checks of stageSnapshotRestore alone: true when the share could be restored.
bool stageSnapshotCheck(std::string_view text);
