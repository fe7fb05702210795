#pragma once
// Number <-> text conversions in bases 10, 16 and 32 (digits "0123456789ABCDEFGHIJKLMNOPQRSTUV").
// Buffer forms write a NUL-terminated text into the caller's buffer (at least 32 bytes; 24 for
// the 32-bit forms) and return it. Text-to-number forms never fail: blanks (TAB, space) are
// skipped, then every byte up to the NUL counts as a digit (unknown bytes count as 0), wrapping.

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
char *itoa10(int32_t value, char *buffer);
char *itoa16(uint32_t value, char *buffer);
char *itoa32(uint32_t value, char *buffer);
char *lltoa10(int64_t value, char *buffer);
char *ulltoa10(uint64_t value, char *buffer);
char *ulltoa16(uint64_t value, char *buffer);
char *ulltoa32(uint64_t value, char *buffer);
char *ultoa10(uint32_t value, char *buffer);
char *ttoa10(uint32_t value, char *buffer);
char *ftoa10(float value, char *buffer);
char *dtoa10(double value, char *buffer);

int32_t atoi10(const char *text);
int32_t atoul10(const char *text);
uint32_t atoi16(const char *text);
uint32_t atoi32(const char *text);
int64_t atoll10(const char *text);
int64_t atoull10(const char *text);
uint64_t atoull16(const char *text);
uint64_t atoull32(const char *text);
float atof10(const char *text);
double atod10(const char *text);
}

std::string itos10(int32_t value);
std::string itos16(uint32_t value);
std::string itos32(uint32_t value);
std::string lltos10(int64_t value);
std::string ulltos10(uint64_t value);
std::string ulltos16(uint64_t value);
std::string ulltos32(uint64_t value);
std::string ultos10(uint32_t value);
std::string ttos10(uint32_t value);
std::string ftos10(float value);
std::string dtos10(double value);

int32_t stoi10(const std::string &text);
int32_t stoul10(const std::string &text);
uint32_t stoi16(const std::string &text);
uint32_t stoi32(const std::string &text);
int64_t stoll10(const std::string &text);
int64_t stoull10(const std::string &text);
uint64_t stoull16(const std::string &text);
uint64_t stoull32(const std::string &text);
float stof10(const std::string &text);
double stod10(const std::string &text);
