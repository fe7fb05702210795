#include "base/codepage.h"

#include <cstdlib>
#include <cstring>

namespace {

#include "base/cp932_table.inc"

// UTF-16 code unit -> Shift_JIS code, filled from kCp932Reverse before main runs so that any
// thread may read it without synchronisation.
uint16_t s_reverse[65536];

__attribute__((constructor(101))) void buildReverseTable()
{
    for (const auto &entry : kCp932Reverse)
        s_reverse[entry[0]] = entry[1];
}

int leadIndex(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

// Decodes the Shift_JIS character at p[i] (i < n) and advances i past it. A lead byte at the
// very end has no trail byte and is looked up alone (unmapped).
uint16_t sjisNext(const unsigned char *p, size_t n, size_t &i)
{
    unsigned char b = p[i++];
    if (sjisIsLead(b) && i < n)
        return kCp932Pair[leadIndex(b)][p[i++]];
    return kCp932Single[b];
}

// Decodes one UTF-8 sequence the way the exported functions define it: no validation, lead
// bytes 0x80-0xBF and 0xE0-0xFF start three-byte sequences. Missing bytes at the end of the
// input count as zero rather than being read.
uint16_t utf8NextLoose(const unsigned char *p, size_t n, size_t &i)
{
    unsigned b0 = p[i++];
    if (b0 < 0x80)
        return static_cast<uint16_t>(b0);
    if (b0 >= 0xC0 && b0 <= 0xDF) {
        unsigned b1 = i < n ? p[i++] : 0;
        return static_cast<uint16_t>(((b0 * 64) & 0x7FF) | (b1 & 0x3F));
    }
    unsigned b1 = i < n ? p[i++] : 0;
    unsigned b2 = i < n ? p[i++] : 0;
    return static_cast<uint16_t>(b0 * 4096 + (b1 & 0x3F) * 64 + (b2 & 0x3F));
}

// Appends the UTF-8 form of u (one to three bytes) at out and returns the new end.
unsigned char *utf8Put(unsigned char *out, uint16_t u)
{
    if (u < 0x80) {
        *out++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (u >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xE0 | (u >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
    return out;
}

// Appends the Shift_JIS form of u (an unmapped unit gives the single byte 0).
unsigned char *sjisPut(unsigned char *out, uint16_t u)
{
    uint16_t code = s_reverse[u];
    if (code >= 0x100)
        *out++ = static_cast<unsigned char>(code >> 8);
    *out++ = static_cast<unsigned char>(code);
    return out;
}

// Reads the code unit i of a UTF-16 text without assuming the pointer is aligned.
uint16_t unitAt(const uint16_t *text, size_t i)
{
    uint16_t u;
    std::memcpy(&u, reinterpret_cast<const unsigned char *>(text) + i * 2, 2);
    return u;
}

template <typename T> T *allocate(size_t count)
{
    return static_cast<T *>(std::malloc(count * sizeof(T)));
}

uint32_t byteCount(const void *begin, const void *end)
{
    return static_cast<uint32_t>(static_cast<const unsigned char *>(end) -
                                 static_cast<const unsigned char *>(begin));
}

// Strict UTF-8 decoding for the engine's own conveniences: returns the code point (possibly
// above the BMP) or -1 for a malformed sequence, advancing i past what was consumed.
int32_t utf8NextStrict(std::string_view s, size_t &i)
{
    unsigned b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80)
        return static_cast<int32_t>(b0);
    int extra = b0 >= 0xF0 && b0 <= 0xF4   ? 3
                : b0 >= 0xE0 && b0 <= 0xEF ? 2
                : b0 >= 0xC2 && b0 <= 0xDF ? 1
                                           : -1;
    if (extra < 0)
        return -1;
    int32_t cp = static_cast<int32_t>(b0 & (0x3F >> extra));
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return -1;
        cp = cp * 64 + (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    static const int32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

} // namespace

uint16_t cp932ToUnicode(uint16_t code)
{
    if (code < 0x100)
        return sjisIsLead(static_cast<unsigned char>(code)) ? 0 : kCp932Single[code];
    unsigned char lead = static_cast<unsigned char>(code >> 8);
    return sjisIsLead(lead) ? kCp932Pair[leadIndex(lead)][code & 0xFF] : 0;
}

uint16_t cp932FromUnicode(uint16_t unit) { return s_reverse[unit]; }

extern "C" {

uint16_t *sjis_to_utf16(const char *text, uint32_t &length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = length;
    uint16_t *out = allocate<uint16_t>(n + 1);
    if (!out)
        return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n;)
        out[k++] = sjisNext(p, n, i);
    out[k] = 0;
    length = static_cast<uint32_t>(k * 2);
    return out;
}

char *sjis_to_utf8(const char *text, uint32_t &length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = length;
    auto *out = allocate<unsigned char>(n * 3 + 3);
    if (!out)
        return nullptr;
    unsigned char *w = out;
    for (size_t i = 0; i < n;)
        w = utf8Put(w, sjisNext(p, n, i));
    length = byteCount(out, w);
    std::memset(w, 0, 3);
    return reinterpret_cast<char *>(out);
}

char *sjis_to_utf8_s(char *text, uint32_t &length, uint32_t capacity)
{
    char *converted = sjis_to_utf8(text, length);
    if (!converted || capacity == 0)
        return converted;
    if (static_cast<uint64_t>(length) + 3 > capacity) {
        std::free(converted);
        return nullptr;
    }
    std::memcpy(text, converted, static_cast<size_t>(length) + 3);
    std::free(converted);
    return text;
}

char *utf16_to_utf8(const uint16_t *text, uint32_t &length)
{
    size_t units = length / 2;
    auto *out = allocate<unsigned char>(units * 3 + 3);
    if (!out)
        return nullptr;
    unsigned char *w = out;
    for (size_t i = 0; i < units; ++i)
        w = utf8Put(w, unitAt(text, i));
    length = byteCount(out, w);
    std::memset(w, 0, 3);
    return reinterpret_cast<char *>(out);
}

char *utf16_to_sjis(const uint16_t *text, uint32_t &length)
{
    size_t units = length / 2;
    auto *out = allocate<unsigned char>(units * 2 + 1);
    if (!out)
        return nullptr;
    unsigned char *w = out;
    size_t i = units > 0 && unitAt(text, 0) == 0xFEFF ? 1 : 0;
    for (; i < units; ++i)
        w = sjisPut(w, unitAt(text, i));
    length = byteCount(out, w);
    *w = 0;
    return reinterpret_cast<char *>(out);
}

char *utf8_to_sjis(const char *text, uint32_t &length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = length;
    // A lead byte cut off at the end of the input still yields a full code unit: up to two
    // output bytes per input byte.
    auto *out = allocate<unsigned char>(n * 2 + 1);
    if (!out)
        return nullptr;
    unsigned char *w = out;
    for (size_t i = 0; i < n;)
        w = sjisPut(w, utf8NextLoose(p, n, i));
    length = byteCount(out, w);
    *w = 0;
    return reinterpret_cast<char *>(out);
}

uint16_t *utf8_to_utf16(const char *text, uint32_t &length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = length;
    uint16_t *out = allocate<uint16_t>(n + 1);
    if (!out)
        return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n;)
        out[k++] = utf8NextLoose(p, n, i);
    out[k] = 0;
    length = static_cast<uint32_t>(k * 2);
    return out;
}

} // extern "C"

std::string sjisToUtf8(std::string_view textSjis)
{
    const auto *p = reinterpret_cast<const unsigned char *>(textSjis.data());
    size_t n = textSjis.size();
    std::string out;
    out.reserve(n + n / 2);
    unsigned char buffer[3];
    for (size_t i = 0; i < n;) {
        bool nul = p[i] == 0;
        uint16_t u = sjisNext(p, n, i);
        if (u == 0 && !nul)
            u = 0xFFFD;
        out.append(reinterpret_cast<char *>(buffer), byteCount(buffer, utf8Put(buffer, u)));
    }
    return out;
}

std::string utf8ToSjis(std::string_view textUtf8)
{
    std::string out;
    out.reserve(textUtf8.size());
    for (size_t i = 0; i < textUtf8.size();) {
        int32_t cp = utf8NextStrict(textUtf8, i);
        uint16_t code = cp >= 0 && cp <= 0xFFFF ? s_reverse[cp] : 0;
        if (code == 0 && cp != 0)
            code = '?';
        if (code >= 0x100)
            out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
    return out;
}
