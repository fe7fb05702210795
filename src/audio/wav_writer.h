#pragma once
// Writes 16-bit PCM frames to a WAV file as they come; the header's sizes are completed when
// the file is closed (a run that ends abruptly leaves a file whose sizes say 0).

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    [[nodiscard]] bool open(const std::string &path, int rate, int channels);
    bool isOpen() const { return file_ != nullptr; }
    void append(const int16_t *frames, int count);
    void close();

private:
    std::FILE *file_ = nullptr;
    int channels_ = 2;
    uint64_t dataBytes_ = 0;
};
