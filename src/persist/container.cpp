/*
 * Moves text between memory and disk inside the persistence container. containerEncode writes the
 * little-endian length and compresses at level 9. decode bounds the claimed length, inflates into
 * a buffer one byte larger than that claim, and accepts only a stream that ends exactly at it.
 * containerLoad and containerSave add file access and reports around these two. Writes go through
 * persistWriteFileAtomic, which creates missing parent folders before calling writeFileAtomic.
 * Every message leaves through persistReport.
 */
#include "persist/container.h"

#include "base/codepage.h"
#include "base/report.h"
#include "persist/persist.h"
#include "platform/files.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr free the malloc'd inflate buffer on each return path.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Reads a whole file of at most maxBytes. Returns Missing when it does not exist, Failed when
// it cannot be read or is larger than maxBytes.
ContainerStatus readSmallFile(const std::string &path, size_t maxBytes, std::string &data)
{
    // FileReadStatus::Failed falls out of the switch and becomes ContainerStatus::Failed.
    switch (fileReadSmall(path, maxBytes, data)) {
    case FileReadStatus::Ok:
        return ContainerStatus::Ok;
    case FileReadStatus::Missing:
        return ContainerStatus::Missing;
    case FileReadStatus::Failed:
        break;
    }
    return ContainerStatus::Failed;
}

// Paths arrive as UTF-8, while reports are written in Shift_JIS.
std::string reportPath(const std::string &path) { return utf8ToSjis(path); }

} // namespace

bool containerEncode(std::string_view text, std::string &file)
{
    file.clear();
    // Capping the text here means that anything this function encodes also passes decode's length
    // bound.
    if (text.size() > kContainerMaxTextBytes)
        return false;
    // compressBound gives the worst-case compressed size, so compress2 cannot run out of room.
    // compress2 then sets bound to the real size, and the string is shrunk to match.
    uLongf bound = compressBound(static_cast<uLong>(text.size()));
    file.resize(4 + bound);
    auto length = static_cast<uint32_t>(text.size());
    // Byte i holds bits 8i to 8i+7, least significant first. A length of 300 (0x12C) is stored as
    // 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    if (compress2(reinterpret_cast<Bytef *>(file.data() + 4), &bound,
                  reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                  9) != Z_OK) {
        file.clear();
        return false;
    }
    file.resize(4 + bound);
    return true;
}

namespace {

enum class Decoded { Ok, Damaged, NoMemory };

Decoded decode(std::string_view file, std::string &text)
{
    text.clear();
    // A file of 4 bytes or fewer has no stream after the length header.
    if (file.size() <= 4 || file.size() > kContainerMaxFileBytes)
        return Decoded::Damaged;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<unsigned char>(file[static_cast<size_t>(i)]))
                  << (8 * i);
    // The claim is checked before malloc, so a damaged header cannot request a huge buffer.
    if (length > kContainerMaxTextBytes)
        return Decoded::Damaged;
    // One byte of room beyond the stored length tells a longer stream from an exact one.
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char *>(std::malloc(length + 1u)));
    if (!buffer)
        return Decoded::NoMemory;
    z_stream z{};
    // A failed inflateInit is returned as NoMemory, not as Damaged.
    if (inflateInit(&z) != Z_OK)
        return Decoded::NoMemory;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.data() + 4));
    z.avail_in = static_cast<uInt>(file.size() - 4);
    z.next_out = reinterpret_cast<Bytef *>(buffer.get());
    // For example, a header claiming 10 over a stream that inflates to 12 bytes stops at 11
    // without Z_STREAM_END and is rejected.
    z.avail_out = length + 1u;
    // With Z_FINISH, the whole input and output are handled in one call.
    int rc = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    // inflateEnd runs before the result is checked, so the zlib state is released on both the
    // success and failure paths.
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != length)
        return Decoded::Damaged;
    text.assign(buffer.get(), length);
    return Decoded::Ok;
}

} // namespace

bool containerDecode(std::string_view file, std::string &text)
{
    return decode(file, text) == Decoded::Ok;
}

ContainerStatus containerLoad(const std::string &path, std::string &text)
{
    text.clear();
    std::string file;
    ContainerStatus status = readSmallFile(path, kContainerMaxFileBytes, file);
    if (status == ContainerStatus::Missing)
        return status;
    // A read failure, such as an unreadable file or one larger than kContainerMaxFileBytes, is
    // reported the same way as a damaged stream.
    Decoded decoded = status == ContainerStatus::Ok ? decode(file, text) : Decoded::Damaged;
    if (decoded == Decoded::Ok)
        return ContainerStatus::Ok;
    persistReport(reportPath(path) + (decoded == Decoded::NoMemory ? persist_msg::kNoMemory
                                                                   : persist_msg::kLoadFailed));
    return ContainerStatus::Failed;
}

bool containerSave(const std::string &path, std::string_view text)
{
    std::string file;
    if (!containerEncode(text, file) || file.size() > kContainerMaxFileBytes) {
        // A file that could not be read back is not written: the old one stays.
        persistReport(reportPath(path) + persist_msg::kSaveFailed);
        return false;
    }
    std::string error;
    // The disk is touched only once the complete encoded file exists in memory.
    if (!persistWriteFileAtomic(path, file, error)) {
        persistReport(std::string(persist_msg::kOpenForWrite) + reportPath(path) + " " + error);
        return false;
    }
    return true;
}

void persistRemoveStaleTemporaries(const std::string &folder)
{
    atomicFileRemoveStale(folder, kStaleTemporaryGrace, kStaleTemporaryAge);
}

bool persistWriteFileAtomic(const std::string &path, std::string_view data, std::string &error)
{
    std::error_code ec;
    fs::path target(path);
    // A bare file name has no parent, so folder creation is skipped instead of being called with
    // an empty path.
    if (target.has_parent_path()) {
        // create_directories sets ec only on a real failure. Folders that already exist are not an
        // error.
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    if (!writeFileAtomic(path, data)) {
        // errno is taken as the reason for writeFileAtomic's failure.
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void persistReport(std::string_view messageSjis) { ReportError(messageSjis); }
