#pragma once
// Name hashes: the keys of every command, label, script and archive table.
// Exported with C linkage so that plug-ins can compute the same keys.

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
// CRC-32 as in zlib (reflected 0xEDB88320, init and final complement all ones).
uint32_t crc32_hash(const char *text);
uint32_t crc32_hash2(const void *data, uint32_t length);
// CRC-64/WE (ECMA-182 polynomial, MSB first, init and final complement all ones).
uint64_t crc64_hash(const char *text);
uint64_t crc64_hash2(const void *data, uint32_t length);
}

using NameHash = uint32_t;
using ScriptKey = uint64_t;

inline NameHash nameHash(std::string_view bytes)
{
    return crc32_hash2(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline uint64_t nameHash64(std::string_view bytes)
{
    return crc64_hash2(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
