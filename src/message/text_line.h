#pragma once
// The hand-off of scenario text lines from the interpreter to the message window: the start
// of a message (speaker name, already-read bookkeeping, the backlog record, the preMessGosub
// hook), the layout, and the sufMessGosub hook at every text stop.

// Called with the whole current line. Returns 1 to go on, 0 to end the run.
int displayTextLine(const char *text, int length);

// What the text line reads from the save slots: the depth of their save stack (recorded with
// each message) and emptying it (formatMess). Null: depth 0, nothing to empty.
struct MessageHooks {
    int (*saveStackDepth)();
    void (*clearSaveStack)();
};
extern MessageHooks g_messageHooks;
