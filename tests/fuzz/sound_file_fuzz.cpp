// Feeds arbitrary bytes to the sound file readers (WAV, Ogg Vorbis, Ogg Opus): open, read to the
// end, seek back and read again.
#include "audio/sound_source.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    SoundSource source;
    std::string error;
    if (!soundSourceOpen(source, bytes, error))
        return 0;
    int16_t out[2 * 4096];
    // Bounded: a stream that never ends would otherwise spin the fuzzer.
    for (int reads = 0; reads < 64 && soundSourceRead(source, out, 4096) > 0; ++reads) {
    }
    (void)soundSourceSeek(source, source.totalFrames / 2);
    (void)soundSourceRead(source, out, 4096);
    (void)soundSourceTell(source);
    soundSourceClose(source);
    return 0;
}
