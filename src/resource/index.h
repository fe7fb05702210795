#pragma once
// The index format shared by script.dat and arcN.dat: a header (the "ACV1" magic and a
// scrambled count, or a count scrambled with the second mask) and 21-byte entries. Reading and
// writing live together so the runtime and tsuzuri-pack cannot drift apart.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct IndexEntry {
    uint64_t hash = 0;     // NameHash64 of the path (the ScriptKey for scripts)
    uint8_t flags = 0;     // format::kFlagCompressed | format::kFlagScrambledByName
    uint32_t offset = 0;   // absolute offset, masks removed (but see pathDependent)
    uint32_t stored = 0;   // bytes in the file
    uint32_t unpacked = 0; // bytes after decompression
};

// Why an index could not be read.
enum class IndexError { None, Truncated, TooManyEntries, EntryOutOfFile, UnpackedTooLarge };

// Largest unpacked size accepted for a compressed entry: keeps every buffer-size computation
// (twice the size, size + size / 8 + 12) far from overflow.
constexpr uint32_t kMaxUnpackedSize = 1u << 30;

// Parses an index from the first bytes of a file of fileSize bytes. header must hold at least
// the first 8 bytes (fewer when the file is shorter); readEntries is called to fetch the entry
// bytes once the count is known. Entries without the compressed flag keep their
// path-dependent XOR on offset and size (the caller knows no paths); their range is therefore
// not checked here.
struct IndexHeader {
    bool magic = false;
    uint32_t count = 0;
    uint32_t headerSize = 0; // 8 with the magic, 4 without
};
[[nodiscard]] IndexError indexParseHeader(const uint8_t *bytes, size_t available, uint64_t fileSize,
                                          IndexHeader &header);
[[nodiscard]] IndexError indexParseEntries(const IndexHeader &header, const uint8_t *bytes,
                                           uint64_t fileSize, std::vector<IndexEntry> &entries);

// Reads the whole index at the start of the open file fp (header, then entries).
[[nodiscard]] IndexError indexReadFile(std::FILE *fp, std::vector<IndexEntry> &entries);

// The key every script.dat entry's data words are XORed with besides the entry's own hash:
// the low 32 bits of the NameHash64 of the build key string.
uint32_t scriptBuildKey();

// Serialises a whole index (header and entries) for tsuzuri-pack.
std::string indexWrite(const std::vector<IndexEntry> &entries, bool magic);

// The XOR a compressed entry's data words carry (the low 32 bits of its hash), applied to
// every whole little-endian word of data in place.
void indexXorWords(uint8_t *data, size_t size, uint32_t key);

// Undoes (or applies: the operation is its own inverse) the scrambling by name.
void indexScrambleByName(uint8_t *data, size_t size, std::string_view path);

// The name-dependent XOR of uncompressed entries' offset and size.
uint32_t indexOffsetXor(std::string_view path);
uint32_t indexSizeXor(std::string_view path);

const char *indexErrorText(IndexError error);
