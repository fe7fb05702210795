#pragma once
// The one message window: where and how scenario text appears, the reveal that shows a laid-out
// page character by character, and the reading modes (auto, skip, jump).
//
// Values the player's settings keep with a current and a default copy (text speed, auto wait,
// font face, style and colours) and the plain reading settings (AutoChar, PointWait,
// MessageFade, AlreadyRead*, Select*Mode) live in g_settings only, so that setting.dat, the
// setting commands and the window always agree; this record holds the rest. The jump mode is
// the interpreter's fast-forward mode (g_control.fastForwardMode).

#include "runtime/hash.h"

#include <cstdint>

constexpr int kMessageLogBytes = 1024; // a backlog entry's text, NUL included
constexpr int kSpeakerNameBytes = 256; // a speaker name, NUL included

// The six layout values of setMessWH and setMessLog.
struct MessageLayout {
    int widthChars;  // line width in full-width characters
    int maxLines;    // stored and saved only
    int fontSize;    // stage pixels before scaling
    int lineHeight;  // height of a row; half of it lifts the ruby
    int charSpacing; // extra advance per full-width character
    int lineGap;     // extra space between rows
};

struct MessageWindow {
    // Written into the log at a line break; index = the current indent in bytes (0 or 2).
    char lineBreakMarks[3][4];
    int x, y; // origin of both glyph layers, stage pixels
    MessageLayout layout;
    MessageLayout logLayout; // for text drawn from the backlog into a sprite (logsp)
    int visible; // bit 0: window sprites drawn; bit 1: glyph layers drawn; non-zero: modes allowed
    int lineEndWait, paragraphEndWait; // wait type at the end of a text line / of a paragraph
    int bracketIndent, alwaysIndent;   // indentation rules of the layout
    NameHash preGosub, sufGosub;       // 0: none
    uint32_t revealStart;              // ms timestamp at which the current reveal started
    int lastWait; // wait type of the last text stop: 0 none, 1 click wait, 2 page wait
    // Auto mode advances once the clock passes this sum; 0: none. Each laid-out character adds
    // AutoChar + the text speed, each text stop the current time + the auto wait + the text
    // speed. Unsigned so that the sum wraps with the millisecond clock instead of overflowing.
    uint32_t autoDeadline;
};

struct ReadingState {
    int autoMode;        // 0/1
    int skipMode;        // 0/1
    int userSkip;        // 0/1: skip mode started by the player or a command (not automatically)
    int modeEvent;       // pending mode-change code, 0 none; reported once by the next event wait
    int lineAlreadyRead; // flag of the current message's first line before it was marked
};

// Mode bits used in the mode-change codes.
constexpr int kModeAuto = 1;
constexpr int kModeSkip = 2;
constexpr int kModeJump = 4;
// modeEvent of a jump that ended (previous mode bits 4, new mode none).
constexpr int kModeEventJumpEnded = 0x41;

extern MessageWindow g_messageWindow;
extern ReadingState g_reading;

// Module life: start values (also the state after a run), and release of the layers.
void messageInit();
void messageReset();
void messageShutdown();

// The pixel size of the text layer: fontSize x stageScale, rounded; the ruby layer's is half.
int messagePixelSize();

// ---- the reveal (formatMessDraw, setMessDraw, endMessDraw) ----
void messageRevealStart(uint32_t now);
// Advances the reveal; returns 0 when the page is fully shown, otherwise 1 - userSkip.
int messageRevealStep(uint32_t now);
void messageRevealEnd();

// ---- the reading modes; each returns the command's result ----
int readingSetAuto(int mode);
int readingSetSkip(int mode);
// stopMode: ends auto or skip mode where the settings ask for it, and a running jump.
// Returns 1 when a jump was ended.
int readingStopMode();
int readingMode(); // getMode
int readingSkip(); // getSkip
// The right mouse button during an event wait: stops auto or skip mode. True when it did.
bool readingRightClickStop();
// The first line of a message was found unread / read (the mode rules of the text-line entry).
void readingUnreadText();
void readingReadText();
// setJump: auto and skip modes off.
void readingJumpStarts();
// A jump arrived at its target: skip mode and the user-skip flag off, the ended-jump code set.
void readingJumpEnds();
