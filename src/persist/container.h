#pragma once
// The compressed container of setting.dat, already.dat and the save slots: a 4-byte
// little-endian length of the text, then the text as one zlib stream at level 9. Files are
// replaced atomically, so a crash or power loss during a write leaves the old file or the new
// one, never a mix.

#include <chrono>
#include <string>
#include <string_view>

constexpr size_t kContainerMaxFileBytes = 1048576; // larger files are not read
// Bound on the stored text length; a larger claim marks the file as damaged rather than
// making us reserve the memory it asks for.
constexpr size_t kContainerMaxTextBytes = 64u << 20;

enum class ContainerStatus { Ok, Missing, Failed };

// Pure forms, without files or reports. containerDecode fails for an empty or oversized
// file, a length beyond kContainerMaxTextBytes, a damaged stream, or a stream whose size
// differs from the stored length.
[[nodiscard]] bool containerEncode(std::string_view text, std::string &file);
[[nodiscard]] bool containerDecode(std::string_view file, std::string &text);

// Reads path into text. Missing: the file does not exist (nothing reported). Failed: reported
// as path + " の読み込みに失敗しました" (or the memory message); text is then empty.
ContainerStatus containerLoad(const std::string &path, std::string &text);

// Creates the folders of path and replaces the file with the container of text. Failures are
// reported with the messages of the settings file and leave the old file in place.
[[nodiscard]] bool containerSave(const std::string &path, std::string_view text);

// Replaces path with data: writes a temporary file in the same folder, flushes it to the disk,
// renames it over path and flushes the folder. On failure error holds the system's reason and
// the old file is untouched. The temporary file is named <path>.<pid>-<counter>.tmp, so
// writers in several processes sharing a folder never meet.
[[nodiscard]] bool persistWriteFileAtomic(const std::string &path, std::string_view data,
                                          std::string &error);

// Temporary files of that pattern that a killed or crashed writer left in folder are removed:
// those whose process no longer runs and older than kStaleTemporaryGrace, and any older than
// kStaleTemporaryAge (a process id may have been reused). Other files are left alone.
constexpr std::chrono::seconds kStaleTemporaryGrace{60};
constexpr std::chrono::minutes kStaleTemporaryAge{10};
void persistRemoveStaleTemporaries(const std::string &folder);
