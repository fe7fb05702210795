/*
 * Computes the CRC-32 and CRC-64 name hashes with one 256-entry lookup table each, built at
 * compile time by the constexpr generators. The pointer-and-length forms do the work. The text
 * forms measure with strlen and forward to them.
 */
#include "base/hash.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint64_t, 256> makeCrc64Table()
{
    constexpr uint64_t kPoly = 0x42F0E1EBA9EA3693ull;
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        // This CRC shifts left, MSB first, so each table byte starts in the top eight bits of the
        // register.
        uint64_t c = i << 56;
        for (int k = 0; k < 8; ++k)
            c = (c & (1ull << 63)) ? (c << 1) ^ kPoly : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrc32Table = makeCrc32Table();
constexpr auto kCrc64Table = makeCrc64Table();

} // namespace

extern "C" uint32_t crc32_hash2(const void *data, uint32_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = kCrc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

extern "C" uint32_t crc32_hash(const char *text)
{
    // The hash stops at the first NUL and truncates the length to 32 bits.
    return crc32_hash2(text, static_cast<uint32_t>(std::strlen(text)));
}

extern "C" uint64_t crc64_hash2(const void *data, uint32_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    uint64_t crc = ~0ull;
    for (uint32_t i = 0; i < length; ++i)
        crc = kCrc64Table[((crc >> 56) ^ p[i]) & 0xFF] ^ (crc << 8);
    return ~crc;
}

extern "C" uint64_t crc64_hash(const char *text)
{
    return crc64_hash2(text, static_cast<uint32_t>(std::strlen(text)));
}
