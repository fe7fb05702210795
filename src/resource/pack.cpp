/*
 * Builds script.dat and arcN.dat images with the same index layout the readers use. Each builder
 * turns every item into an IndexEntry and a stored block (deflated and word-XORed, scrambled by
 * name, or raw), collecting both in item order. assemble then fixes each entry's offset, hides
 * offset and size for uncompressed entries, and writes the index followed by the blocks.
 * packScriptDat also appends the script-name trailer after the last block.
 */
#include "resource/pack.h"

#include "base/hash.h"
#include "resource/format.h"
#include "resource/index.h"
#include "resource/script_names.h"

#include <zlib.h>

namespace {

// Deflates at level 9 into a buffer of compressBound's worst-case size; compress2 updates size to
// the bytes actually written, so the string is shrunk to that length.
std::string deflate(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

// Lays the blocks out after the index; uncompressed entries get their name-dependent XOR.
std::string assemble(std::vector<IndexEntry> &entries, const std::vector<std::string> &blocks,
                     const std::vector<PackItem> &items, bool magic)
{
    // The index is written once only to learn its length, which is where the first block starts.
    // This relies on indexWrite's length not depending on the offsets and sizes filled in below.
    auto offset = static_cast<uint32_t>(indexWrite(entries, magic).size());
    // entries, blocks and items must run in the same order and have the same count, since entry i
    // is keyed by items[i].key and sits before block i. For example, with a 64-byte index and
    // stored sizes 10 and 20, the offsets are 64 and 74.
    for (size_t i = 0; i < entries.size(); ++i) {
        IndexEntry &e = entries[i];
        e.offset = offset;
        // The running offset advances by the plain stored size before any XOR below changes that
        // field.
        offset += e.stored;
        if (!(e.flags & format::kFlagCompressed)) {
            e.offset ^= indexOffsetXor(items[i].key);
            e.stored ^= indexSizeXor(items[i].key);
        }
    }
    // The second write carries the final offsets and the XORed fields.
    std::string out = indexWrite(entries, magic);
    for (const std::string &b : blocks)
        out += b;
    return out;
}

} // namespace

std::string packScriptDat(const std::vector<PackItem> &scripts, bool magic)
{
    std::vector<IndexEntry> entries;
    std::vector<std::string> blocks;
    for (const PackItem &item : scripts) {
        IndexEntry e;
        e.hash = nameHash64(item.key);
        // Every script is flagged compressed, so assemble leaves its offset and size unhidden.
        e.flags = format::kFlagCompressed;
        e.unpacked = static_cast<uint32_t>(item.data.size());
        std::string block = deflate(item.data);
        // The block key is the low 32 bits of the name hash XORed with scriptBuildKey(), so blocks
        // can only be read back with the same build key.
        indexXorWords(reinterpret_cast<uint8_t *>(block.data()), block.size(),
                      static_cast<uint32_t>(e.hash) ^ scriptBuildKey());
        // stored is the compressed length, while unpacked keeps the original length.
        e.stored = static_cast<uint32_t>(block.size());
        entries.push_back(e);
        blocks.push_back(std::move(block));
    }
    std::vector<std::string> paths;
    for (const PackItem &item : scripts)
        paths.push_back(item.key);
    // The trailer lists the paths in script order after all blocks, outside every indexed range.
    return assemble(entries, blocks, scripts, magic) + scriptNamesTrailer(paths);
}

std::string packArchive(const std::vector<PackItem> &files, PackMode mode, bool magic)
{
    std::vector<IndexEntry> entries;
    std::vector<std::string> blocks;
    for (const PackItem &item : files) {
        IndexEntry e;
        e.hash = nameHash64(item.key);
        e.unpacked = static_cast<uint32_t>(item.data.size());
        std::string data = item.data;
        // PackMode::Plain sets no flags here and stores the bytes unchanged. Both Plain and
        // ScrambledByName entries then get their offset and size XORed in assemble.
        if (mode == PackMode::Compressed) {
            e.flags = format::kFlagCompressed;
            data = deflate(data);
            // Archive blocks use the low 32 bits of the name hash alone as the key, without the
            // script build key.
            indexXorWords(reinterpret_cast<uint8_t *>(data.data()), data.size(),
                          static_cast<uint32_t>(e.hash));
        } else if (mode == PackMode::ScrambledByName) {
            e.flags = format::kFlagScrambledByName;
            indexScrambleByName(reinterpret_cast<uint8_t *>(data.data()), data.size(), item.key);
        }
        e.stored = static_cast<uint32_t>(data.size());
        entries.push_back(e);
        blocks.push_back(std::move(data));
    }
    return assemble(entries, blocks, files, magic);
}
