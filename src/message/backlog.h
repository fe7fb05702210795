#pragma once
// The backlog: a ring of the last 200 messages as the text layout wrote them, and the line
// cursor through which the layout writes the current one.

#include "message/message_window.h"

#include <cstdint>
#include <string_view>

constexpr int kBacklogCount = 200;
constexpr int kImageLogRecords = 16;
constexpr int kImageLogRecordBytes = 196;

struct BacklogEntry {
    char text[kMessageLogBytes]; // with ruby markup and line-break marks, NUL-terminated
    char name[kSpeakerNameBytes];
    uint8_t rows;
    uint8_t saveFlag;
    ScriptKey scriptKey; // 0 when unknown
    uint16_t line;
    uint16_t stackDepth;
    int16_t camera[4]; // x, y, width, height when the entry was closed
    uint8_t imageLog[kImageLogRecords][kImageLogRecordBytes];
};

struct Backlog {
    BacklogEntry entries[kBacklogCount];
    int current;    // the entry being written
    int count;      // valid entries, 1 .. 200
    int nameLength; // the current message's speaker-name length as the text held it (getTag)
    int saveFlag;   // setSaveFlag: recorded by the next entries
};

// Where the layout is in the current line, row and log entry.
struct LineCursor {
    int cursor;      // byte in the current line where processing resumes (0 = start of a line)
    int column;      // half-width units on the current row
    int indent;      // 0 or 2: column at which a wrapped row starts
    int row;         // row on the page
    int pageCount;   // page stops in the current backlog entry
    int lineBreaks;  // breaks written since the last laid-out character (0: the row holds text)
    int logPos;      // write position in the current entry's text
    int messageLine; // first line of the current message
};

extern Backlog g_backlog;
extern LineCursor g_lineCursor;

// What closing an entry records from the stage (image log and camera); installed by the
// stage side. Null: nothing is recorded.
struct BacklogHooks {
    void (*recordScene)(BacklogEntry &entry);
    // getImgLog: draws the entry's logged scene into sprite's picture; false when it drew
    // nothing.
    bool (*drawScene)(int sprite, const BacklogEntry &entry);
};
extern BacklogHooks g_backlogHooks;

BacklogEntry &backlogCurrent();
// Entry n back from the current one (0 = current); null outside 0-199.
BacklogEntry *backlogEntry(int n);

// formatMess's share: all entries cleared, index 0, count 1, log position and name length 0.
void backlogReset();
// Closes the current entry and opens the next (reuse: the same entry is written again);
// empties the new entry and zeroes the log position, name length, auto deadline, page
// counter and lastWait.
void backlogClose(bool reuse);
// Appends bytes to the current entry's text at the log position and keeps a NUL after them.
// Text that would pass the entry's size is cut at a character boundary; false when cut.
bool backlogAppend(std::string_view bytes);
// setLog's share: replaces the current entry's text (append: adds it at the log position),
// stores rows, and records where the message came from (script key and line), the save-stack
// depth and the save flag.
void backlogSetLog(std::string_view text, int rows, bool append);

// Writes the line-break mark for the current indent (and a NUL) at the log position.
void backlogLineBreak();
