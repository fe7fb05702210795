#pragma once
// Resources by relative path: first the archive index built from arc0.dat ... arc8.dat
// (later archives win), then loose files relative to the game folder. Archives are opened
// anew for every read, so any thread may read (each with its own handle and buffer).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" {
// Reads (decompressing and unscrambling) a resource into the caller's reusable 16-byte-aligned
// buffer, growing it when too small. size in: 0 for all or the bytes wanted; out: the byte
// count. On failure reports, sets *capacity = 0 and returns false; *buffer is kept.
bool loadFile(const char *path, void **buffer, uint32_t *size, uint32_t *capacity);
// Addresses of the shared decompression buffer's pointer and capacity (main thread only).
void getFileMemory(void ***bufferOut, uint32_t **capacityOut);
// Frees a block allocated by loadFile.
void freeMemory(void *block);
}

// Start-up: reads every archive index. Returns false (after reporting) when an index is
// corrupt; a missing archive is simply skipped.
[[nodiscard]] bool loadArchiveIndex();
void archiveIndexClear();
bool archivesPresent();
bool archiveHas(uint64_t hash);

// Opens a resource positioned at its data. size in: 0 for the whole resource; out: bytes to
// read. hash out: the path's NameHash64 for archive hits, 0 for loose files. Reports failures.
std::FILE *openFile(std::string_view path, uint32_t &size, uint64_t &hash);

// The whole resource as bytes, unscrambled by name when flagged (never decompressed).
[[nodiscard]] bool loadResourceText(std::string_view path, std::string &text);

// The shared decompression buffer (also script loading's). Grows to at least need bytes;
// false (capacity 0) when the allocation fails.
[[nodiscard]] bool fileMemoryReserve(uint64_t need);
uint8_t *fileMemory();

// The loose-file path of a resource: itself when it contains ':' (absolute), else relative to
// the game folder, which is the current directory. Either way every '\' that is a character of
// its own becomes '/', as scripts may separate folders with either, and the Shift_JIS path
// becomes the UTF-8 name the file system holds.
std::string toFileSystemPath(std::string_view path);
