#pragma once
// Font files by face name, through fontconfig. Japanese is added to the pattern so that a
// Japanese face name finds a Japanese font even where the exact family is missing.

#include <string>

// The file of the best match for a face (UTF-8), or "" when fontconfig finds nothing at all.
// An exact family match wins over the fallback.
std::string platformFontFile(const std::string &faceUtf8);
