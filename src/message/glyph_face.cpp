// Faces, fallback faces and the FreeType bitmap cache.

#include "message/glyph_face.h"

#include "base/codepage.h"
#include "base/messages.h"
#include "base/report.h"
#include "message/message_texts.h"
#include "platform/font_lookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_SIZES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

// The Japanese faces of the desktop system games are written for. They are substituted by the
// installed Japanese faces as a matter of course, so finding no exact match is not reported.
constexpr const char *kSystemFacesSjis[] = {
    msg::kDefaultFace,
    message_msg::kFaceMincho,
    message_msg::kFacePGothic,
    message_msg::kFacePMincho,
    message_msg::kFaceMeiryo,
    message_msg::kFaceYuGothic,
    message_msg::kFaceYuMincho,
    "MS Gothic",
    "MS Mincho",
    "MS PGothic",
    "MS PMincho",
    "MS UI Gothic",
    "Meiryo",
};
// Bitmaps kept before the oldest half is dropped.
constexpr size_t kCoverageLimit = 16384;

// Created lazily by library() and released only in glyphFacesShutdown.
FT_Library s_library = nullptr;
// A face's id is its position here plus one, so 0 never names an opened face.
std::vector<std::unique_ptr<GlyphFace>> s_faces;       // every face opened, by id - 1
// The same file at two face indexes gives two faces. Opening a known pair again returns the
// existing face instead of a new FT_Face.
std::unordered_map<std::string, GlyphFace *> s_byFile; // "path\n index" -> face
GlyphFace *s_default = nullptr;
// Set on the first glyphDefaultFace call. A failed lookup is then neither repeated nor reported
// again until glyphFacesShutdown.
bool s_defaultTried = false;

// A name from a registered file's name table, matched against the lower-cased requested name in
// glyphFaceOpen.
struct AddedName {
    std::string nameUtf8; // lower-case ASCII letters
    std::string fileUtf8;
    int index = 0;
};
// The same name can appear several times, because family, full and typographic names often
// coincide. glyphFaceOpen takes the first entry whose file opens.
std::vector<AddedName> s_added;
// Holds the raw Shift_JIS names passed to reportOnce; glyphFaceForgetReports empties it.
std::set<std::string> s_reported; // face names reported as not found

// Fallback face per code point the first face lacked (null: nothing has it).
std::unordered_map<uint64_t, GlyphFace *> s_fallbacks;

struct CoverageEntry {
    GlyphBitmap bitmap;
    uint64_t stamp = 0;
};
// Keyed by coverageKey. The stamps come from s_stamp and order the entries for trimCoverage.
std::unordered_map<uint64_t, CoverageEntry> s_coverage;
uint64_t s_stamp = 0;

// A failed FT_Init_FreeType is reported and leaves s_library null, so the next call tries to
// initialise again.
bool library()
{
    if (s_library)
        return true;
    if (FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        ReportError("FT_Init_FreeType");
        return false;
    }
    return true;
}

std::string lower(std::string s)
{
    // Only ASCII letters are lowered; bytes of multi-byte UTF-8 sequences pass through unchanged.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isFile(const std::string &pathUtf8)
{
    std::error_code error;
    // The error_code overload keeps filesystem errors from throwing; a path that cannot be
    // examined reads as "not a file".
    return std::filesystem::is_regular_file(std::filesystem::path(pathUtf8), error);
}

// Opens (or finds) the face of a file; `error` receives FreeType's code on failure.
GlyphFace *openFile(const std::string &fileUtf8, int index, FT_Error &error)
{
    // Cleared first so that a cache hit reports no error.
    error = 0;
    std::string key = fileUtf8 + "\n" + std::to_string(index);
    auto it = s_byFile.find(key);
    if (it != s_byFile.end())
        return it->second;
    if (!library()) {
        error = FT_Err_Invalid_Library_Handle;
        return nullptr;
    }
    FT_Face ft = nullptr;
    // On failure nothing is recorded, so a later call with the same file and index tries FreeType
    // again.
    error = FT_New_Face(s_library, fileUtf8.c_str(), index, &ft);
    if (error != 0)
        return nullptr;
    auto face = std::make_unique<GlyphFace>();
    face->id = static_cast<int>(s_faces.size()) + 1;
    face->fileUtf8 = fileUtf8;
    face->index = index;
    face->ft = ft;
    GlyphFace *raw = face.get();
    s_faces.push_back(std::move(face));
    s_byFile[key] = raw;
    return raw;
}

GlyphFace *openMatch(const PlatformFontMatch &m)
{
    FT_Error error = 0;
    GlyphFace *face = openFile(m.file, m.index, error);
    // When the matched face index cannot be opened, the file's first face is tried; `error` then
    // holds the second attempt's result.
    if (!face && m.index != 0)
        face = openFile(m.file, 0, error);
    return face;
}

// The name of a face as a name-table record gives it, in UTF-8 ("" for encodings we skip).
std::string sfntNameUtf8(const FT_SfntName &n)
{
    std::string out;
    // Microsoft and Unicode records are read as big-endian 16-bit units, each written as one to
    // three UTF-8 bytes. For example, units 0x00 0x41 give "A", and 0x30 0x42 gives the bytes E3
    // 81 82.
    if (n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        // The i + 1 bound skips a trailing odd byte.
        for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) {
            uint32_t u = static_cast<uint32_t>(n.string[i]) << 8 | n.string[i + 1];
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
    } else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
        for (FT_UInt i = 0; i < n.string_len; ++i)
            if (n.string[i] < 0x80)
                out += static_cast<char>(n.string[i]);
    }
    return out;
}

void reportOnce(const std::string &what, const char *faceSjis)
{
    // set::insert tells whether the name is new, so each name is reported at most once until
    // glyphFaceForgetReports.
    if (s_reported.insert(faceSjis).second)
        ReportError(what + faceSjis);
}

uint64_t coverageKey(const GlyphFace *face, int pixelSize, bool bold, bool aa, uint32_t cp)
{
    // Packs the key into one 64-bit value: face id in bits 48-63, pixel size in bits 36-47, bold
    // in bit 35, anti-aliasing in bit 34 and the code point in the low 30 bits.
    return static_cast<uint64_t>(face->id & 0xFFFF) << 48 |
           static_cast<uint64_t>(pixelSize & 0xFFF) << 36 | static_cast<uint64_t>(bold) << 35 |
           static_cast<uint64_t>(aa) << 34 | (cp & 0x3FFFFFFFu);
}

FT_Size sizeOf(GlyphFace *face, int pixelSize)
{
    // Each pixel size of a face gets its own FT_Size, made once and kept in face->sizes for the
    // face's lifetime.
    for (auto &[px, size] : face->sizes)
        if (px == pixelSize)
            return static_cast<FT_Size>(size);
    auto ft = static_cast<FT_Face>(face->ft);
    FT_Size size = nullptr;
    if (FT_New_Size(ft, &size) != 0)
        return nullptr;
    // The new size must be active before FT_Set_Pixel_Sizes, because that call sets the face's
    // active size.
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        // A size the face cannot take is freed and not recorded, so a later call tries again.
        FT_Done_Size(size);
        return nullptr;
    }
    face->sizes.emplace_back(pixelSize, size);
    return size;
}

bool activate(GlyphFace *face, int pixelSize)
{
    FT_Size size = sizeOf(face, pixelSize);
    if (!size)
        return false;
    // The activation call is skipped when this size is already current.
    if (static_cast<FT_Face>(face->ft)->size == size)
        return true;
    return FT_Activate_Size(size) == 0;
}

// The face that draws cp: the face itself, or a fallback that has the character.
GlyphFace *faceFor(GlyphFace *face, uint32_t cp, FT_UInt &glyph)
{
    auto ft = static_cast<FT_Face>(face->ft);
    glyph = FT_Get_Char_Index(ft, cp);
    // Glyph index 0 means the face lacks the character. Code point 0 is always left to the face
    // itself.
    if (glyph != 0 || cp == 0)
        return face;
    // The result of the platform search is remembered per face and code point, failures included
    // as null. The search therefore runs at most once per pair until shutdown.
    uint64_t key = static_cast<uint64_t>(face->id) << 32 | cp;
    auto it = s_fallbacks.find(key);
    GlyphFace *other = nullptr;
    if (it != s_fallbacks.end()) {
        other = it->second;
    } else {
        PlatformFontMatch m;
        if (platformFontForCodePoint(cp, "", m))
            other = openMatch(m);
        s_fallbacks[key] = other;
    }
    if (!other)
        return face;
    // The fallback is checked again because the platform's pick need not contain the character. If
    // it does not, the original face and its index 0 are used.
    FT_UInt g = FT_Get_Char_Index(static_cast<FT_Face>(other->ft), cp);
    if (g == 0)
        return face;
    glyph = g;
    return other;
}

void trimCoverage()
{
    // Runs before each insert in glyphRender, so the map reaches kCoverageLimit entries at most.
    if (s_coverage.size() < kCoverageLimit)
        return;
    // Drops the older half: bitmaps are cheap to make again compared with keeping an order.
    std::vector<uint64_t> stamps;
    stamps.reserve(s_coverage.size());
    for (auto &[key, entry] : s_coverage)
        stamps.push_back(entry.stamp);
    // The median stamp is the cut, and entries strictly older are erased. Every stamp is distinct,
    // so exactly size / 2 entries go: 8192 of 16384.
    std::nth_element(stamps.begin(), stamps.begin() + stamps.size() / 2, stamps.end());
    uint64_t cut = stamps[stamps.size() / 2];
    for (auto it = s_coverage.begin(); it != s_coverage.end();)
        it = it->second.stamp < cut ? s_coverage.erase(it) : std::next(it);
}

} // namespace

GlyphFace *glyphDefaultFace()
{
    // Returns the remembered result, null included, without searching again.
    if (s_default || s_defaultTried)
        return s_default;
    s_defaultTried = true;
    PlatformFontMatch m;
    if (platformFontMatch(sjisToUtf8(msg::kDefaultFace), m))
        s_default = openMatch(m);
    if (!s_default)
        ReportError(std::string("FT_New_Face ") + msg::kDefaultFace);
    return s_default;
}

GlyphFace *glyphFaceOpen(const char *faceSjis)
{
    // A null or empty name means the default face.
    if (!faceSjis || !*faceSjis)
        return glyphDefaultFace();
    // A name with ':' (outside double-byte characters) is a path as given; any other name is
    // tried relative to the game folder, the current directory.
    std::string nameSjis = faceSjis;
    // Trailing separators are removed, so a name typed with a closing slash still names the file.
    while (!nameSjis.empty() && (nameSjis.back() == '/' || nameSjis.back() == '\\'))
        nameSjis.pop_back();
    std::string pathUtf8 = sjisToUtf8(nameSjis);
    // Backslashes become '/' so the path has one kind of separator for std::filesystem and
    // FreeType.
    for (char &c : pathUtf8)
        if (c == '\\')
            c = '/';
    // Only an existing regular file takes this branch. If FreeType cannot open it, it is reported
    // and the default face is used; it is not looked up by name.
    if (!pathUtf8.empty() && isFile(pathUtf8)) {
        FT_Error error = 0;
        GlyphFace *face = openFile(pathUtf8, 0, error);
        if (face)
            return face;
        if (error == FT_Err_Unknown_File_Format)
            ReportError(std::string("FT_Err_Unknown_File_Format ") + faceSjis);
        else
            ReportError(std::string("FT_New_Face ") + faceSjis);
        return glyphDefaultFace();
    }
    std::string nameUtf8 = sjisToUtf8(faceSjis);
    // Registered names are stored lower-cased, so this lookup ignores ASCII case.
    std::string key = lower(nameUtf8);
    for (const AddedName &a : s_added)
        if (a.nameUtf8 == key) {
            FT_Error error = 0;
            if (GlyphFace *face = openFile(a.fileUtf8, a.index, error))
                return face;
        }
    PlatformFontMatch m;
    if (platformFontMatch(nameUtf8, m)) {
        bool systemFace = false;
        // The built-in list is compared byte for byte in Shift_JIS. Those names are not reported
        // even when the platform only finds a substitute.
        for (const char *known : kSystemFacesSjis)
            systemFace = systemFace || std::strcmp(known, faceSjis) == 0;
        if (!m.exact && !systemFace)
            reportOnce("FontNotFound ", faceSjis);
        if (GlyphFace *face = openMatch(m))
            return face;
    }
    // Reached when neither a registered name nor the platform's match opened. The name is reported
    // once and the default face stands in.
    reportOnce("FT_New_Face ", faceSjis);
    return glyphDefaultFace();
}

int glyphFaceBaseline(GlyphFace *face, int pixelSize)
{
    // Returns 0 for a null face, a non-positive size, or a size that cannot be activated.
    if (!face || pixelSize <= 0 || !activate(face, pixelSize))
        return 0;
    auto ft = static_cast<FT_Face>(face->ft);
    long upem = ft->units_per_EM;
    if (upem <= 0) // a bitmap-only face: its ascender is already in pixels
        return static_cast<int>(ft->size->metrics.ascender >> 6);
    long ppem = ft->size->metrics.y_ppem;
    // Scales the design-unit ascender to pixels by y_ppem / units_per_EM.
    return static_cast<int>((ft->ascender * ppem + upem / 2 + upem / 2) / upem);
}

const GlyphBitmap *glyphRender(GlyphFace *face, int pixelSize, bool bold, bool antiAlias,
                               uint32_t codePoint)
{
    if (!face || pixelSize <= 0)
        return nullptr;
    // The cache is checked before faceFor. The key therefore names the requested face even when a
    // fallback face draws the glyph.
    uint64_t key = coverageKey(face, pixelSize, bold, antiAlias, codePoint);
    auto it = s_coverage.find(key);
    if (it != s_coverage.end()) {
        it->second.stamp = ++s_stamp;
        return &it->second.bitmap;
    }
    FT_UInt glyph = 0;
    GlyphFace *use = faceFor(face, codePoint, glyph);
    if (!activate(use, pixelSize))
        return nullptr;
    auto ft = static_cast<FT_Face>(use->ft);
    // Anti-aliased loads exclude embedded bitmaps, so they always come from the outline;
    // monochrome loads may use a face's bitmaps.
    FT_Int32 flags = antiAlias ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(ft, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = ft->glyph;
    // Only outline glyphs are emboldened; a glyph loaded as a bitmap keeps its weight.
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, 37);
    if (FT_Render_Glyph(slot, antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return nullptr;
    // Trimming happens before the insert, so the entry about to be added cannot be dropped by it.
    trimCoverage();
    CoverageEntry &entry = s_coverage[key];
    entry.stamp = ++s_stamp;
    GlyphBitmap &b = entry.bitmap;
    const FT_Bitmap &src = slot->bitmap;
    b.left = slot->bitmap_left;
    b.top = slot->bitmap_top;
    b.width = static_cast<int>(src.width);
    b.height = static_cast<int>(src.rows);
    // The buffer is zeroed first. A pixel mode other than mono or gray therefore leaves a blank
    // bitmap of the right size.
    b.coverage.assign(static_cast<size_t>(b.width) * b.height, 0);
    for (int row = 0; row < b.height; ++row) {
        // Rows are stepped by the bitmap's pitch, which can be larger than its pixel width because
        // of row padding.
        const unsigned char *line = src.buffer + static_cast<ptrdiff_t>(row) * src.pitch;
        uint8_t *out = &b.coverage[static_cast<size_t>(row) * b.width];
        if (src.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Mono rows pack eight pixels per byte, most significant bit first, widened to 0 or
            // 255. For example, x = 10 reads mask 0x20 of byte 1.
            for (int x = 0; x < b.width; ++x)
                out[x] = (line[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (src.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(out, line, static_cast<size_t>(b.width));
        }
    }
    return &b;
}

// Opening with face index -1 only asks FreeType how many faces the file holds. Each face is then
// opened in turn to collect its names.
bool glyphFaceRegisterFile(const std::string &pathUtf8, int &ftError)
{
    ftError = 0;
    if (!library()) {
        ftError = FT_Err_Invalid_Library_Handle;
        return false;
    }
    FT_Face ft = nullptr;
    FT_Error error = FT_New_Face(s_library, pathUtf8.c_str(), -1, &ft);
    if (error != 0) {
        ftError = error;
        return false;
    }
    long faces = ft->num_faces;
    FT_Done_Face(ft);
    std::vector<AddedName> found;
    for (long index = 0; index < faces; ++index) {
        // A face that fails to open is skipped rather than failing the whole file.
        if (FT_New_Face(s_library, pathUtf8.c_str(), index, &ft) != 0)
            continue;
        // FreeType's family name is recorded too, so a face without usable name records still gets
        // a name.
        if (ft->family_name)
            found.push_back({lower(ft->family_name), pathUtf8, static_cast<int>(index)});
        FT_UInt names = FT_Get_Sfnt_Name_Count(ft);
        for (FT_UInt i = 0; i < names; ++i) {
            FT_SfntName n;
            if (FT_Get_Sfnt_Name(ft, i, &n) != 0)
                continue;
            // Only family, full and typographic family records count. Every language's record is
            // added, so one face can register several names.
            if (n.name_id != TT_NAME_ID_FONT_FAMILY && n.name_id != TT_NAME_ID_FULL_NAME &&
                n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY)
                continue;
            std::string name = sfntNameUtf8(n);
            if (!name.empty())
                found.push_back({lower(name), pathUtf8, static_cast<int>(index)});
        }
        FT_Done_Face(ft);
    }
    // A file whose faces gave no name is rejected as an unknown format, and nothing is recorded.
    if (found.empty()) {
        ftError = FT_Err_Unknown_File_Format;
        return false;
    }
    s_added.insert(s_added.end(), found.begin(), found.end());
    // The platform lookup learns the file only after its names are recorded, so a rejected file
    // never reaches it.
    platformAddFontFile(pathUtf8);
    return true;
}

void glyphFaceForgetFiles() { s_added.clear(); }

uint32_t glyphFaceCacheSize() { return static_cast<uint32_t>(s_coverage.size()); }

void glyphFaceCacheFlush() { s_coverage.clear(); }

void glyphFaceForgetReports() { s_reported.clear(); }

void glyphFacesShutdown()
{
    // The caches and maps that hold face pointers are cleared before the faces are closed.
    s_coverage.clear();
    s_fallbacks.clear();
    s_byFile.clear();
    s_added.clear();
    s_reported.clear();
    for (auto &face : s_faces)
        if (face->ft)
            FT_Done_Face(static_cast<FT_Face>(face->ft)); // frees its sizes too
    s_faces.clear();
    s_default = nullptr;
    // The default face may be searched for again after a later glyphDefaultFace call.
    s_defaultTried = false;
    // FT_Done_FreeType comes after every face is closed, since the faces belong to the library.
    if (s_library)
        FT_Done_FreeType(s_library);
    s_library = nullptr;
}
