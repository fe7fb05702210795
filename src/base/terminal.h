#pragma once
// Standard output and standard error are a Linux user's terminals: what the engine writes
// there is converted from Shift_JIS to UTF-8. Files (Information.txt) keep the bytes.

#include <cstdio>
#include <string>
#include <string_view>

std::string terminalText(std::string_view textSjis);
void terminalWrite(std::FILE *stream, std::string_view textSjis);
