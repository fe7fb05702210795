#include "resource/archive.h"

#include "base/codepage.h"
#include "base/hash.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/text_ops.h"
#include "resource/format.h"
#include "resource/index.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct ArchiveRecord {
    std::string archivePath;
    uint8_t flags = 0;
    uint32_t offset = 0;
    uint32_t stored = 0;
    uint32_t unpacked = 0;
};

std::unordered_map<uint64_t, ArchiveRecord> s_index;
bool s_archivesPresent = false;

// The shared decompression buffer: script loading and main-thread loadFile callers.
void *s_fileMemory = nullptr;
uint32_t s_fileMemoryCapacity = 0;

void *alignedAlloc(uint64_t size)
{
    if (size > 0xFFFFFFF0ull)
        return nullptr;
    return std::aligned_alloc(16, (size + 15) & ~uint64_t(15));
}

// Grows a caller's buffer to need bytes; the old block is released first, as its content is
// about to be replaced anyway.
bool growBuffer(void **buffer, uint32_t *capacity, uint64_t need)
{
    if (buffer == &s_fileMemory)
        return fileMemoryReserve(need);
    if (*capacity >= need && *buffer)
        return true;
    std::free(*buffer);
    *buffer = alignedAlloc(need);
    *capacity = *buffer ? static_cast<uint32_t>(need) : 0;
    return *buffer != nullptr;
}

std::string errnoText() { return std::strerror(errno); }

// Bytes from the handle's position to the end of its file. A damaged index may claim more;
// reads are cut to what the file holds instead of allocating for the claim.
uint32_t remainingBytes(std::FILE *fp)
{
    long here = std::ftell(fp);
    std::fseek(fp, 0, SEEK_END);
    long end = std::ftell(fp);
    std::fseek(fp, here, SEEK_SET);
    return here >= 0 && end > here ? static_cast<uint32_t>(std::min<long>(end - here, 0xFFFFFFF0L))
                                   : 0;
}

// The archive record of a path, or nullptr for loose files.
const ArchiveRecord *findRecord(std::string_view path, uint64_t &hash)
{
    hash = nameHash64(path);
    if (!s_archivesPresent)
        return nullptr;
    auto it = s_index.find(hash);
    return it == s_index.end() ? nullptr : &it->second;
}

bool readArchive(int n)
{
    std::string path = "arc" + std::to_string(n) + ".dat";
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return true;
    std::vector<IndexEntry> entries;
    IndexError err = indexReadFile(fp, entries);
    std::fclose(fp);
    if (err != IndexError::None) {
        ReportError(path + msg::kIndexBroken + " (" + indexErrorText(err) + ")");
        return false;
    }
    for (const IndexEntry &e : entries)
        s_index[e.hash] = ArchiveRecord{path, e.flags, e.offset, e.stored, e.unpacked};
    s_archivesPresent = true;
    return true;
}

} // namespace

bool loadArchiveIndex()
{
    archiveIndexClear();
    for (int n = 0; n < format::kArchiveCount; ++n)
        if (!readArchive(n))
            return false;
    return true;
}

void archiveIndexClear()
{
    s_index.clear();
    s_archivesPresent = false;
}

bool archivesPresent() { return s_archivesPresent; }

bool archiveHas(uint64_t hash) { return s_archivesPresent && s_index.count(hash) != 0; }

std::string toFileSystemPath(std::string_view path)
{
    // Relative paths stay relative: the game folder is the current directory, and a path with
    // ':' is absolute anyway. Scripts may separate folders with '\' as well as '/'; names on
    // disk are UTF-8.
    return sjisToUtf8(textSlashes(path));
}

std::FILE *openFile(std::string_view path, uint32_t &size, uint64_t &hash)
{
    const ArchiveRecord *rec = findRecord(path, hash);
    if (rec) {
        std::FILE *fp = std::fopen(rec->archivePath.c_str(), "rb");
        if (!fp) {
            errorc(std::string(path) + " " + errnoText() + msg::kOpenFile1);
            return nullptr;
        }
        bool plain = !(rec->flags & format::kFlagCompressed);
        uint32_t offset = rec->offset ^ (plain ? indexOffsetXor(path) : 0);
        if (size == 0)
            size = rec->stored ^ (plain ? indexSizeXor(path) : 0);
        std::fseek(fp, static_cast<long>(offset), SEEK_SET);
        return fp;
    }
    hash = 0;
    std::string loose = toFileSystemPath(path);
    std::FILE *fp = std::fopen(loose.c_str(), "rb");
    if (!fp) {
        // The path as the game wrote it: the file-system form is UTF-8, the report Shift_JIS.
        reportHint("cannot open '" + loose + "': no archive holds it and the game folder has " +
                   (errno == ENOENT ? std::string("no such file") : "it, but: " + errnoText()));
        errorc(std::string(path) + " " + errnoText() + msg::kOpenFile3);
        return nullptr;
    }
    if (size == 0) {
        std::fseek(fp, 0, SEEK_END);
        long length = std::ftell(fp);
        size = length > 0 ? static_cast<uint32_t>(length) : 0;
        std::fseek(fp, 0, SEEK_SET);
    }
    return fp;
}

extern "C" bool loadFile(const char *path, void **buffer, uint32_t *size, uint32_t *capacity)
{
    std::string_view p(path);
    uint32_t wanted = *size;
    uint32_t count = wanted;
    uint64_t hash = 0;
    std::FILE *fp = openFile(p, count, hash);
    if (!fp) {
        errorc(std::string(p) + " " + errnoText() + msg::kLoadFile1);
        return false;
    }
    auto fail = [&](const char *message) {
        errorc(std::string(p) + message + std::to_string(*capacity));
        *capacity = 0;
        return false;
    };
    const ArchiveRecord *rec = hash ? &s_index.at(hash) : nullptr;
    if (rec && (rec->flags & format::kFlagCompressed)) {
        std::unique_ptr<uint8_t[]> stored(new (std::nothrow)
                                              uint8_t[std::max<uint32_t>(rec->stored, 1)]);
        if (!stored) {
            std::fclose(fp);
            return fail(msg::kLoadFile3);
        }
        size_t got = std::fread(stored.get(), 1, rec->stored, fp);
        std::fclose(fp);
        uint64_t need = uint64_t(rec->unpacked) + rec->unpacked / 8 + 12;
        if (!growBuffer(buffer, capacity, need))
            return fail(msg::kLoadFile4);
        if (rec->stored > 3)
            indexXorWords(stored.get(), got, static_cast<uint32_t>(hash));
        uLongf length = rec->unpacked;
        if (got != rec->stored ||
            uncompress(static_cast<Bytef *>(*buffer), &length, stored.get(), rec->stored) != Z_OK)
            return fail(msg::kLoadFile5);
        *size = wanted ? wanted : static_cast<uint32_t>(length);
        return true;
    }
    // Scrambling by name depends on the whole size, so a scrambled resource is always read
    // whole and then cut to the size asked for.
    bool scrambled = rec && rec->flags;
    uint32_t available = remainingBytes(fp);
    count = std::min(count, available);
    uint32_t toRead = count;
    if (scrambled && wanted)
        toRead = std::min(rec->stored ^ indexSizeXor(p), available);
    if (!growBuffer(buffer, capacity, std::max(toRead, count))) {
        std::fclose(fp);
        return fail(msg::kLoadFile2);
    }
    size_t got = std::fread(*buffer, 1, toRead, fp);
    std::fclose(fp);
    if (scrambled)
        indexScrambleByName(static_cast<uint8_t *>(*buffer), got, p);
    // A short read (a file truncated on disk) must not leave stale bytes counted as data.
    *size = static_cast<uint32_t>(std::min<size_t>(got, count));
    return true;
}

bool loadResourceText(std::string_view path, std::string &text)
{
    uint32_t size = 0;
    uint64_t hash = 0;
    std::FILE *fp = openFile(path, size, hash);
    if (!fp)
        return false;
    text.resize(std::min(size, remainingBytes(fp)));
    size_t got = std::fread(text.data(), 1, text.size(), fp);
    std::fclose(fp);
    text.resize(got);
    const ArchiveRecord *rec = hash ? &s_index.at(hash) : nullptr;
    if (rec && rec->flags && path.size() > 1)
        indexScrambleByName(reinterpret_cast<uint8_t *>(text.data()), text.size(), path);
    return true;
}

extern "C" void getFileMemory(void ***bufferOut, uint32_t **capacityOut)
{
    if (bufferOut)
        *bufferOut = &s_fileMemory;
    if (capacityOut)
        *capacityOut = &s_fileMemoryCapacity;
}

extern "C" void freeMemory(void *block) { std::free(block); }

bool fileMemoryReserve(uint64_t need)
{
    if (s_fileMemory && s_fileMemoryCapacity >= need)
        return true;
    std::free(s_fileMemory);
    s_fileMemory = alignedAlloc(need);
    s_fileMemoryCapacity = s_fileMemory ? static_cast<uint32_t>(need) : 0;
    return s_fileMemory != nullptr;
}

uint8_t *fileMemory() { return static_cast<uint8_t *>(s_fileMemory); }
