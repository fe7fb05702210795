/*
 * Reads and writes the index at the head of an archive: a header whose count is XOR-masked,
 * followed by fixed 21-byte entries whose fields are XORed with the low 32 bits of each entry's
 * hash. indexReadFile parses the header first, because the count fixes how many entry bytes to
 * read; indexParseEntries then removes the masks and range-checks compressed entries. indexWrite
 * applies the same XORs in the same order, and XOR is its own inverse, so parsing written output
 * gives back the entries. The other helpers undo the XOR on data words and the path-derived masks.
 */
#include "resource/index.h"

#include "base/hash.h"
#include "resource/format.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t readU32(const uint8_t *p)
{
    // Little-endian whatever the host: bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t readU64(const uint8_t *p) { return uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32; }

void writeU32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

} // namespace

IndexError indexParseHeader(const uint8_t *bytes, size_t available, uint64_t fileSize,
                            IndexHeader &header)
{
    if (available < 4)
        return IndexError::Truncated;
    // With the magic the header is 8 bytes and the count is the second word; without it, the first
    // four bytes are the count itself.
    header.magic = std::memcmp(bytes, format::kArchiveMagic, 4) == 0;
    if (header.magic) {
        if (available < 8)
            return IndexError::Truncated;
        header.count = readU32(bytes + 4) ^ format::kCountMaskMagic;
        header.headerSize = 8;
    } else {
        header.count = readU32(bytes) ^ format::kCountMaskPlain;
        header.headerSize = 4;
    }
    // The 64-bit product keeps a count such as 0xFFFFFFFF times 21 from wrapping. This rejects
    // impossible counts before indexReadFile allocates count * 21 bytes.
    uint64_t need = header.headerSize + uint64_t(header.count) * format::kEntrySize;
    if (need > fileSize)
        return IndexError::TooManyEntries;
    return IndexError::None;
}

IndexError indexParseEntries(const IndexHeader &header, const uint8_t *bytes, uint64_t fileSize,
                             std::vector<IndexEntry> &entries)
{
    uint32_t offsetMask = header.magic ? format::kOffsetMaskMagic : 0;
    entries.clear();
    entries.reserve(header.count);
    for (uint32_t i = 0; i < header.count; ++i) {
        const uint8_t *p = bytes + size_t(i) * format::kEntrySize;
        IndexEntry e;
        e.hash = readU64(p);
        // Every field is keyed by the entry's own low hash word; flags take only its low byte.
        auto low = static_cast<uint32_t>(e.hash);
        e.flags = static_cast<uint8_t>(p[8] ^ (low & 0xFF));
        e.offset = readU32(p + 9) ^ low ^ offsetMask;
        e.stored = readU32(p + 13) ^ low;
        e.unpacked = readU32(p + 17) ^ low;
        // Only compressed entries are range-checked, because the offset and size of the other
        // entries still carry their path-dependent XOR.
        if (e.flags & format::kFlagCompressed) {
            if (uint64_t(e.offset) + e.stored > fileSize)
                return IndexError::EntryOutOfFile;
            // zlib cannot expand data more than about 1032 times: a larger unpacked size is
            // damage, and believing it would allocate gigabytes for a few bytes of input.
            if (e.unpacked > kMaxUnpackedSize || e.unpacked > uint64_t(e.stored) * 1040 + 64)
                return IndexError::UnpackedTooLarge;
        }
        entries.push_back(e);
    }
    return IndexError::None;
}

std::string indexWrite(const std::vector<IndexEntry> &entries, bool magic)
{
    std::string out;
    auto count = static_cast<uint32_t>(entries.size());
    if (magic) {
        out.append(format::kArchiveMagic, 4);
        writeU32(out, count ^ format::kCountMaskMagic);
    } else {
        writeU32(out, count ^ format::kCountMaskPlain);
    }
    uint32_t offsetMask = magic ? format::kOffsetMaskMagic : 0;
    for (const IndexEntry &e : entries) {
        auto low = static_cast<uint32_t>(e.hash);
        writeU32(out, static_cast<uint32_t>(e.hash));
        writeU32(out, static_cast<uint32_t>(e.hash >> 32));
        out.push_back(static_cast<char>(e.flags ^ (low & 0xFF)));
        writeU32(out, e.offset ^ low ^ offsetMask);
        writeU32(out, e.stored ^ low);
        writeU32(out, e.unpacked ^ low);
    }
    return out;
}

void indexXorWords(uint8_t *data, size_t size, uint32_t key)
{
    // The words are little-endian, so byte i of a word takes byte i of the key whatever the
    // host's order; eight bytes at a time lets the compiler use vector registers.
    const uint8_t k[8] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24),
                          uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    uint64_t k64;
    std::memcpy(&k64, k, 8);
    // Trailing bytes past the last whole word stay unchanged: size 11 gives whole 8, so bytes 8-10
    // are untouched.
    const size_t whole = size & ~size_t(3);
    size_t i = 0;
    // k64 holds the key twice, so each byte i is still XORed with k[i & 3]. A final lone word
    // falls to the byte loop.
    for (; i + 8 <= whole; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        w ^= k64;
        std::memcpy(data + i, &w, 8);
    }
    for (; i < whole; ++i)
        data[i] ^= k[i & 3];
}

void indexScrambleByName(uint8_t *data, size_t size, std::string_view path)
{
    size_t len = path.size();
    if (len < 2)
        return; // a one-byte path has no chunk before the last
    // Chunk i is XORed with path byte i for every byte except the last. For size 10 and a 3-byte
    // path, chunk is 3: bytes 0-2 and 3-5 change, and bytes 6-9 do not.
    size_t chunk = size / len;
    for (size_t i = 0; i + 1 < len; ++i) {
        auto key = static_cast<uint8_t>(path[i]);
        uint8_t *p = data + i * chunk;
        for (size_t k = 0; k < chunk; ++k)
            p[k] ^= key;
    }
}

uint32_t indexOffsetXor(std::string_view path)
{
    // A single byte value, so only the low 8 bits of an offset are masked. For "abcd" it is
    // path[2].
    return path.empty() ? 0 : static_cast<uint8_t>(path[path.size() / 2]);
}

uint32_t indexSizeXor(std::string_view path)
{
    // The byte a quarter of the way in: for "abcd", path[1].
    return path.empty() ? 0 : static_cast<uint8_t>(path[path.size() / 4]);
}

const char *indexErrorText(IndexError error)
{
    switch (error) {
    case IndexError::None:
        return "";
    case IndexError::Truncated:
        return "truncated header";
    case IndexError::TooManyEntries:
        return "entry count larger than the file";
    case IndexError::EntryOutOfFile:
        return "entry data past the end of the file";
    case IndexError::UnpackedTooLarge:
        return "unpacked size too large";
    }
    // Reached only for a value outside the enum.
    return "";
}

IndexError indexReadFile(std::FILE *fp, std::vector<IndexEntry> &entries)
{
    std::fseek(fp, 0, SEEK_END);
    // If ftell fails, the size is clamped to 0 for the header check. Since need is always at least
    // 4, such a file fails with TooManyEntries.
    long fileSize = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    uint8_t head[8];
    // A file shorter than 8 bytes leaves got below 8, and indexParseHeader checks that.
    size_t got = std::fread(head, 1, sizeof head, fp);
    IndexHeader header;
    IndexError err =
        indexParseHeader(head, got, static_cast<uint64_t>(std::max(fileSize, 0L)), header);
    if (err != IndexError::None)
        return err;
    std::vector<uint8_t> bytes(size_t(header.count) * format::kEntrySize);
    // The seek is needed because, without the magic, head has already consumed the first 4 bytes
    // of entry 0.
    std::fseek(fp, header.headerSize, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), fp) != bytes.size())
        return IndexError::Truncated;
    return indexParseEntries(header, bytes.data(), static_cast<uint64_t>(fileSize), entries);
}

// Truncated to the low 32 bits of the 64-bit hash.
uint32_t scriptBuildKey() { return static_cast<uint32_t>(nameHash64(format::kScriptKeyString)); }
