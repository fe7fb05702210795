/*
 * Parses movie files held in memory without copying them. movieReadHeader tells the three
 * containers apart by their leading tag, checks the stated frame count and size, and finds where
 * the sound block and the frame chunks begin. A MovieChunkWalk then steps through the chunks from
 * dataOffset, handing out pointers into the same bytes, and movieDueIndex turns elapsed time into
 * the number of frames that should have been shown. All reads go through bounds-checked helpers,
 * so short or damaged files end in an error or End instead of reading past the bytes.
 */
#include "audio/movie_file.h"

#include "base/messages.h"

#include <cstring>

namespace {

// Little-endian 32-bit read giving 0 when fewer than four bytes remain; at > size is tested first
// so size - at cannot wrap.
uint32_t u32(const uint8_t *bytes, size_t size, size_t at)
{
    if (at > size || size - at < 4)
        return 0;
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Upper-case hexadecimal without leading zeros: digits come out lowest first into r and are
// reversed into b, so 0x1A gives "1A", and 0 gives "0" because the loop body runs once.
std::string hex(uint32_t v)
{
    char b[12];
    static const char digits[] = "0123456789ABCDEF";
    int n = 0;
    char r[12];
    do {
        r[n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    for (int i = 0; i < n; ++i)
        b[i] = r[n - 1 - i];
    return std::string(b, size_t(n));
}

bool tagIs(const uint8_t *bytes, size_t size, size_t at, const char *tag)
{
    return at <= size && size - at >= 4 && std::memcmp(bytes + at, tag, 4) == 0;
}

bool jpegAt(const uint8_t *bytes, size_t size, size_t at)
{
    return at <= size && size - at >= 2 && bytes[at] == 0xFF && bytes[at + 1] == 0xD8;
}

// The largest frame side a movie may state; larger sizes are damage, not pictures.
constexpr uint32_t kMaxSide = 16384;

} // namespace

bool movieReadHeader(const uint8_t *bytes, size_t size, int framesPerSecond, MovieHeader &header,
                     std::string &error)
{
    header = MovieHeader{};
    const uint32_t mark = u32(bytes, size, 0);
    uint32_t width = 0, height = 0, count = 0;
    if (tagIs(bytes, size, 0, "RIFF")) {
        if (!tagIs(bytes, size, 196, "MJPG")) {
            error = std::string(msg::kMovieBadAvi) + hex(u32(bytes, size, 196));
            return false;
        }
        header.format = MovieFormat::Avi;
        // The top bit is masked off so the rate stays a non-negative int.
        header.rate = int(u32(bytes, size, 132) & 0x7FFFFFFF);
        count = u32(bytes, size, 48);
        width = u32(bytes, size, 64);
        height = u32(bytes, size, 68);
        header.dataOffset = kAviDataOffset;
    } else if (tagIs(bytes, size, 0, "MJPG") || tagIs(bytes, size, 0, "THOR")) {
        header.format = bytes[0] == 'M' ? MovieFormat::Mjpg : MovieFormat::Thor;
        // The size check keeps the reads below inside the bytes and lets size - kOwnHeaderSize be
        // taken without wrapping.
        if (size < kOwnHeaderSize) {
            error = std::string(msg::kMovieBadFormat) + hex(mark);
            return false;
        }
        header.durationMs = u32(bytes, size, 5 * 4);
        count = u32(bytes, size, 6 * 4);
        width = u32(bytes, size, 7 * 4);
        height = u32(bytes, size, 8 * 4);
        header.soundOffset = kOwnHeaderSize;
        header.soundLength = u32(bytes, size, 10 * 4);
        // The embedded sound must fit after the header; the frames begin right behind it.
        if (header.soundLength > size - kOwnHeaderSize) {
            error = std::string(msg::kMovieBadFormat) + hex(mark);
            return false;
        }
        header.dataOffset = kOwnHeaderSize + header.soundLength;
    } else {
        error = std::string(msg::kMovieBadFormat) + hex(mark);
        return false;
    }
    // A header that states no frames or an impossible size is as unusable as a wrong mark.
    if (count == 0 || count > 0x7FFFFFFF || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide) {
        error = std::string(msg::kMovieBadFormat) + hex(mark);
        return false;
    }
    header.frameCount = int(count);
    header.width = int(width);
    header.height = int(height);
    // A rate from the command wins over the file's, and with one the duration is recomputed: 300
    // frames at 30 per second give 10000 ms. The own containers state rate 0, so only the command
    // overrides their stated duration.
    const int rate = framesPerSecond > 0 ? framesPerSecond : header.rate;
    if (rate > 0)
        header.durationMs = uint32_t(uint64_t(count) * 1000 / uint64_t(rate));
    return true;
}

MovieFrameKind movieFrameKind(const uint8_t *data, size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return MovieFrameKind::Jpeg;
    if (size >= 2 && data[0] == 0x89 && data[1] == 0x50)
        return MovieFrameKind::Png;
    return MovieFrameKind::Other;
}

void movieWalkStart(MovieChunkWalk &walk, const uint8_t *bytes, size_t size, size_t dataOffset)
{
    walk.bytes = bytes;
    walk.size = size;
    walk.dataOffset = dataOffset;
    walk.pos = dataOffset;
    walk.extra = -1;
}

// Only the position goes back; extra keeps the layout the first chunk decided.
void movieWalkRewind(MovieChunkWalk &walk) { walk.pos = walk.dataOffset; }

MovieChunk movieWalkNext(MovieChunkWalk &walk, const uint8_t **data, size_t *length,
                         std::string &error)
{
    const uint8_t *b = walk.bytes;
    const size_t size = walk.size;
    const size_t at = walk.pos;
    if (at >= size)
        return MovieChunk::End;
    if (tagIs(b, size, at, "idx1") || tagIs(b, size, at, "EOF "))
        return MovieChunk::End;
    auto bad = [&] {
        error = std::string(msg::kMovieChunkError) + hex(u32(b, size, at)) + " " +
                std::to_string(at - walk.dataOffset);
        walk.pos = size;
        return MovieChunk::Bad;
    };
    if (!tagIs(b, size, at, "00dc"))
        return bad();
    // Decided once per walk from the first chunk: no JPEG mark at chunk offset 8 but one at 12
    // gives 4.
    if (walk.extra < 0)
        walk.extra = !jpegAt(b, size, at + 8) && jpegAt(b, size, at + 12) ? 4 : 0;
    // With extra 0, a chunk at 2048 has its length at 2052 and its data at 2056.
    const size_t lengthAt = at + 4 + size_t(walk.extra);
    if (lengthAt > size || size - lengthAt < 4)
        return bad();
    const size_t n = u32(b, size, lengthAt);
    const size_t start = lengthAt + 4;
    if (n > size - start)
        return bad();
    *data = b + start;
    *length = n;
    walk.pos = start + n;
    return MovieChunk::Frame;
}

// -1 before the start, every frame at once for a zero duration, and never above frameCount; 500 ms
// into a 1000 ms movie of 30 frames gives 15.
int movieDueIndex(int64_t elapsedMs, int frameCount, uint32_t durationMs)
{
    if (elapsedMs < 0)
        return -1;
    if (durationMs == 0)
        return frameCount;
    const int64_t due = elapsedMs * int64_t(frameCount) / int64_t(durationMs);
    return due > frameCount ? frameCount : int(due);
}
