#pragma once
// Shift_JIS (code page 932) <-> Unicode text conversion.
//
// The C functions are exported by name for plug-ins. Each takes the input and its length in
// bytes by reference; on return the length holds the output length in bytes, terminator not
// counted. The result is a new buffer from malloc (the caller frees it), or null when memory
// runs out. Only the Basic Multilingual Plane is handled: UTF-16 is converted unit by unit and
// UTF-8 sequences are at most three bytes, decoded without validating continuation bytes.
// Unmapped characters convert to code 0. The user-defined area (lead bytes 0xF0-0xF9,
// U+E000-U+E757) is unmapped; U+00A5, U+203E and U+2014 also encode to 0x5C, 0x7E and 0x815C.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
// Shift_JIS -> UTF-16LE, followed by one 16-bit zero.
uint16_t *sjis_to_utf16(const char *text, uint32_t &length);
// Shift_JIS -> UTF-8, followed by three zero bytes.
char *sjis_to_utf8(const char *text, uint32_t &length);
// capacity 0: as sjis_to_utf8. Otherwise converts in place: when capacity >= output length + 3
// the output and its three zero bytes replace the input and text is returned; else null. In
// both cases length becomes the output length, so a caller can retry with a larger buffer.
char *sjis_to_utf8_s(char *text, uint32_t &length, uint32_t capacity);
// UTF-16 -> UTF-8 (length in bytes both ways), followed by three zero bytes.
char *utf16_to_utf8(const uint16_t *text, uint32_t &length);
// UTF-16 -> Shift_JIS, followed by one zero byte. A leading 0xFEFF (byte-order mark) is skipped.
char *utf16_to_sjis(const uint16_t *text, uint32_t &length);
// UTF-8 -> Shift_JIS, followed by one zero byte.
char *utf8_to_sjis(const char *text, uint32_t &length);
// UTF-8 -> UTF-16LE, followed by one 16-bit zero.
uint16_t *utf8_to_utf16(const char *text, uint32_t &length);
}

// True for the bytes that start a double-byte Shift_JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool sjisIsLead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Byte length of the Shift_JIS character at text[i]: 2 for a lead byte with a following byte,
// else 1. Scanners step with it so that a trail byte is never taken for an ASCII delimiter.
inline size_t sjisCharLength(std::string_view text, size_t i)
{
    return sjisIsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// UTF-16 code unit of one Shift_JIS character code (a byte, or lead << 8 | trail); 0 if
// unmapped.
uint16_t cp932ToUnicode(uint16_t code);
// Shift_JIS code of a UTF-16 code unit (a byte value below 0x100, else lead << 8 | trail);
// 0 if unmapped.
uint16_t cp932FromUnicode(uint16_t unit);

// Conveniences for the engine's own use at the operating-system boundary (file names, window
// titles, terminal output). Unlike the exported functions they never turn a character into a
// NUL: an unmapped Shift_JIS character becomes U+FFFD, and a character Shift_JIS cannot hold
// (or a malformed UTF-8 sequence) becomes "?". UTF-8 input is decoded strictly.
std::string sjisToUtf8(std::string_view textSjis);
std::string utf8ToSjis(std::string_view textUtf8);

// Shift_JIS lead byte: the following byte belongs to the same character.
inline bool isLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isNameChar(unsigned char c)
{
    return c == '.' || (c >= '0' && c <= '9') || c == '@' || isAsciiLetter(c) || c == '_';
}
inline bool isBlank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
