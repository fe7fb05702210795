#include "base/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Python's cp932 codec, run by tests/base/cp932_reference.py: an independent reference.
struct Reference {
    std::vector<int> single;  // 256 entries, -1 where the codec refuses
    std::vector<int> pair;    // 60 x 256
    std::vector<int> reverse; // 65536
};

std::vector<int> parseHexLine(const std::string &line)
{
    std::vector<int> values;
    for (size_t i = 0; i + 4 <= line.size(); i += 4) {
        std::string field = line.substr(i, 4);
        values.push_back(
            field == "----" ? -1 : static_cast<int>(std::strtol(field.c_str(), nullptr, 16)));
    }
    return values;
}

bool loadReference(Reference &ref)
{
    std::string command = "python3 " TSZ_SOURCE_DIR "/tests/base/cp932_reference.py";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pclose(pipe) != 0)
        return false;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() != 3)
        return false;
    ref.single = parseHexLine(lines[0]);
    ref.pair = parseHexLine(lines[1]);
    ref.reverse = parseHexLine(lines[2]);
    return ref.single.size() == 256 && ref.pair.size() == 60 * 256 && ref.reverse.size() == 65536;
}

const Reference &reference()
{
    static Reference ref;
    static bool loaded = loadReference(ref);
    EXPECT_TRUE(loaded) << "python3 with the cp932 codec is needed (tools/setup.sh)";
    return ref;
}

bool inUserArea(int unit) { return unit >= 0xE000 && unit <= 0xE757; }

int leadAt(int index) { return index < 31 ? 0x81 + index : 0xE0 + index - 31; }

// Calls one exported conversion and returns its output as bytes, checking the terminator.
template <typename In, typename Out>
std::string convert(Out *(*fn)(const In *, uint32_t &), const std::string &input, size_t zeros)
{
    uint32_t length = static_cast<uint32_t>(input.size());
    Out *out = fn(reinterpret_cast<const In *>(input.data()), length);
    EXPECT_NE(out, nullptr);
    if (!out)
        return {};
    std::string result(reinterpret_cast<char *>(out), length);
    for (size_t i = 0; i < zeros; ++i)
        EXPECT_EQ(reinterpret_cast<char *>(out)[length + i], 0) << "terminator byte " << i;
    std::free(out);
    return result;
}

std::string toSjis16(const std::u16string &s)
{
    return convert(utf16_to_sjis,
                   std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2), 1);
}

std::u16string fromSjis16(const std::string &s)
{
    std::string bytes = convert(sjis_to_utf16, s, 2);
    return std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
}

} // namespace

TEST(Codepage, DecodingMatchesPythonForEveryByteAndPair)
{
    const Reference &ref = reference();
    ASSERT_EQ(ref.pair.size(), 60u * 256);

    // Every single byte on its own; a lead byte alone has no trail and is unmapped.
    for (int b = 0; b < 256; ++b) {
        int want =
            sjisIsLead(static_cast<unsigned char>(b)) || ref.single[b] < 0 ? 0 : ref.single[b];
        std::u16string got = fromSjis16(std::string(1, static_cast<char>(b)));
        ASSERT_EQ(got.size(), 1u) << std::hex << b;
        EXPECT_EQ(got[0], want) << "byte " << std::hex << b;
    }

    // All pairs in one text: each pair is one unit, so a mis-stepped decoder shows at once.
    std::string all;
    for (int i = 0; i < 60; ++i)
        for (int t = 0; t < 256; ++t) {
            all.push_back(static_cast<char>(leadAt(i)));
            all.push_back(static_cast<char>(t));
        }
    std::u16string got = fromSjis16(all);
    ASSERT_EQ(got.size(), 60u * 256);
    for (size_t k = 0; k < got.size(); ++k) {
        int want = ref.pair[k] < 0 || inUserArea(ref.pair[k]) ? 0 : ref.pair[k];
        EXPECT_EQ(got[k], want) << "pair " << std::hex << leadAt(static_cast<int>(k / 256)) << " "
                                << k % 256;
    }
}

TEST(Codepage, EncodingMatchesPythonForEveryUnit)
{
    const Reference &ref = reference();
    ASSERT_EQ(ref.reverse.size(), 65536u);
    // Unit 0xFEFF is not first, so it is converted like any other unit.
    std::u16string all;
    for (int u = 0; u < 65536; ++u)
        all.push_back(static_cast<char16_t>(u));
    std::string out = toSjis16(all);
    size_t at = 0;
    for (int u = 0; u < 65536; ++u) {
        int want = inUserArea(u) || ref.reverse[u] < 0 ? 0 : ref.reverse[u];
        if (u == 0x00A5)
            want = 0x5C;
        else if (u == 0x203E)
            want = 0x7E;
        else if (u == 0x2014)
            want = 0x815C;
        int got = 0;
        ASSERT_LT(at, out.size());
        got = static_cast<unsigned char>(out[at++]);
        if (want >= 0x100) {
            ASSERT_LT(at, out.size());
            got = got << 8 | static_cast<unsigned char>(out[at++]);
        }
        ASSERT_EQ(got, want) << "unit " << std::hex << u;
        EXPECT_EQ(cp932FromUnicode(static_cast<uint16_t>(u)), want);
    }
    EXPECT_EQ(at, out.size());
}

TEST(Codepage, RoundTripsThroughUtf8AndUtf16)
{
    const Reference &ref = reference();
    // Every pair that Python maps back to itself survives both round trips.
    std::string canonical;
    for (int i = 0; i < 60; ++i)
        for (int t = 0; t < 256; ++t) {
            int unit = ref.pair[i * 256 + t];
            int code = leadAt(i) << 8 | t;
            if (unit > 0 && !inUserArea(unit) && ref.reverse[unit] == code) {
                canonical.push_back(static_cast<char>(leadAt(i)));
                canonical.push_back(static_cast<char>(t));
            }
        }
    ASSERT_GT(canonical.size(), 14000u);
    std::string utf8 = convert(sjis_to_utf8, canonical, 3);
    EXPECT_EQ(convert(utf8_to_sjis, utf8, 1), canonical);
    std::string utf16 = convert(utf8_to_utf16, utf8, 2);
    EXPECT_EQ(convert(utf16_to_utf8, utf16, 3), utf8);
    EXPECT_EQ(convert(utf16_to_sjis, utf16, 1), canonical);
    EXPECT_EQ(sjisToUtf8(canonical), utf8);
    EXPECT_EQ(utf8ToSjis(utf8), canonical);
}

TEST(Codepage, KnownCharacters)
{
    struct {
        const char *sjis;
        const char *utf8;
    } cases[] = {
        {"\x82\xA0", "\xE3\x81\x82"},             // あ
        {"\x95\x5C", "\xE8\xA1\xA8"},             // 表: trail byte is a backslash
        {"\x83\x5C", "\xE3\x82\xBD"},             // ソ
        {"a\x95\x5C\\n", "a\xE8\xA1\xA8\\n"},     // a 表 \ n
        {"\x5C\x7E", "\\~"},                      // the ASCII bytes stay ASCII
        {"\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"}, // half-width ｱﾟ
        {"\x81\x40", "\xE3\x80\x80"},             // ideographic space
        {"\x87\x90", "\xE2\x89\x92"},             // ≒ from the NEC row
    };
    for (auto &c : cases) {
        EXPECT_EQ(convert(sjis_to_utf8, c.sjis, 3), c.utf8) << c.sjis;
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8);
    }
    // ≒ has two codes; the reverse direction chooses the first row's.
    EXPECT_EQ(convert(utf8_to_sjis, "\xE2\x89\x92", 1), "\x81\xE0");
    // The three extra reverse mappings: ¥, ‾ and the em dash.
    EXPECT_EQ(convert(utf8_to_sjis, "\xC2\xA5\xE2\x80\xBE\xE2\x80\x94", 1), "\x5C\x7E\x81\x5C");
}

TEST(Codepage, UnmappedAndTruncatedInput)
{
    using namespace std::string_literals;
    // Unmapped characters become code 0 in the exported functions.
    EXPECT_EQ(fromSjis16("\xF0\x40"s), u"\0"s); // user-defined area
    EXPECT_EQ(fromSjis16("\x81\x7F"s), u"\0"s); // invalid trail, both bytes consumed
    EXPECT_EQ(fromSjis16("a\x82"s), u"a\0"s);   // lead byte cut off at the end
    EXPECT_EQ(convert(utf8_to_sjis, "\xEE\x80\x80"s, 1), "\0"s); // U+E000
    // The conveniences never turn a character into NUL.
    EXPECT_EQ(sjisToUtf8("\xF0\x40x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(utf8ToSjis("\xEE\x80\x80x\xF0\x9F\x98\x80y\xC3"), "?x?y?");
    EXPECT_EQ(sjisToUtf8("a\0b"s), "a\0b"s);
    // Loose UTF-8 decoding: no validation, missing trailing bytes read as zero, never past the end.
    EXPECT_EQ(convert(utf8_to_utf16, "\xC3\xA9"s, 2), "\xE9\x00"s);
    EXPECT_EQ(convert(utf8_to_utf16, "\xE3\x81"s, 2), "\x40\x30"s);
    EXPECT_EQ(convert(utf8_to_utf16, "\x82\x41\x42"s, 2), "\x42\x20"s); // 0x80-0xBF: 3-byte lead
    EXPECT_EQ(convert(utf8_to_sjis, "\xE3"s, 1), "\x81\x40"s);          // U+3000 from a lone lead
    // Empty input gives an empty, terminated output.
    EXPECT_EQ(convert(sjis_to_utf8, ""s, 3), "");
    EXPECT_EQ(convert(utf16_to_sjis, ""s, 1), "");
}

TEST(Codepage, ByteOrderMarkAndInPlaceConversion)
{
    EXPECT_EQ(toSjis16(u"\uFEFFa\u3042"), "a\x82\xA0");
    // Only a first mark is skipped; elsewhere U+FEFF is an unmapped unit.
    EXPECT_EQ(toSjis16(u"a\uFEFF"), std::string("a\0", 2));

    // capacity 0: a new buffer, as sjis_to_utf8.
    char text[16] = "\x82\xA0z";
    uint32_t length = 3;
    char *out = sjis_to_utf8_s(text, length, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, text);
    EXPECT_EQ(std::string(out, length), "\xE3\x81\x82z");
    std::free(out);

    // Enough capacity (4 + 3): converted over the input, terminated with three zeros.
    std::memcpy(text, "\x82\xA0z\x7F\x7F\x7F\x7F\x7F", 8);
    length = 3;
    EXPECT_EQ(sjis_to_utf8_s(text, length, 7), text);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(text, 8), std::string("\xE3\x81\x82z\0\0\0\x7F", 8));

    // One byte short: null, input untouched, length tells the size needed.
    std::memcpy(text, "\x82\xA0z", 3);
    length = 3;
    EXPECT_EQ(sjis_to_utf8_s(text, length, 6), nullptr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(text, 3), "\x82\xA0z");
}

TEST(Codepage, CharacterSteppingHelpers)
{
    std::string_view s("\x95\x5C"
                       "a\x83",
                       4);
    EXPECT_EQ(sjisCharLength(s, 0), 2u);
    EXPECT_EQ(sjisCharLength(s, 2), 1u);
    EXPECT_EQ(sjisCharLength(s, 3), 1u); // lead byte at the end stands alone
    EXPECT_EQ(cp932ToUnicode(0x955C), 0x8868);
    EXPECT_EQ(cp932ToUnicode(0x82), 0);
    EXPECT_EQ(cp932ToUnicode(0x0041), 0x41);
    EXPECT_EQ(cp932ToUnicode(0x4141), 0);
}
