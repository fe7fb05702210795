// Sound benchmarks over 30 Ogg Vorbis files of 10 s each, 44.1 kHz stereo at about 85 kbit/s
// (encoded once per run from a synthetic piece of music: chords, a melody and noise, each file
// in its own key):
//
// audio/vorbis_floor_30x10s      libvorbisfile alone decoding the 30 streams from memory: the
//                                floor any player of these files pays
// audio/vorbis_sources_30x10s    our sound sources decoding the same streams, as a channel's
//                                worker reads them
// audio/mix_30_channels_10s      the whole module: 30 channels loaded, played, serviced every
//                                10 ms (fades, ducking, refilling their buffers) and mixed, as
//                                the device pulls them
// sdl_mixer/load_30x10s          SDL_mixer loading the 30 files (it decodes each one whole)
// sdl_mixer/mix_30_channels_10s  SDL_mixer mixing the 30 loaded chunks for 10 s of audio, run
//                                by SDL's disk driver into /dev/null as fast as it goes
//
// Every figure is process CPU time for 10 s of audio: divide by 10 for CPU per second of audio.
// SDL_mixer's cost per second of audio is its load and its mixing added.

#include "audio/sound.h"
#include "audio/sound_source.h"
#include "audio/vorbis_encode.h"
#include "base/report.h"
#include "persist/settings.h"
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 30;
constexpr int kSeconds = 10;
constexpr int kRate = 44100;
constexpr int kFramesPerFile = kRate * kSeconds;

// Music-like material: a chord changing every second, a melody over it and a little noise, in
// a key of its own per file so that no two streams are alike.
std::string encodePiece(int index)
{
    std::vector<float> left(kFramesPerFile), right(kFramesPerFile);
    const double root = 110.0 * std::pow(2.0, index / 12.0);
    uint32_t noise = 12345u + uint32_t(index) * 7919u;
    constexpr double kTwoPi = 6.283185307179586;
    for (int f = 0; f < kFramesPerFile; ++f) {
        const double t = double(f) / kRate;
        const int bar = f / kRate;
        const double chord = root * (bar % 2 ? 1.335 : 1.0);
        const double melody = chord * 4.0 * std::pow(2.0, ((f / (kRate / 4)) % 7) / 12.0);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
        const double c =
            0.12 * (std::sin(kTwoPi * chord * t) + std::sin(kTwoPi * chord * 1.25 * t) +
                    std::sin(kTwoPi * chord * 1.5 * t));
        const double m = 0.2 * std::sin(kTwoPi * melody * t) * (1.0 - std::fmod(t * 4.0, 1.0));
        left[size_t(f)] = float(c + 0.7 * m + hiss);
        right[size_t(f)] = float(c + 0.3 * m - hiss);
    }
    return encodeVorbisStereo(left, right, kRate, {}, 0.1f);
}

const std::vector<std::string> &pieces()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kFiles; ++i)
            out.push_back(encodePiece(i));
        return out;
    }();
    return all;
}

double kbitPerSecond()
{
    size_t bytes = 0;
    for (const std::string &p : pieces())
        bytes += p.size();
    return double(bytes) * 8.0 / 1000.0 / double(kFiles * kSeconds);
}

// libvorbisfile over a string in memory.
struct MemoryReader {
    const std::string *bytes;
    size_t pos = 0;
};

size_t memoryRead(void *out, size_t size, size_t count, void *source)
{
    auto *reader = static_cast<MemoryReader *>(source);
    const size_t left = reader->bytes->size() - reader->pos;
    const size_t n = std::min(left, size * count);
    std::memcpy(out, reader->bytes->data() + reader->pos, n);
    reader->pos += n;
    return size ? n / size : 0;
}

void vorbisFloor(benchmark::State &state)
{
    const auto &files = pieces();
    std::vector<char> buffer(8192);
    int64_t frames = 0;
    for (auto _ : state) {
        for (const std::string &file : files) {
            MemoryReader reader{&file};
            OggVorbis_File vf;
            ov_callbacks callbacks{memoryRead, nullptr, nullptr, nullptr};
            if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) {
                state.SkipWithError("ov_open_callbacks failed");
                return;
            }
            int section = 0;
            long got;
            while ((got = ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &section)) > 0)
                frames += got / 4;
            ov_clear(&vf);
        }
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["kbit_s"] = kbitPerSecond();
}

void vorbisSources(benchmark::State &state)
{
    const auto &files = pieces();
    std::vector<SoundBytes> bytes;
    for (const std::string &file : files)
        bytes.push_back(std::make_shared<const std::vector<uint8_t>>(file.begin(), file.end()));
    std::vector<int16_t> buffer(2048 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        for (const SoundBytes &b : bytes) {
            SoundSource source;
            std::string error;
            if (!soundSourceOpen(source, b, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            int got;
            while ((got = soundSourceRead(source, buffer.data(), 2048)) > 0)
                frames += got;
            soundSourceClose(source);
        }
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void mixChannels(benchmark::State &state)
{
    PlatformConfig config;
    config.headless = true;
    config.clockStepMs = 16;
    platformInit(config);
    reportSetEcho(false);
    settingsInit();
    // A game folder of the 30 files, current while the module reads them.
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    const fs::path game = fs::temp_directory_path() / "tsuzuri-audio-bench";
    fs::create_directories(game / "bgm");
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(game / "bgm" / (std::to_string(i) + ".ogg"), std::ios::binary)
            << pieces()[size_t(i)];
    fs::current_path(game);
    audioReset();
    soundApplySettings(true);
    constexpr int kChunk = kRate * kServiceMs / 1000;
    std::vector<int16_t> out(size_t(kChunk) * 2);
    int64_t peak = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (!soundLoad(ch, "bgm/" + std::to_string(ch) + ".ogg")) {
                state.SkipWithError("soundLoad failed");
                return;
            }
            soundPlay(ch, 0, 1, 0);
        }
        uint32_t now = g_platform.ticks();
        for (int step = 0; step < kSeconds * 1000 / kServiceMs; ++step, now += kServiceMs) {
            for (int ch = 0; ch < kChannelCount; ++ch)
                soundService(ch, now);
            mixerPull(out.data(), kChunk);
            for (int16_t v : out)
                peak = std::max<int64_t>(peak, std::abs(int(v)));
        }
        audioReset();
    }
    state.counters["peak"] = double(peak); // not 0: the channels were heard
    reportSetEcho(true);
    fs::current_path(previous);
    fs::remove_all(game);
}

// SDL_mixer through SDL's disk driver writing to /dev/null without its delay, so that the
// mixing thread runs as fast as it can; the post-mix hook counts the frames it produced.
std::atomic<int64_t> g_mixedBytes{0};

void countMixed(void *, Uint8 *, int len) { g_mixedBytes += len; }

bool openSdlMixer(benchmark::State &state)
{
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 4096) != 0) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kFiles);
    return true;
}

void closeSdlMixer()
{
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<Mix_Chunk *> loadChunks()
{
    std::vector<Mix_Chunk *> chunks;
    for (const std::string &file : pieces())
        chunks.push_back(Mix_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1));
    return chunks;
}

void freeChunks(std::vector<Mix_Chunk *> &chunks)
{
    for (Mix_Chunk *c : chunks)
        Mix_FreeChunk(c);
    chunks.clear();
}

void sdlMixerLoad(benchmark::State &state)
{
    pieces();
    if (!openSdlMixer(state))
        return;
    for (auto _ : state) {
        std::vector<Mix_Chunk *> chunks = loadChunks();
        for (Mix_Chunk *c : chunks)
            if (!c)
                state.SkipWithError(Mix_GetError());
        state.PauseTiming();
        freeChunks(chunks);
        state.ResumeTiming();
    }
    closeSdlMixer();
}

void sdlMixerMix(benchmark::State &state)
{
    pieces();
    if (!openSdlMixer(state))
        return;
    std::vector<Mix_Chunk *> chunks = loadChunks();
    Mix_SetPostMix(countMixed, nullptr);
    constexpr int64_t kBytes = int64_t(kFramesPerFile) * 4;
    for (auto _ : state) {
        g_mixedBytes = 0;
        for (int i = 0; i < kFiles; ++i)
            Mix_PlayChannel(i, chunks[size_t(i)], 0);
        while (g_mixedBytes < kBytes)
            SDL_Delay(1);
        Mix_HaltChannel(-1);
    }
    Mix_SetPostMix(nullptr, nullptr);
    freeChunks(chunks);
    closeSdlMixer();
}

} // namespace

BENCHMARK(vorbisFloor)
    ->Name("audio/vorbis_floor_30x10s")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(vorbisSources)
    ->Name("audio/vorbis_sources_30x10s")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(mixChannels)
    ->Name("audio/mix_30_channels_10s")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sdlMixerLoad)
    ->Name("sdl_mixer/load_30x10s")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sdlMixerMix)
    ->Name("sdl_mixer/mix_30_channels_10s")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
