#pragma once
// Scanning argument texts: the comma that ends an argument lies outside quotes ('"' or '\''),
// a Shift_JIS trail byte is never taken for a delimiter or a quote, and pieces are trimmed of
// blanks (tab, CR, LF, space).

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

// s without the blanks at either end.
inline std::string_view trimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}
