#pragma once
// The text list: one process-wide list of byte lines that scripts load from a text file, edit
// line by line and write back. Lines keep their terminators exactly as loaded, so a file that
// is loaded and saved again is unchanged byte for byte. The encoding mode comes from the last
// load: 0 8-bit text (lines end at LF; new lines get CR LF), 1 UTF-16 little-endian, 2 UTF-16
// big-endian (lines end at a 16-bit LF; new lines get one 16-bit LF).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TextList {
    std::vector<std::string> lines;
    int mode = 0;
};

extern TextList g_textList;

// Empties the list and sets mode 0.
void textListReset();

// Replaces the list with the lines of bytes. A first 16-bit value FF FE selects mode 1, FE FF
// mode 2 (the mark stays in the first line); a last line without terminator is a line too.
void textListLoad(std::string_view bytes);
// All lines back to back: the bytes saveText writes.
std::string textListBytes();
// The terminator new lines get in the current mode.
std::string_view textListTerminator();

// Line numbers are 1-based. Each returns false, changing nothing, when line is outside the
// list (insert too: a line can only be inserted before an existing one).
[[nodiscard]] bool textListGet(int32_t line, bool keepTerminator, std::string &out);
[[nodiscard]] bool textListSet(int32_t line, std::string_view text, bool terminate);
[[nodiscard]] bool textListInsert(int32_t line, std::string_view text, bool terminate);
void textListAdd(std::string_view text, bool terminatorBefore, bool terminatorAfter);

// sortText's flags.
constexpr int32_t kSortUnique = 1;  // drop lines equal to the line before them
constexpr int32_t kSortFromEnd = 2; // count lines from the end; sort descending
constexpr int32_t kSortFolded = 4;  // compare case- and kana-insensitively

// Sorts lines first ... last (see sortText). Returns false, changing nothing, when first or
// last is below 0 or beyond the list. Lines compare by their text without the terminator. A
// last line without terminator that sorts elsewhere takes the terminator of the line that
// becomes last, so no two lines run together when the list is saved.
[[nodiscard]] bool textListSort(int32_t first, int32_t last, int32_t flags);

// Sorts texts of the given mode ascending (descending when asked), byte-wise or folded.
void textSortRange(std::vector<std::string> &lines, size_t begin, size_t end, bool descending,
                   bool folded, int mode);
