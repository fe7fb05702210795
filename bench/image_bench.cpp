// Image benchmarks, all on one generated 1920 x 1080 picture: TLG5/TLG6 decoding next to
// libpng decoding the same picture as PNG, PNG and JPEG through loadImage next to the bare
// library calls, and the threaded operations with 1 and 2 workers. Rates are pixels/second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <vector>

#include "image/image.h"
#include "image/image_internal.h"
#include "image/image_ops.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture with what game backgrounds have: smooth gradients, soft shapes with hard edges,
// texture and a little sensor-like noise.
Image *makePicture()
{
    // The picture is created at 24 bpp, but each pixel is still stored as a 32-bit value with its
    // top byte set to 0xFF below.
    Image *img = createImage(kWidth, kHeight, 24);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // One linear congruential step per pixel: the top three bits give 0..7, so the noise
            // ranges from -4 to 3.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            double fx = x / double(kWidth), fy = y / double(kHeight);
            double r = 120 + 80 * std::sin(fx * 5.1 + fy * 1.3) + 30 * std::cos(fy * 9.0);
            double g = 100 + 90 * fy + 25 * std::sin(fx * 23.0) * std::cos(fy * 17.0);
            double b = 160 - 70 * fx + 40 * std::sin((fx + fy) * 11.0);
            const double dx = x - 1200.0, dy = y - 500.0;
            // A disc of radius 300 centred at (1200, 500) is dimmed and tinted. Its border is a
            // hard edge against the smooth gradients around it.
            if (dx * dx + dy * dy < 300.0 * 300.0) { // a lit disc
                r = r * 0.5 + 120;
                g = g * 0.5 + 100;
                b *= 0.4;
            }
            // Each 64-pixel tile whose column plus row is a multiple of 7 turns grey, making
            // diagonal bands. The low four bits of x ^ y give a grey from 90 to 105.
            if ((x / 64 + y / 64) % 7 == 0) // a tiled wall
                r = g = b = 90 + ((x ^ y) & 15);
            // Adds the pixel's noise, then clamps the channel to 0..255. For example, v = 253.7
            // with noise 3 gives 256, which is clamped to 255.
            auto ch = [&](double v) {
                int i = int(v) + noise;
                return uint32_t(i < 0 ? 0 : i > 255 ? 255 : i);
            };
            // Packs the pixel with blue in the low byte, then green and red, and opaque alpha in
            // the top byte.
            img->pixels[size_t(y) * kWidth + x] = ch(b) | ch(g) << 8 | ch(r) << 16 | 0xFF000000u;
        }
    return img;
}

// Built once per process. An encoder that fails leaves its vector empty.
struct Fixture {
    Image *picture = nullptr;
    std::vector<uint8_t> tlg5, tlg6, png, jpeg;
    bool lossless = false; // TLG5, TLG6 and PNG all decode to the picture
};

std::vector<uint8_t> bytesOf(const ByteBuffer &b) { return {b.data, b.data + b.size}; }

Fixture &fixture()
{
    // The function-local static is initialised on the first call, and C++ runs that initialisation
    // only once. The first benchmark to call fixture() therefore pays for the generation and all
    // four encodings before its timed loop starts.
    static Fixture f = [] {
        Fixture x;
        x.picture = makePicture();
        ByteBuffer t5, t6, png, jpeg;
        if (encodeTlg(x.picture, 24, false, false, t5))
            x.tlg5 = bytesOf(t5);
        if (encodeTlg(x.picture, 24, true, false, t6))
            x.tlg6 = bytesOf(t6);
        if (encodePng(x.picture, 24, 6, false, false, png))
            x.png = bytesOf(png);
        if (encodeJpeg(x.picture, 24, 90, 1, false, jpeg))
            x.jpeg = bytesOf(jpeg);
        x.lossless = true;
        // Only the three lossless encodings are checked, because JPEG cannot round-trip. A null
        // load, a size mismatch or any differing 32-bit pixel, alpha included, clears the flag.
        for (const std::vector<uint8_t> *data : {&x.tlg5, &x.tlg6, &x.png}) {
            Image *img = loadImage(data->data(), data->size());
            x.lossless = x.lossless && img && img->pixelCount == x.picture->pixelCount &&
                         std::equal(img->pixels, img->pixels + img->pixelCount, x.picture->pixels);
            freeImage(&img);
        }
        return x;
    }();
    return f;
}

void decodeWith(benchmark::State &state, const std::vector<uint8_t> &data)
{
    // A mismatch in any lossless format skips every decode benchmark that goes through here, JPEG
    // included.
    if (!fixture().lossless)
        state.SkipWithError("the encoded pictures differ");
    for (auto _ : state) {
        Image *img = loadImage(data.data(), data.size());
        if (!img)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img);
        freeImage(&img);
    }
    // Each iteration counts 1920 × 1080 = 2,073,600 pixels, so the reported rate is pixels per
    // second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["bytes"] = double(data.size());
}

void BM_tlg5_decode(benchmark::State &state) { decodeWith(state, fixture().tlg5); }
// The argument is the worker count: with 2 a helper thread decodes lanes alongside.
void BM_tlg6_decode(benchmark::State &state)
{
    // The worker count comes from Arg(1) or Arg(2). It is set back to 0 afterwards so that later
    // benchmarks start from the same setting.
    imageSetWorkerCount(int32_t(state.range(0)));
    decodeWith(state, fixture().tlg6);
    imageSetWorkerCount(0);
}
void BM_png_decode_loadImage(benchmark::State &state) { decodeWith(state, fixture().png); }
void BM_jpeg_decode_loadImage(benchmark::State &state) { decodeWith(state, fixture().jpeg); }

// libpng's own simplified reader into B,G,R,A: the bare library call.
void BM_png_decode_libpng(benchmark::State &state)
{
    const std::vector<uint8_t> &data = fixture().png;
    // BGRA output needs 4 bytes per pixel, 8,294,400 bytes in all. The buffer is allocated once,
    // outside the timed loop.
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        // libpng's simplified API needs a zeroed png_image with its version set before each new
        // read, so both are redone every iteration.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
            state.SkipWithError("begin");
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 lets libpng derive the stride from the width and the format: 1920 × 4
        // bytes here.
        if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
            state.SkipWithError("finish");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// libjpeg with the same output format and inverse DCT as loadImage, into a plain buffer.
void BM_jpeg_decode_libjpeg(benchmark::State &state)
{
    const std::vector<uint8_t> &data = fixture().jpeg;
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        // JCS_EXT_BGRA is a libjpeg-turbo extension. It writes 4 bytes per pixel, matching the
        // buffer's layout.
        cinfo.out_color_space = JCS_EXT_BGRA;
        cinfo.dct_method = JDCT_FLOAT;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Up to 16 row pointers are handed over per call, each into its own row of the buffer.
            // For 1080 rows that is 67 full batches and a last batch of 8. The loop re-reads
            // output_scanline, so a call that returns fewer rows than asked is simply continued.
            JSAMPROW rows[16];
            JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = buffer.data() + size_t(cinfo.output_scanline + i) * kWidth * 4;
            jpeg_read_scanlines(&cinfo, rows, n);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Threaded operations; the argument is the worker count.
void BM_resize_bilinear(benchmark::State &state)
{
    imageSetWorkerCount(int32_t(state.range(0)));
    Image *out = nullptr;
    // The same output image is passed back on every iteration and freed only after the loop.
    for (auto _ : state)
        resizeImage(&out, fixture().picture, 1280, 720, 1, 1, 1);
    freeImage(&out);
    imageSetWorkerCount(0);
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
}

void BM_rotate_bilinear(benchmark::State &state)
{
    imageSetWorkerCount(int32_t(state.range(0)));
    Image *out = nullptr;
    for (auto _ : state)
        rotateImage(&out, fixture().picture, 12.5, 0, 1);
    // The rotated image's size depends on the angle, so the item count comes from the last
    // output's pixel count, or 0 if none was produced.
    state.SetItemsProcessed(state.iterations() * (out ? out->pixelCount : 0));
    freeImage(&out);
    imageSetWorkerCount(0);
}

void BM_blur(benchmark::State &state)
{
    imageSetWorkerCount(int32_t(state.range(0)));
    Image *work = nullptr;
    for (auto _ : state) {
        // Restoring the source picture is kept out of the timing. Only the in-place blur is
        // measured.
        state.PauseTiming();
        copyImage(&work, fixture().picture);
        state.ResumeTiming();
        blurImage(work, 4, 4);
    }
    freeImage(&work);
    imageSetWorkerCount(0);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_composite_normal(benchmark::State &state)
{
    imageSetWorkerCount(int32_t(state.range(0)));
    // The overlay is a static built once and shared by both argument runs. Its alpha ramps with
    // the column, (x × 255) / 1920: column 960 gets 127. It is also marked 32 bpp.
    static Image *overlay = [] {
        Image *o = nullptr;
        copyImage(&o, fixture().picture);
        for (int32_t i = 0; i < o->pixelCount; ++i) // a soft alpha ramp
            o->pixels[i] = (o->pixels[i] & 0xFFFFFF) | uint32_t((i % kWidth) * 255 / kWidth) << 24;
        o->bpp = 32;
        return o;
    }();
    Image *base = nullptr;
    copyImage(&base, fixture().picture);
    // Every iteration composites onto the same base, so later iterations blend onto the results of
    // earlier ones.
    for (auto _ : state)
        compositeImage(&base, overlay, 4, 0, 0, 0);
    freeImage(&base);
    imageSetWorkerCount(0);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_tlg5_decode)->Name("image/tlg5_decode_1080p")->Unit(benchmark::kMillisecond);
// CPU time of the whole process, so that the helper thread's share is counted.
BENCHMARK(BM_tlg6_decode)
    ->Name("image/tlg6_decode_1080p")
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_decode_libpng)
    ->Name("image/png_decode_1080p_libpng")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_decode_loadImage)
    ->Name("image/png_decode_1080p_loadImage")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jpeg_decode_libjpeg)
    ->Name("image/jpeg_decode_1080p_libjpeg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jpeg_decode_loadImage)
    ->Name("image/jpeg_decode_1080p_loadImage")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resize_bilinear)
    ->Name("image/resize_bilinear_1080p_to_720p")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_rotate_bilinear)
    ->Name("image/rotate_bilinear_1080p")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_blur)
    ->Name("image/blur_r4_1080p")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_composite_normal)
    ->Name("image/composite_normal_1080p")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
