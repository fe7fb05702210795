#pragma once
// Font files by face name, through fontconfig. Japanese is added to the pattern so that a
// Japanese face name finds a Japanese font even where the exact family is missing. All names
// and paths are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

// The file of the best match for a face (UTF-8), or "" when fontconfig finds nothing at all.
// An exact family match wins over the fallback.
std::string platformFontFile(const std::string &faceUtf8);

struct PlatformFontMatch {
    std::string file;   // font file path
    int index = 0;      // face index inside a collection file
    bool exact = false; // one of the match's family names is the requested name
};

// The best installed (or added) face for a family name. False when fontconfig has no font at
// all. `exact` tells whether the name itself was found or a fallback was chosen.
bool platformFontMatch(const std::string &faceUtf8, PlatformFontMatch &out);
// The best face that has a glyph for the code point, preferring faces like `faceUtf8` and
// Japanese ones. False when no installed face covers it.
bool platformFontForCodePoint(uint32_t codePoint, const std::string &faceUtf8,
                              PlatformFontMatch &out);
// Makes a font file known to later lookups and family lists of this process (every face of a
// collection). False when fontconfig cannot read it as a font.
bool platformAddFontFile(const std::string &pathUtf8);

// Installed scalable (TrueType or OpenType) families that cover Japanese, one name per font
// family (the Japanese name where the font has one), sorted and without duplicates.
// fixedPitchOnly keeps only monospaced families.
std::vector<std::string> platformFontFamilies(bool fixedPitchOnly);

// Frees what fontconfig holds (its configuration and caches); later lookups start it again.
void platformFontShutdown();
