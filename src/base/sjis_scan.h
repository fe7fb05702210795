#pragma once
// Scanning argument texts: the comma that ends an argument lies outside quotes ('"' or '\''),
// and a Shift_JIS trail byte is never taken for a delimiter or a quote.

#include "base/codepage.h"

#include <cstddef>
#include <string_view>

// The position of the first argument-separating comma of text at or after from, or npos.
inline size_t findArgumentComma(std::string_view text, size_t from = 0)
{
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (quote) {
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (isLeadByte(c)) {
            ++i;
        } else if (c == ',') {
            return i;
        }
    }
    return std::string_view::npos;
}
