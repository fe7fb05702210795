#pragma once
// Laying a scenario text line into the message window's glyph layers: rows, indentation,
// hanging punctuation, ruby, wait marks, inline commands, and the copy into the backlog text.
// The layout works on g_lineCursor and g_messageWindow and resumes where a stop left off.

#include <string_view>

// The five full-width characters that may hang past the right margin.
bool textIsHanging(unsigned char lead, unsigned char trail);
inline bool textIsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Lays out text[cursor ...] until a stop or the end of the line. next1 and next2 are the first
// token lengths of the next two script lines (0: empty or missing). Sets lastWait. Returns 0
// when the run must end (a ruby error, or an inline command that ended the game), else 1.
int textLayout(const char *text, int length, int next1, int next2);

// Checks the part of a line that the next layout call would process: reports a line that ends
// inside a double-byte character, an unclosed inline command or ruby, or more characters
// before the next page wait than the glyph layers have room for. False after reporting.
bool textLineValid(std::string_view line, int cursor);

// The n and i commands' work: a line break, and moving the column.
void textLineBreak();
void textSetColumn(int column);
// Resets the layout's ruby state (a page or message start).
void textLayoutReset();
