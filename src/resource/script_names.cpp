/*
 * Writes and reads the trailer of script paths at the end of a script.dat. scriptNamesTrailer
 * emits the newline-separated paths, their byte length and the magic. The two readers find the
 * 8-byte tail, validate it with tailLength, and hand the path bytes to parseNames, which maps each
 * path's nameHash64 to the path.
 */
#include "resource/script_names.h"

#include "base/hash.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'T', 'S', 'Z', 'N'};
// The tail is the 4-byte little-endian length followed by the 4-byte magic.
constexpr size_t kTailSize = 8;
constexpr uint32_t kMaxNamesSize = 16u << 20; // far beyond any game's list of script paths

// Only text ending in '\n' becomes a path: empty lines and a final piece with no newline are
// dropped. When two paths share a hash, the first one kept wins, because emplace never overwrites.
std::unordered_map<uint64_t, std::string> parseNames(const char *data, size_t size)
{
    std::unordered_map<uint64_t, std::string> names;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n')
            continue;
        if (i > start) {
            std::string path(data + start, i - start);
            names.emplace(nameHash64(path), std::move(path));
        }
        start = i + 1;
    }
    return names;
}

bool tailLength(const unsigned char *tail, uint64_t fileSize, uint32_t &length)
{
    if (std::memcmp(tail + 4, kMagic, 4) != 0)
        return false;
    // This assembles the length little-endian, so bytes 10 00 00 00 give 16.
    length = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 |
             uint32_t(tail[3]) << 24;
    // The cap keeps length + kTailSize from overflowing. The sum must fit inside the file, so the
    // path bytes end exactly where the tail begins.
    return length <= kMaxNamesSize && length + kTailSize <= fileSize;
}

} // namespace

std::string scriptNamesTrailer(const std::vector<std::string> &pathsSjis)
{
    std::string out;
    for (const std::string &path : pathsSjis)
        out += path + "\n";
    auto length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out.append(kMagic, 4);
    return out;
}

std::unordered_map<uint64_t, std::string> scriptNamesParse(const std::string &fileBytes)
{
    uint32_t length = 0;
    if (fileBytes.size() < kTailSize ||
        !tailLength(reinterpret_cast<const unsigned char *>(fileBytes.data()) + fileBytes.size() -
                        kTailSize,
                    fileBytes.size(), length))
        return {};
    // The path bytes are the length bytes that sit immediately before the tail.
    return parseNames(fileBytes.data() + fileBytes.size() - kTailSize - length, length);
}

std::unordered_map<uint64_t, std::string> scriptNamesRead(std::FILE *fp)
{
    unsigned char tail[kTailSize];
    if (std::fseek(fp, 0, SEEK_END) != 0)
        return {};
    // If ftell fails it returns -1, which is below kTailSize, so the check below then returns no
    // names.
    long size = std::ftell(fp);
    uint32_t length = 0;
    if (size < long(kTailSize) || std::fseek(fp, size - long(kTailSize), SEEK_SET) != 0 ||
        std::fread(tail, 1, kTailSize, fp) != kTailSize ||
        !tailLength(tail, uint64_t(size), length))
        return {};
    std::string names(length, '\0');
    if (std::fseek(fp, size - long(kTailSize) - long(length), SEEK_SET) != 0 ||
        std::fread(names.data(), 1, length, fp) != length)
        return {};
    return parseNames(names.data(), names.size());
}
