// fontconfig lookup of font files by face name.

#include "platform/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

namespace {

// fontconfig's default configuration is not thread-safe to set up.
std::mutex s_lock;

// The pointer is valid only while s lives and is not changed.
const FcChar8 *fc(const std::string &s) { return reinterpret_cast<const FcChar8 *>(s.c_str()); }

// With an empty face the pattern asks only for Japanese coverage; the caller owns the returned
// pattern.
FcPattern *japanesePattern(const std::string &faceUtf8)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    if (!faceUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, fc(faceUtf8));
    FcLangSet *langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8 *>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    return pattern;
}

// Runs the match of a prepared pattern (consumed) and fills `out`.
bool matchPattern(FcPattern *pattern, const std::string &faceUtf8, PlatformFontMatch &out)
{
    // Both substitutions fill in the values fontconfig needs before it can rank fonts; nullptr
    // means the current configuration.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    // The pattern is freed here on every path, so callers must not touch it after this call.
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    // out is reset only once a match exists; with no match it keeps what it held.
    out = PlatformFontMatch{};
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        out.file = reinterpret_cast<const char *>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        out.index = index & 0xFFFF; // the upper bits name a variable-font instance
    FcChar8 *family = nullptr;
    // exact becomes true when any of the match's family names equals the face ignoring case; an
    // empty face is never exact.
    for (int i = 0;
         !faceUtf8.empty() && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch;
         ++i)
        if (FcStrCmpIgnoreCase(family, fc(faceUtf8)) == 0)
            out.exact = true;
    FcPatternDestroy(match);
    // A match without a file path counts as no match.
    return !out.file.empty();
}

} // namespace

std::string platformFontFile(const std::string &faceUtf8)
{
    PlatformFontMatch m;
    return platformFontMatch(faceUtf8, m) ? m.file : "";
}

bool platformFontMatch(const std::string &faceUtf8, PlatformFontMatch &out)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // FcInit runs on every call so that lookups after platformFontShutdown start fontconfig again.
    if (!FcInit())
        return false;
    FcPattern *pattern = japanesePattern(faceUtf8);
    return pattern && matchPattern(pattern, faceUtf8, out);
}

bool platformFontForCodePoint(uint32_t codePoint, const std::string &faceUtf8,
                              PlatformFontMatch &out)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!FcInit())
        return false;
    FcPattern *pattern = japanesePattern(faceUtf8);
    if (!pattern)
        return false;
    FcCharSet *chars = FcCharSetCreate();
    FcCharSetAddChar(chars, codePoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    // Scalable only, so bitmap faces are never chosen as a fallback.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The pattern is already freed by matchPattern on both paths, but chars is still ours to free.
    if (!matchPattern(pattern, faceUtf8, out)) {
        FcCharSetDestroy(chars);
        return false;
    }
    // The best match may still lack the character: check its coverage.
    FcPattern *probe =
        FcFreeTypeQuery(fc(out.file), static_cast<unsigned>(out.index), nullptr, nullptr);
    bool covered = false;
    FcCharSet *have = nullptr;
    if (probe && FcPatternGetCharSet(probe, FC_CHARSET, 0, &have) == FcResultMatch)
        covered = FcCharSetHasChar(have, codePoint);
    if (probe)
        FcPatternDestroy(probe);
    FcCharSetDestroy(chars);
    // When the face lacks the character, out still holds that face but the result is false.
    return covered;
}

bool platformAddFontFile(const std::string &pathUtf8)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!FcInit())
        return false;
    // With the current configuration, the file joins every later match and family list of this
    // process.
    return FcConfigAppFontAddFile(nullptr, fc(pathUtf8)) == FcTrue;
}

std::vector<std::string> platformFontFamilies(bool fixedPitchOnly)
{
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(s_lock);
    if (!FcInit())
        return names;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcLangSet *langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8 *>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcObjectSet *objects =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return names;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern *font = set->fonts[i];
        FcChar8 *format = nullptr;
        // Only TrueType and CFF fonts are kept; other formats, such as Type 1 or bitmap fonts, are
        // skipped.
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            (FcStrCmp(format, reinterpret_cast<const FcChar8 *>("TrueType")) != 0 &&
             FcStrCmp(format, reinterpret_cast<const FcChar8 *>("CFF")) != 0))
            continue;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        // Keeps FC_MONO and FC_CHARCELL, which rank at or above FC_MONO; dual-width fonts and
        // fonts with no spacing value (left at proportional) are dropped.
        if (fixedPitchOnly && spacing < FC_MONO)
            continue;
        // The Japanese family name where the font has one, else its first.
        FcChar8 *family = nullptr, *chosen = nullptr, *lang = nullptr;
        // FC_FAMILY and FC_FAMILYLANG are parallel lists, so index k of one names the language of
        // index k of the other.
        for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            if (!chosen)
                chosen = family;
            if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                FcStrCmp(lang, reinterpret_cast<const FcChar8 *>("ja")) == 0) {
                chosen = family;
                break;
            }
        }
        if (chosen)
            names.emplace_back(reinterpret_cast<const char *>(chosen));
    }
    FcFontSetDestroy(set);
    // Byte-order sort; unique then drops the same family name reported by several files or styles.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void platformFontShutdown()
{
    std::lock_guard<std::mutex> guard(s_lock);
    FcFini();
}
