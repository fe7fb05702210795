#pragma once
// Sound files kept whole in memory and their decoders: PCM WAV, Ogg Vorbis (libvorbisfile) and
// Ogg Opus (libopusfile). Every decoder delivers interleaved signed 16-bit frames of one or two
// channels; positions and lengths are in frames of the file's own rate.
//
// A source is used by one thread at a time: the channel's worker while it streams, the script
// thread while the worker is stopped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SoundKind : int { Wav = 0, Vorbis = 1, Opus = 2, Unsupported = 3 };

using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

// What the first bytes say: "RIFF" with format tag 1 is WAV, "OggS" whose first packet starts
// "\x01vorbis" or "OpusHead" is Vorbis or Opus; anything else is unsupported.
SoundKind soundDetect(const uint8_t *bytes, size_t size);

// The loop data a file carries: start, loop point and loop end in frames.
struct SoundLoop {
    bool present = false;
    bool badCount = false; // a loop comment with other than three numbers
    int64_t start = 0, loopPoint = 0, loopEnd = 0;
};

// Parses a loop comment's text (after "="): "setTime a,b,c" (milliseconds at rate) or
// "setSample a,b,c". Another keyword gives no loop data; another count sets badCount.
SoundLoop soundParseLoopComment(const std::string &text, int rate);

struct SoundSource {
    SoundBytes bytes;
    SoundKind kind = SoundKind::Unsupported;
    int fileChannels = 0; // channels in the file
    int channels = 0;     // channels delivered: 1 or 2
    int rate = 0;         // frames per second
    int64_t totalFrames = 0;
    SoundLoop loop;
    // WAV
    size_t dataOffset = 0, dataSize = 0, blockSize = 0, readPos = 0;
    int bits = 16;
    // Ogg: the library's decoder record and the read position of its memory callbacks.
    void *decoder = nullptr;
    size_t memoryPos = 0;
    std::vector<int16_t> scratch; // more than two channels: the decoder's whole frames
};

// Opens bytes as a decoder. False with errorSuffix set to the message that follows the path
// (unsupported format, callbacks, information); the source is then closed.
[[nodiscard]] bool soundSourceOpen(SoundSource &source, SoundBytes bytes, std::string &errorSuffix);
void soundSourceClose(SoundSource &source);
bool soundSourceIsOpen(const SoundSource &source);

// Reads up to frames frames into out (channels values each). Returns the frames read, 0 at
// the end of the stream, -1 on a decoder error.
int soundSourceRead(SoundSource &source, int16_t *out, int frames);
// Moves to frame (clamped to 0 ... total). False when the decoder refused.
bool soundSourceSeek(SoundSource &source, int64_t frame);
int64_t soundSourceTell(SoundSource &source);
