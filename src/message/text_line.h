#pragma once
// The hand-off of scenario text lines from the interpreter to the message window.

// Called with the whole current line. Returns 1 to go on, 0 to end the run.
int displayTextLine(const char *text, int length);
