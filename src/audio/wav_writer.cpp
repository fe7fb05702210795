/*
 * Streams 16-bit PCM frames into a WAV file. open writes a 44-byte header with both size fields
 * left at zero. append converts samples to little-endian bytes and counts the data bytes. close
 * seeks back to fill in the two sizes, then closes the file. append does nothing before open or
 * after close.
 */
#include "audio/wav_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the low byte first, so the file is little-endian whatever the host's byte order.
void put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace

bool WavWriter::open(const std::string &path, int rate, int channels)
{
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return false;
    channels_ = channels;
    dataBytes_ = 0;
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, uint32_t(channels));
    put32(header + 24, uint32_t(rate));
    // The byte rate and block align assume 2 bytes per sample: 44100 Hz stereo gives 176400 bytes
    // per second and a 4-byte block.
    put32(header + 28, uint32_t(rate * channels * 2));
    put16(header + 32, uint32_t(channels * 2));
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

void WavWriter::append(const int16_t *frames, int count)
{
    if (!file_ || count <= 0)
        return;
    const size_t values = size_t(count) * size_t(channels_);
    uint8_t buffer[4096];
    size_t done = 0;
    while (done < values) {
        // Converts in chunks of at most 2048 samples so that each chunk fits the 4096-byte buffer.
        const size_t n = std::min(values - done, sizeof buffer / 2);
        for (size_t i = 0; i < n; ++i)
            put16(buffer + 2 * i, uint16_t(frames[done + i]));
        std::fwrite(buffer, 2, n, file_);
        done += n;
    }
    dataBytes_ += values * 2;
}

void WavWriter::close()
{
    if (!file_)
        return;
    // A larger total is clamped to 0xFFFFFFF0 because the header's size fields hold only 32 bits.
    const uint32_t data = dataBytes_ > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(dataBytes_);
    uint8_t size[4];
    put32(size, data + 36);
    // Offset 4 holds the RIFF chunk size, which is the data size plus the 36 header bytes that
    // follow this field.
    std::fseek(file_, 4, SEEK_SET);
    std::fwrite(size, 1, 4, file_);
    put32(size, data);
    // Offset 40 holds the data chunk's size.
    std::fseek(file_, 40, SEEK_SET);
    std::fwrite(size, 1, 4, file_);
    std::fclose(file_);
    file_ = nullptr;
}
