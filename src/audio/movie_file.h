#pragma once
// Movie files in memory: the three containers (AVI with Motion-JPEG, the own "MJPG" and "THOR"
// containers), their headers and the walk over their frame chunks. Pure functions over bytes:
// nothing here reports, decodes pictures or keeps state of its own.

#include <cstddef>
#include <cstdint>
#include <string>

enum class MovieFormat : int { Avi = 0, Mjpg = 1, Thor = 2 };

constexpr size_t kAviDataOffset = 2048;
constexpr size_t kOwnHeaderSize = 44;

struct MovieHeader {
    MovieFormat format = MovieFormat::Avi;
    int width = 0, height = 0;
    int frameCount = 0;
    uint32_t durationMs = 0;
    int rate = 0;           // frames per second the file states (AVI), else 0
    size_t soundOffset = 0; // the embedded sound block (own containers)
    size_t soundLength = 0;
    size_t dataOffset = 0; // where the frame chunks (or the Theora stream) begin
};

// Reads the header of a movie file. framesPerSecond is the command's (0: the file decides).
// False with error set to the text that follows the sprite number in the report (the
// container's message and the offending value in upper-case hexadecimal).
bool movieReadHeader(const uint8_t *bytes, size_t size, int framesPerSecond, MovieHeader &header,
                     std::string &error);

// Frame data kinds by their first bytes.
enum class MovieFrameKind : int { Jpeg = 0, Png = 1, Other = 2 };
MovieFrameKind movieFrameKind(const uint8_t *data, size_t size);

// A walk over the frame chunks: a four-byte tag, the data length, the frame data, one after
// another without padding. "00dc" is a frame, "idx1" and "EOF " end the data. When the first
// chunk's frame data begins four bytes late (a JPEG mark at chunk offset 12), every chunk has
// four extra bytes before its length.
struct MovieChunkWalk {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    size_t dataOffset = 0;
    size_t pos = 0;
    int extra = -1; // 0 or 4 once the first chunk decided; -1 before
};

enum class MovieChunk : int {
    Frame = 0, // frame data in data/length (length 0: show the previous frame again)
    End = 1,   // "idx1", "EOF " or the end of the bytes
    Bad = 2,   // another tag or a chunk past the end; error holds the report's text
};

void movieWalkStart(MovieChunkWalk &walk, const uint8_t *bytes, size_t size, size_t dataOffset);
void movieWalkRewind(MovieChunkWalk &walk);
// The next chunk. Bad sets error to " CHUNK READ ERROR " + the tag in hexadecimal + " " + the
// chunk's offset in the data; the walk then stays at its end.
MovieChunk movieWalkNext(MovieChunkWalk &walk, const uint8_t **data, size_t *length,
                         std::string &error);

// Frame i is due once elapsed * frameCount / duration >= i; the index due after elapsed ms.
int movieDueIndex(int64_t elapsedMs, int frameCount, uint32_t durationMs);
