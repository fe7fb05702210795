// fontconfig lookup of font files by face name.

#include "platform/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

std::string platformFontFile(const std::string &faceUtf8)
{
    static std::mutex lock; // fontconfig's default configuration is not thread-safe to set up
    std::lock_guard<std::mutex> guard(lock);
    if (!FcInit())
        return "";
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return "";
    if (!faceUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(faceUtf8.c_str()));
    FcLangSet *langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8 *>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char *>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}
