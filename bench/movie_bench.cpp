// Movies: decoding one 1280 × 720 Motion-JPEG frame, and playing such a movie at 30 frames per
// second in a sprite while 100 sprites move (stepped clock: the cost of one frame; real clock:
// the worker thread against the clock, counting the frames it had to skip).

#include "audio/movie.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/render.h"
#include "stage/sprite.h"
#include "stage/sprite_load.h"
#include "stage/stage_draw.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/track.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 60, kRate = 30, kMovers = 100;

void quietReport(std::string_view) {}

// A frame with the detail of a camera picture: gradients, a moving disc and a little noise.
Image *moviePicture(int i)
{
    Image *img = createImage(kWidth, kHeight, 24);
    uint32_t seed = 777u + uint32_t(i);
    const int cx = 100 + i * 18, cy = 360;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = (seed >> 16) & 7;
            const int dx = x - cx, dy = y - cy;
            const bool disc = dx * dx + dy * dy < 120 * 120;
            const uint32_t r = disc ? 240 : (uint32_t(x) * 200 / kWidth + noise) & 255;
            const uint32_t g = disc ? 180 : (uint32_t(y) * 180 / kHeight + noise) & 255;
            const uint32_t b = uint32_t((x + i * 7) ^ y) & 255;
            img->pixels[size_t(y) * kWidth + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return img;
}

std::string readAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

// The frames as JPEG files of quality 85, encoded once per process into dir.
const std::vector<std::string> &jpegFrames(const std::filesystem::path &dir)
{
    static std::vector<std::string> frames;
    if (!frames.empty())
        return frames;
    for (int i = 0; i < kFrames; ++i) {
        Image *img = moviePicture(i);
        const std::filesystem::path file = dir / "frame.jpg";
        if (saveImage(file.c_str(), img, kImageJpeg, 24, 85, 0))
            frames.push_back(readAll(file));
        freeImage(&img);
    }
    return frames;
}

// A temporary game folder (the working directory) holding movie.mjpg: the frames in the own
// container, 2 s at 30 frames per second.
struct MovieFolder {
    std::filesystem::path dir, previous;
    bool ok = false;

    MovieFolder()
    {
        previous = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("tsz-movie-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        const std::vector<std::string> &frames = jpegFrames(dir);
        if (frames.size() != size_t(kFrames))
            return;
        std::string file = "MJPG";
        const uint32_t values[10] = {0,       0,      0,       0, kFrames * 1000 / kRate,
                                     kFrames, kWidth, kHeight, 0, 0};
        for (uint32_t v : values)
            put32(file, v);
        for (const std::string &f : frames) {
            file += "00dc";
            put32(file, uint32_t(f.size()));
            file += f;
        }
        file += "EOF ";
        std::ofstream(dir / "movie.mjpg", std::ios::binary) << file;
        ok = true;
    }
    ~MovieFolder()
    {
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_DecodeMjpeg720p(benchmark::State &state)
{
    MovieFolder folder;
    if (!folder.ok) {
        state.SkipWithError("the frames could not be encoded");
        return;
    }
    const std::vector<std::string> &frames = jpegFrames(folder.dir);
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string &f = frames[size_t(i++ % kFrames)];
        Image *img = loadJpegImage(f.data(), f.size());
        if (!img) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(img->pixels[0]);
        freeImage(&img);
        bytes += f.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_DecodeMjpeg720p)->Name("movie/decode_mjpeg_720p_frame")->Unit(benchmark::kMillisecond);

// A 1280 × 720 stage with 100 sprites of 64 × 64 moving for ever and the movie in sprite 200.
struct PlayBench {
    MovieFolder folder;
    bool ok = false;

    explicit PlayBench(uint32_t clockStepMs)
    {
        if (!folder.ok)
            return;
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = clockStepMs;
        platformInit(config);
        std::string error;
        RenderConfig rc;
        rc.stageWidth = kWidth;
        rc.stageHeight = kHeight;
        rc.vsyncWait = 0;
        if (!g_platform.windowCreate("bench", kWidth, kHeight, error) || !renderInit(rc, error))
            return;
        stageEnvReset();
        g_stageHooks.report = quietReport;
        stageReset();
        stageInstallRenderer();
        movieInit();
        for (int n = 1; n <= kMovers; ++n) {
            Image *img = createImage(64, 64, 32);
            for (int p = 0; p < 64 * 64; ++p)
                img->pixels[p] = 0xC0000000u | uint32_t(n * 2400 + p);
            if (!spriteLoadDecoded(n, img, "mover", 0, 0))
                return;
            trackAdd(n, PropX, (n * 97) % kWidth, 1000 + n * 10, n % 21 - 10, 0);
            trackAdd(n, PropY, (n * 53) % kHeight, 700 + n * 10, 3, 0);
        }
        commitAllSprites();
        ok = movieSpriteStart(200, "movie.mjpg", 0, 0, 1, kRate, 0);
    }
    ~PlayBench()
    {
        movieStopAll();
        stageShutdown();
        renderShutdown();
        platformShutdown();
    }
};

// One frame of the game at 30 frames per second: the tick (the movie's due frame decoded and
// uploaded, 100 tracks), the commit and the drawing of the stage.
void BM_Play720p30Stepped(benchmark::State &state)
{
    PlayBench bench(1000 / kRate);
    if (!bench.ok) {
        state.SkipWithError("no GL device or the movie could not be started");
        return;
    }
    for (auto _ : state)
        stageDraw();
    state.counters["skipped_frames"] = movieSkippedFrames(200);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Play720p30Stepped)
    ->Name("movie/play_720p30_100_sprites_stepped")
    ->Unit(benchmark::kMillisecond);

// Three seconds of real time drawing as fast as the stage allows while the worker thread decodes
// on time: the frames it had to skip (0 means none was dropped) and the frames drawn.
void BM_Play720p30RealTime(benchmark::State &state)
{
    PlayBench bench(0);
    if (!bench.ok) {
        state.SkipWithError("no GL device or the movie could not be started");
        return;
    }
    int64_t drawn = 0;
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            stageDraw();
            ++drawn;
        }
    }
    state.counters["skipped_frames"] = movieSkippedFrames(200);
    state.counters["movie_frames_due"] = 3.0 * kRate;
    state.counters["stage_frames_drawn"] = double(drawn);
}
BENCHMARK(BM_Play720p30RealTime)
    ->Name("movie/play_720p30_100_sprites_realtime")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
