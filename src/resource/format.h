#pragma once
// Constants of the packed formats (script.dat and arcN.dat), shared by the runtime and
// tsuzuri-pack so that the two can never disagree.

#include <cstdint>

namespace format {

constexpr char kArchiveMagic[4] = {'A', 'C', 'V', '1'};
// Scrambles the entry count of an index that starts with the magic.
constexpr uint32_t kCountMaskMagic = 0x5B7A6C2Du;
// Scrambles the entry count of an index without the magic (the count is the first word).
constexpr uint32_t kCountMaskPlain = 0x3C96A5E1u;
// Scrambles entry offsets, only in indexes that start with the magic.
constexpr uint32_t kOffsetMaskMagic = 0x9E3779B9u;
// The low 32 bits of this string's NameHash64 are the build's script key.
constexpr char kScriptKeyString[] = "tsuzuri/script-key/1";

constexpr uint32_t kEntrySize = 21; // u64 hash, u8 flags, u32 offset, stored, unpacked
constexpr uint8_t kFlagScrambledByName = 1;
constexpr uint8_t kFlagCompressed = 2;
constexpr int kArchiveCount = 9; // arc0.dat ... arc8.dat

} // namespace format
